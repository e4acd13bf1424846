// The rewriter of deployment.properties: rewrites the args line of every
// enabled entry line by line, and puts the new text in the file's place in
// one step.
#include "LumasetCore.h"

#include "io_block.h"
#include "platform.h"
#include "text.h"

#include <cstring>
#include <memory>
#include <set>

namespace lumaset {

namespace {

// Replaces, inside one blank-free item, every white-space-separated piece
// that holds name by replacement; the other pieces and the white space
// between them stay, so arguments separated by tabs are not lost.
std::string ReplacePieces(const std::string &item, const std::string &name, const std::string &replacement) {
    std::string result;
    size_t pos = 0;
    while (pos < item.size()) {
        size_t end = pos;
        if (text::IsItemSpace(item[pos])) {
            while (end < item.size() && text::IsItemSpace(item[end]))
                ++end;
            result.append(item, pos, end - pos);
        } else {
            while (end < item.size() && !text::IsItemSpace(item[end]))
                ++end;
            const std::string piece = item.substr(pos, end - pos);
            result += text::Contains(piece, name) ? replacement : piece;
        }
        pos = end;
    }
    return result;
}

// Characters that continue a dotted key name rather than separate it from
// its value.
bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// How a line of the input ended.
enum class Ending { kLf, kCr, kCrLf, kNone };

// Splits the input into lines: a line ends at LF, CR or CR LF; a last line
// without terminator is still a line; no empty line follows a final one.
class LineReader {
public:
    explicit LineReader(ByteSource &source) : source_(source) {}

    bool Next(std::string &line, Ending &ending) {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos_ == end_ && !Fill()) {
                ending = Ending::kNone;
                return any;
            }
            any = true;
            size_t i = pos_;
            while (i < end_ && buffer_[i] != '\n' && buffer_[i] != '\r')
                ++i;
            line.append(buffer_ + pos_, i - pos_);
            if (i < end_) {
                pos_ = i + 1;
                ending = Ending::kLf;
                if (buffer_[i] == '\r') {
                    // The line is copied already: the buffer may move on to
                    // see whether an LF follows.
                    ending = Ending::kCr;
                    if ((pos_ < end_ || Fill()) && buffer_[pos_] == '\n') {
                        ++pos_;
                        ending = Ending::kCrLf;
                    }
                }
                return true;
            }
            pos_ = end_;
        }
    }

private:
    bool Fill() {
        if (eof_ || (end_ = source_.Read(buffer_, sizeof buffer_)) == 0) {
            eof_ = true;
            pos_ = end_ = 0;
            return false;
        }
        pos_ = 0;
        return true;
    }

    ByteSource &source_;
    char buffer_[kIoBlockSize];
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
};

// Collects the rewrite's edits (LineEdits.h) as it writes. A line of the
// input is one up to its LF; it may hold several lines of the rewrite, cut
// at a lone CR. It is unchanged when it is one line of the rewrite whose
// text stayed and whose line end is the separator the rewrite writes.
class EditRecorder {
public:
    EditRecorder(LineEdits *edits, const std::string &lineSeparator)
        : edits_(edits),
          keptEnding_(lineSeparator == "\n"     ? Ending::kLf
                      : lineSeparator == "\r\n" ? Ending::kCrLf
                                                : Ending::kNone) {}

    // One line of the input as the reader cut it, and whether the rewrite
    // kept its text.
    void Line(bool textKept, Ending ending) {
        if (!edits_) return;
        ++pendingOut_;
        if (ending == Ending::kCr) return;  // the input's line goes on
        EndInputLine(pendingOut_ == 1 && textKept && ending == keptEnding_ && ending != Ending::kNone);
    }

    // A line that the rewrite adds at the end.
    void Added() {
        if (!edits_) return;
        Open().afterCount += 1;
        ++out_;
    }

    // The input ended: a last line cut only by lone CRs is a changed line.
    void Finish() {
        if (edits_ && pendingOut_ > 0) EndInputLine(false);
    }

private:
    void EndInputLine(bool unchanged) {
        if (unchanged) {
            open_ = false;
        } else {
            LineEdit &edit = Open();
            edit.beforeCount += 1;
            edit.afterCount += pendingOut_;
        }
        ++in_;
        out_ += pendingOut_;
        pendingOut_ = 0;
    }

    LineEdit &Open() {
        if (!open_) edits_->push_back({in_, 0, out_, 0});
        open_ = true;
        return edits_->back();
    }

    LineEdits *edits_;
    const Ending keptEnding_;
    size_t in_ = 0, out_ = 0;  // lines of the input and of the output done
    size_t pendingOut_ = 0;    // lines of the rewrite from the input's line under way
    bool open_ = false;        // the last edit may still grow
};

class BufferedSink {
public:
    explicit BufferedSink(ByteSink &sink) : sink_(sink) {}
    void Write(const std::string &data) { Write(data.data(), data.size()); }
    void Write(const char *data, size_t length) {
        if (used_ + length > sizeof buffer_) {
            Flush();
            if (length >= sizeof buffer_) {
                sink_.Write(data, length);
                return;
            }
        }
        std::memcpy(buffer_ + used_, data, length);
        used_ += length;
    }
    void Flush() {
        if (used_ > 0) sink_.Write(buffer_, used_);
        used_ = 0;
    }

private:
    ByteSink &sink_;
    char buffer_[kIoBlockSize];
    size_t used_ = 0;
};

}  // namespace

std::string OptionText(const ParamsValues &values) {
    std::string option;
    for (const Switch &s : kSwitches) {
        const bool on = values.*s.field;
        option += std::string(s.stored) + (on ? "true" : "false");
        // Every switch text but a last one that is false ends in a blank.
        if (&s != &kSwitches[2] || on) option += ' ';
    }
    return option;
}

TuneEntry::TuneEntry(const std::string &jreNumber, const std::string &optionText)
    : sOption(text::SplitAtBlanks(optionText)), sNum("deployment.javaws.jre." + jreNumber + ".args") {}

std::string TuneEntry::ChangeOption(const std::string &arguments) {
    std::string current = arguments;
    for (const std::string &switchText : sOption) {
        if (text::Contains(current, switchText)) continue;
        // The switch name ends with the backslash in front of the '='.
        const std::string name = switchText.substr(0, switchText.find('='));
        if (text::Contains(current, name)) {
            std::vector<std::string> items = text::SplitAtBlanks(current);
            for (std::string &item : items) {
                if (text::Contains(item, name)) item = ReplacePieces(item, name, switchText);
            }
            current = text::JoinWithBlanks(items);
        } else {
            current += ' ';
            current += switchText;
        }
    }
    bSet = true;
    return current;
}

bool TuneEntry::IsMatch(const std::string &matchedPrefix) const {
    size_t begin = 0, end = matchedPrefix.size();
    while (begin < end && static_cast<unsigned char>(matchedPrefix[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(matchedPrefix[end - 1]) <= ' ')
        --end;
    return matchedPrefix.compare(begin, end - begin, sNum) == 0;  // the trimmed prefix, without a copy
}

void Rewrite(ByteSource &in, ByteSink &out, const std::vector<std::string> &enabled, const ParamsValues &values,
             const std::string &lineSeparator, LineEdits *edits) {
    const std::string option = OptionText(values);
    std::vector<TuneEntry> entries;
    std::set<std::string> seen;  // a number enabled twice gets one entry, else its line is appended twice
    for (const std::string &number : enabled) {
        if (seen.insert(number).second) entries.emplace_back(number, option);
    }

    auto reader = std::make_unique<LineReader>(in);
    auto writer = std::make_unique<BufferedSink>(out);
    EditRecorder recorder(edits, lineSeparator);
    std::string line, rewritten;
    Ending ending;
    while (reader->Next(line, ending)) {
        const size_t prefixLength = entries.empty() ? std::string::npos : text::MatchArgsPrefix(line);
        TuneEntry *entry = nullptr;
        std::string prefix;
        if (prefixLength != std::string::npos) {
            prefix = line.substr(0, prefixLength);
            for (TuneEntry &candidate : entries) {
                if (candidate.IsMatch(prefix)) {
                    entry = &candidate;
                    break;
                }
            }
        }
        size_t argumentsStart = line.size();  // nothing behind the key: an empty argument string
        if (entry && prefixLength < line.size()) {
            const char next = line[prefixLength];
            if (next == '=' || next == ':')
                argumentsStart = prefixLength + 1;
            else if (text::IsPatternSpace(line[prefixLength - 1]))
                argumentsStart = prefixLength;  // a value behind white space alone keeps its first character
            else if (IsKeyCharacter(next))
                entry = nullptr;  // a longer key that merely begins like an args key
            else
                argumentsStart = prefixLength + text::CharLengthAt(line, prefixLength);  // one whole character
        }
        if (!entry) {
            writer->Write(line);
            recorder.Line(true, ending);
        } else {
            rewritten = prefix;
            rewritten += '=';
            rewritten += entry->ChangeOption(line.substr(argumentsStart));
            writer->Write(rewritten);
            recorder.Line(rewritten == line, ending);
        }
        writer->Write(lineSeparator);
    }
    recorder.Finish();
    for (const TuneEntry &entry : entries) {
        if (!entry.IsSet()) {
            writer->Write(entry.Key());
            writer->Write("=", 1);
            writer->Write(option);
            writer->Write(lineSeparator);
            recorder.Added();
        }
    }
    writer->Flush();
}

std::string RewriteText(const std::string &before, const std::vector<std::string> &enabled, const ParamsValues &values,
                        LineEdits *edits) {
    StringSource in(before);
    StringSink out;
    Rewrite(in, out, enabled, values, platform::LineSeparator(), edits);
    return std::move(out.text);
}

void RewriteSettings(const std::optional<std::string> &settingsPath, const std::vector<std::string> &enabled,
                     const ParamsValues &values) {
    if (!settingsPath) throw IoError("deployment.properties: cannot rewrite: the settings file was not found");
    // The lock first, then the file: see SettingsFile::Access. The name
    // "<path>.temp" is kept exactly: docs/kept-on-purpose.md.
    SettingsFile file(*settingsPath, SettingsFile::Access::kChange);
    file.Replace(RewriteText(file.Read(), enabled, values));
}

}  // namespace lumaset
