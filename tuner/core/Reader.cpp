// The switch model and the reader of deployment.properties.
#include "LumasetCore.h"

#include "io_block.h"
#include "platform.h"
#include "text.h"

#include <cstring>
#include <memory>

namespace lumaset {

// ---------------------------------------------------------------- switches

// The switch recogniser: 1 when the argument is the switch STORED set to
// "true", 0 when it is that switch set to anything else, -1 when it is not
// that switch. Outside any header; the core's tests declare it.
int ClassifySwitch(const std::string &argument, const char *stored) {
    const size_t length = std::strlen(stored);
    if (argument.compare(0, length, stored) != 0) return -1;
    return argument.compare(length, std::string::npos, "true") == 0 ? 1 : 0;
}

namespace {

bool IsArgumentSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

ParamsValues ParseArguments(const std::string &arguments) {
    ParamsValues values;
    size_t pos = 0;
    while (pos < arguments.size()) {
        while (pos < arguments.size() && IsArgumentSeparator(arguments[pos]))
            ++pos;
        size_t end = pos;
        while (end < arguments.size() && !IsArgumentSeparator(arguments[end]))
            ++end;
        if (end == pos) break;
        const std::string argument = arguments.substr(pos, end - pos);
        pos = end;
        // The first switch whose name the argument starts with takes it.
        for (const Switch &s : kSwitches) {
            const int answer = ClassifySwitch(argument, s.stored);
            if (answer == -1) continue;
            values.*s.field = answer == 1;
            break;
        }
    }
    return values;
}

// ---------------------------------------------------------------- keys

// The JRE number of an args or an enabled key, or empty when KEY is not one.
// Outside any header; the core's tests declare them.
std::string IsArgsParameter(const std::string &key) { return text::MatchJreKey(key, "args"); }

std::string IsEnabledParameter(const std::string &key) { return text::MatchJreKey(key, "enabled"); }

namespace {

// ---------------------------------------------------------------- lexer

enum Attribute : unsigned char { kBlank = 1, kWord = 2, kComment = 4 };

// The reader's character-class lexer: a byte source in, tokens out. Words
// keep their bytes exactly; characters are decoded only to classify them.
class Tokenizer {
public:
    enum Kind { kEnd, kWordToken, kCharToken };

    explicit Tokenizer(ByteSource &source) : source_(source) {
        std::memset(attributes_, 0, sizeof attributes_);
        for (int c = 'a'; c <= 'z'; ++c)
            attributes_[c] |= kWord;
        for (int c = 'A'; c <= 'Z'; ++c)
            attributes_[c] |= kWord;
        for (int c = '0'; c <= '9'; ++c)
            attributes_[c] |= kWord;
        attributes_[static_cast<unsigned char>('#')] = kComment;
        for (const char *p = "\\/%_+-'`$. ;:()[]{}~$&^@!,"; *p; ++p)
            attributes_[static_cast<unsigned char>(*p)] |= kWord;
        attributes_[static_cast<unsigned char>('=')] = kBlank;
    }

    void SetEqualsIsWord(bool word) { attributes_[static_cast<unsigned char>('=')] = word ? (kBlank | kWord) : kBlank; }

    Kind Next() {
        for (;;) {
            Char c;
            if (!Take(c)) return kEnd;
            unsigned attr = Classify(c);
            while (attr & kBlank) {
                if (!ReadChar(c)) return kEnd;
                attr = Classify(c);
            }
            if (attr & kWord) {
                word_.assign(reinterpret_cast<const char *>(c.bytes), c.length);
                for (;;) {
                    TakeAsciiWordRun();
                    if (!ReadChar(c)) break;
                    if (!(Classify(c) & kWord)) {
                        Hold(c);
                        break;
                    }
                    word_.append(reinterpret_cast<const char *>(c.bytes), c.length);
                }
                return kWordToken;
            }
            if (attr & kComment) {
                SkipToLineEnd();
                while (ReadChar(c)) {
                    if (c.code == '\r' || c.code == '\n') {
                        Hold(c);
                        break;
                    }
                }
                continue;
            }
            code_ = c.code;
            return kCharToken;
        }
    }

    const std::string &Word() const { return word_; }
    uint32_t Code() const { return code_; }

private:
    struct Char {
        uint32_t code;
        size_t length;
        unsigned char bytes[platform::kMaxCharLength];
    };

    unsigned Classify(const Char &c) const { return c.code > 255 ? static_cast<unsigned>(kWord) : attributes_[c.code]; }

    // Fast path of a word: appends the ASCII word characters that follow in
    // the buffer in one go (they need no decoding).
    void TakeAsciiWordRun() {
        size_t i = pos_;
        while (i < end_ && buffer_[i] < 0x80 && (attributes_[buffer_[i]] & kWord))
            ++i;
        word_.append(reinterpret_cast<const char *>(buffer_) + pos_, i - pos_);
        pos_ = i;
    }

    // Drops the bytes in front of the next CR or LF (never part of a
    // multi-byte character) without decoding them.
    void SkipToLineEnd() {
        for (;;) {
            while (pos_ < end_ && buffer_[pos_] != '\r' && buffer_[pos_] != '\n')
                ++pos_;
            if (pos_ < end_ || eof_) return;
            Refill();
            if (pos_ == end_) return;
        }
    }

    void Hold(const Char &c) {
        held_ = c;
        hasHeld_ = true;
    }

    bool Take(Char &c) {
        if (hasHeld_) {
            hasHeld_ = false;
            c = held_;
            return true;
        }
        return ReadChar(c);
    }

    bool ReadChar(Char &c) {
        if (end_ - pos_ < platform::kMaxCharLength && !eof_) Refill();
        if (pos_ == end_) return false;
        const unsigned char b = buffer_[pos_];
        if (b < 0x80) {
            c.code = b;
            c.length = 1;
            c.bytes[0] = b;
            ++pos_;
            return true;
        }
        const auto decoded = platform::DecodeChar(buffer_ + pos_, end_ - pos_);
        c.code = decoded.code;
        c.length = decoded.length;
        std::memcpy(c.bytes, buffer_ + pos_, decoded.length);
        pos_ += decoded.length;
        return true;
    }

    // Keeps the bytes not yet taken and reads more behind them, so that a
    // character split across two reads is decoded whole.
    void Refill() {
        const size_t left = end_ - pos_;
        std::memmove(buffer_, buffer_ + pos_, left);
        pos_ = 0;
        end_ = left;
        while (end_ < platform::kMaxCharLength && !eof_) {
            const size_t count = source_.Read(reinterpret_cast<char *>(buffer_) + end_, sizeof buffer_ - end_);
            if (count == 0) eof_ = true;
            end_ += count;
        }
    }

    ByteSource &source_;
    unsigned char attributes_[256];
    unsigned char buffer_[kIoBlockSize];
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    Char held_{};
    bool hasHeld_ = false;
    std::string word_;
    uint32_t code_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- reader

Settings ReadSettings(ByteSource &in) {
    // The reader's two states: waiting for a key, then reading its value.
    enum State { kWaitItem, kReadItemValue };
    Settings read;
    auto tokenizer = std::make_unique<Tokenizer>(in);  // its buffer is too big for the stack
    State state = kWaitItem;
    std::string key;
    for (;;) {
        const Tokenizer::Kind kind = tokenizer->Next();
        if (kind == Tokenizer::kEnd) break;
        if (state == kWaitItem) {
            if (kind == Tokenizer::kWordToken) {
                key = tokenizer->Word();
                tokenizer->SetEqualsIsWord(true);
                state = kReadItemValue;
            }
            continue;
        }
        if (kind == Tokenizer::kWordToken) {
            const std::string &value = tokenizer->Word();
            std::string number = IsArgsParameter(key);
            if (!number.empty()) {
                read.m_Args[number] = ParseArguments(value);
            } else if (!(number = IsEnabledParameter(key)).empty() && value == "true" &&
                       read.m_EnabledJRE.size() < static_cast<size_t>(ciJREMaxNumber)) {
                read.m_EnabledJRE.push_back(number);
            }
        } else if (tokenizer->Code() == '\n') {
            const std::string number = IsArgsParameter(key);
            if (!number.empty()) read.m_Args[number] = ParamsValues();
        } else {
            continue;
        }
        tokenizer->SetEqualsIsWord(false);
        state = kWaitItem;
    }
    return read;
}

Settings ReadSettings(SettingsFile &file) {
    const std::string bytes = file.Read();
    StringSource source(bytes);
    return ReadSettings(source);
}

ParamsValues FoldCheckboxValues(const std::map<std::string, ParamsValues> &args,
                                const std::vector<std::string> &enabled) {
    ParamsValues result;
    for (const Switch &s : kSwitches)
        result.*s.field = true;
    for (const std::string &number : enabled) {
        const auto found = args.find(number);
        const ParamsValues entry = found != args.end() ? found->second : ParamsValues();
        for (const Switch &s : kSwitches)
            result.*s.field = result.*s.field && entry.*s.field;
    }
    return result;
}

ParamsValues Settings::GetCheckboxValues() const { return FoldCheckboxValues(m_Args, m_EnabledJRE); }

}  // namespace lumaset
