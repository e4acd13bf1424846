/*
 * Escapes text one UTF-8 code point at a time, copying each point or writing it as lowercase hex.
 * A malformed byte is escaped alone, and decoding starts again at the next byte.
 */
#include "escape.h"

#include "utf16.h"

namespace lumaset::cli {

namespace {

void AppendHex(std::string &out, const char *prefix, unsigned value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    out += prefix;
    // Emits the most significant digit first: with digits 2 and value 0x0A, shifts 4 then 0 give
    // "0a".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string Escaped(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code;
        const size_t length = utf16::decodeUtf8(text.substr(at), &code);
        // A length of 0 means the bytes at this point are not well-formed UTF-8, so exactly one
        // byte is consumed.
        if (length == 0) {
            AppendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        // A CR on its own would send the terminal back to the line's start,
        // so that what follows hides what came before.
        const bool layout =
            keep == Keep::kLayout && (code == '\t' || code == '\n' || (code == '\r' && text.substr(at + 1, 1) == "\n"));
        // DEL is escaped even with kLayout, because only tab, LF and a CR followed by LF are kept.
        if ((code < 0x20 && !layout) || code == 0x7F)
            AppendHex(out, "\\x", static_cast<unsigned>(code), 2);
        else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
                 (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
            AppendHex(out, "\\u", static_cast<unsigned>(code), 4);
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace lumaset::cli
