/*
 * Writes a unified diff from a list of line edits the caller already knows, rather than by
 * searching the two texts for common lines. Edits whose gaps are at most twice the three-line
 * context are grouped into one hunk. Two LineCursors then walk the before and after texts in step:
 * they advance together over context lines and separately over removed and added lines. HunkWriter
 * gathers the hunk lines and hands them to the sink in pieces of about 64 KiB, after one separate
 * call that carries only the header. UnifiedDiff derives a single edit from the lines two texts
 * share at their start and end.
 */
#include "unified_diff.h"

#include <algorithm>
#include <vector>

namespace lumaset::cli {

namespace {

constexpr size_t kContext = 3;
// The output goes to the sink in pieces of about this size.
constexpr size_t kPiece = size_t{64} << 10;

// The lines of a text in order, each with its LF; a last line without one
// is a line too.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // This is the zero-based index of the line the next Take returns, so it matches the
    // beforeStart and afterStart values of the edits.
    size_t Line() const { return line_; }

    std::string_view Take() {
        const size_t end = text_.find('\n', at_);
        // A last line without LF runs to the end of the text.
        const size_t next = end == std::string_view::npos ? text_.size() : end + 1;
        const std::string_view line = text_.substr(at_, next - at_);
        at_ = next;
        ++line_;
        return line;
    }

    void SkipTo(size_t line) {
        // This also stops at the end of the text, so a target past the last line leaves the cursor
        // at the end.
        while (line_ < line && at_ < text_.size())
            Take();
    }

    // How many lines are left, counting to LIMIT at most.
    size_t Left(size_t limit) const {
        // Left works on a copy, so counting never moves this cursor.
        LineCursor probe = *this;
        size_t count = 0;
        for (; count < limit && probe.at_ < text_.size(); ++count)
            probe.Take();
        return count;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 0;
};

// "start,count" as diff prints a range: an empty one names the line before it,
// a single line has no count.
std::string Range(size_t start, size_t count) {
    // Range takes a zero-based start. For example, Range(0,0) gives "0,0", Range(4,1) gives "5",
    // and Range(1,7) gives "2,7".
    if (count == 0) return std::to_string(start) + ",0";
    if (count == 1) return std::to_string(start + 1);
    return std::to_string(start + 1) + "," + std::to_string(count);
}

// The hunks' lines, handed to the sink a piece at a time.
class HunkWriter {
public:
    explicit HunkWriter(const DiffSink &sink) : sink_(sink) {}

    void Text(const std::string &text) {
        out_ += text;
        if (out_.size() >= kPiece) Flush();
    }

    void Line(char mark, std::string_view line) {
        out_ += mark;
        out_.append(line);
        // A line without its LF gets the marker on a line of its own, so every piece still ends at
        // a line end.
        if (line.empty() || line.back() != '\n') out_ += "\n\\ No newline at end of file\n";
        if (out_.size() >= kPiece) Flush();
    }

    bool Flush() {
        // Once the sink fails, ok_ stays false and every later piece is dropped unsent.
        if (ok_ && !out_.empty()) ok_ = sink_(out_, false);
        out_.clear();
        return ok_;
    }

    bool Ok() const { return ok_; }

private:
    const DiffSink &sink_;
    std::string out_;
    bool ok_ = true;
};

}  // namespace

bool WriteUnifiedDiff(std::string_view before, std::string_view after, const LineEdits &edits, std::string_view name,
                      const DiffSink &sink) {
    // Without edits, nothing is sent, not even the header.
    if (edits.empty()) return true;
    std::string header = "--- ";
    header.append(name);
    header += "\n+++ ";
    header.append(name);
    header += '\n';
    if (!sink(header, true)) return false;

    LineCursor a(before), b(after);
    HunkWriter out(sink);
    for (size_t first = 0; first < edits.size() && out.Ok();) {
        // Edits whose context would touch or overlap share one hunk.
        size_t last = first;
        // The gap is measured in before lines. For example, one edit at index 2 with count 1 and
        // another at index 10 leave a gap of 10 - 3 = 7, which is more than 6, so they go into two
        // hunks. The subtraction assumes the edits are sorted and do not overlap.
        while (last + 1 < edits.size() &&
               edits[last + 1].beforeStart - (edits[last].beforeStart + edits[last].beforeCount) <= 2 * kContext)
            ++last;
        const LineEdit &head = edits[first];
        const LineEdit &tail = edits[last];
        // Leading context is cut short when the first edit lies within three lines of the top.
        const size_t leading = std::min(head.beforeStart, kContext);
        const size_t beforeFrom = head.beforeStart - leading;
        // The same leading count applies to the after text, because the lines before an edit are
        // unchanged in both texts.
        const size_t afterFrom = head.afterStart - leading;
        const size_t beforeEnd = tail.beforeStart + tail.beforeCount;
        a.SkipTo(beforeFrom);
        b.SkipTo(afterFrom);
        LineCursor end = a;
        end.SkipTo(beforeEnd);
        // Trailing context is up to three lines, fewer near the end of the before text.
        const size_t trailing = end.Left(kContext);
        out.Text("@@ -" + Range(beforeFrom, beforeEnd + trailing - beforeFrom) + " +" +
                 Range(afterFrom, tail.afterStart + tail.afterCount + trailing - afterFrom) + " @@\n");

        for (size_t e = first; e <= last; ++e) {
            const LineEdit &edit = edits[e];
            // Unchanged lines between edits are taken from both cursors at once, so the two
            // cursors stay aligned.
            while (a.Line() < edit.beforeStart) {
                out.Line(' ', a.Take());
                b.Take();
            }
            for (size_t k = 0; k < edit.beforeCount; ++k)
                out.Line('-', a.Take());
            for (size_t k = 0; k < edit.afterCount; ++k)
                out.Line('+', b.Take());
        }
        for (size_t k = 0; k < trailing; ++k) {
            out.Line(' ', a.Take());
            b.Take();
        }
        first = last + 1;
    }
    return out.Flush();
}

std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &name) {
    const auto lines = [](std::string_view text) {
        std::vector<std::string_view> all;
        LineCursor cursor(text);
        while (cursor.Left(1) > 0)
            all.push_back(cursor.Take());
        return all;
    };
    const std::vector<std::string_view> a = lines(before), b = lines(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    // The tail count stops at the lines left after the head. This keeps the head and tail from
    // counting the same line twice when one text is a prefix of the other.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    LineEdits edits;
    // When the texts are equal, no edit is pushed and the result is the empty diff.
    if (head + tail < a.size() || head + tail < b.size())
        edits.push_back({head, a.size() - head - tail, head, b.size() - head - tail});
    std::string diff;
    WriteUnifiedDiff(before, after, edits, name, [&](const std::string &text, bool) {
        diff += text;
        return true;
    });
    return diff;
}

}  // namespace lumaset::cli
