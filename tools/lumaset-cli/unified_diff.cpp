#include "unified_diff.h"

#include <dtl.hpp>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumaset::cli {

namespace {

constexpr size_t kContext = 3;

using Lines = std::vector<std::string_view>;

// Lines with their LF; a last line without one is a line too.
Lines SplitLines(const std::string &text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.emplace_back(text.data() + start, next - start);
        start = next;
    }
    return lines;
}

// A run of lines replaced: before[beforeStart, +beforeCount) by after[afterStart, +afterCount).
struct Change {
    size_t beforeStart, beforeCount, afterStart, afterCount;
};

bool ShareNoLine(const Lines &before, const Lines &after) {
    const std::unordered_set<std::string_view> seen(before.begin(), before.end());
    return std::none_of(after.begin(), after.end(), [&](std::string_view line) { return seen.count(line) != 0; });
}

// The changes of a shortest edit script, in order. Texts that share no line
// (a file converted to other line ends) are one change without a search,
// which would take time quadratic in the file's length.
std::vector<Change> FindChanges(const Lines &before, const Lines &after) {
    if (ShareNoLine(before, after)) return {{0, before.size(), 0, after.size()}};
    dtl::Diff<std::string_view, Lines> diff(before, after);
    diff.onHuge();  // bounded memory for long files
    diff.compose();
    std::vector<Change> changes;
    size_t i = 0, j = 0;
    bool inChange = false;
    for (const auto &element : diff.getSes().getSequence()) {
        const dtl::edit_t type = element.second.type;
        if (type == dtl::SES_COMMON) {
            inChange = false;
            ++i;
            ++j;
            continue;
        }
        if (!inChange) changes.push_back({i, 0, j, 0});
        inChange = true;
        if (type == dtl::SES_DELETE) {
            ++changes.back().beforeCount;
            ++i;
        } else {
            ++changes.back().afterCount;
            ++j;
        }
    }
    return changes;
}

// "start,count" as diff prints a range: an empty one names the line before it,
// a single line has no count.
std::string Range(size_t start, size_t count) {
    if (count == 0) return std::to_string(start) + ",0";
    if (count == 1) return std::to_string(start + 1);
    return std::to_string(start + 1) + "," + std::to_string(count);
}

void AppendLine(std::string &out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &name) {
    if (before == after) return {};
    const Lines a = SplitLines(before);
    const Lines b = SplitLines(after);
    const std::vector<Change> changes = FindChanges(a, b);

    std::string out = "--- " + name + "\n+++ " + name + "\n";
    for (size_t first = 0; first < changes.size();) {
        // Changes whose context would touch or overlap share one hunk.
        size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].beforeStart - (changes[last].beforeStart + changes[last].beforeCount) <= 2 * kContext)
            ++last;
        const Change &head = changes[first];
        const Change &tail = changes[last];
        const size_t leading = std::min(head.beforeStart, kContext);
        const size_t beforeEnd = tail.beforeStart + tail.beforeCount;
        const size_t trailing = std::min(a.size() - beforeEnd, kContext);
        const size_t beforeFrom = head.beforeStart - leading;
        const size_t afterFrom = head.afterStart - leading;
        out += "@@ -" + Range(beforeFrom, beforeEnd + trailing - beforeFrom) + " +" +
               Range(afterFrom, tail.afterStart + tail.afterCount + trailing - afterFrom) + " @@\n";

        size_t i = beforeFrom;
        for (size_t c = first; c <= last; ++c) {
            const Change &change = changes[c];
            for (; i < change.beforeStart; ++i)
                AppendLine(out, ' ', a[i]);
            for (size_t k = 0; k < change.beforeCount; ++k)
                AppendLine(out, '-', a[change.beforeStart + k]);
            for (size_t k = 0; k < change.afterCount; ++k)
                AppendLine(out, '+', b[change.afterStart + k]);
            i = change.beforeStart + change.beforeCount;
        }
        for (; i < beforeEnd + trailing; ++i)
            AppendLine(out, ' ', a[i]);
        first = last + 1;
    }
    return out;
}

}  // namespace lumaset::cli
