// The one home of text conversion between UTF-8 (inside the programs) and
// UTF-16 (at every Windows function that takes or gives a path or a command
// line), and of UTF-8 decoding. Nothing else converts between the two or
// decodes UTF-8. The owner of an open C file is in c_file.h.
//
// Both directions are strict: text that is not well-formed (an invalid or
// overlong byte sequence, an encoded surrogate, an unpaired UTF-16 surrogate)
// is refused rather than replaced, so that a path is never silently turned
// into the name of another file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaset::utf16 {

bool toUtf16(std::string_view utf8, std::u16string *out);
bool toUtf8(std::u16string_view utf16, std::string *out);

// The first character of TEXT: its length in bytes with *code set, or 0 when
// TEXT does not begin with the shortest form of a scalar value (overlong, a
// surrogate, above U+10FFFF, cut short, no lead byte, or no byte at all).
size_t decodeUtf8(std::string_view text, char32_t *code);

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

bool toWide(std::string_view utf8, std::wstring *out);
bool toUtf8(std::wstring_view wide, std::string *out);

// Fixed-buffer forms for code that keeps its text in arrays: false when the
// text is not well-formed or does not fit with its terminator.
bool toWide(const char *utf8, wchar_t *buffer, size_t capacity);
bool toUtf8(const wchar_t *wide, char *buffer, size_t capacity);

// PATH as the system takes it. A path that is no valid UTF-8 names no file:
// ERROR (the caller's failure type) is thrown with a line that says so.
template <class Error>
std::wstring Wide(std::string_view path) {
    std::wstring wide;
    if (!toWide(path, &wide)) throw Error(std::string(path) + ": the path is not valid UTF-8");
    return wide;
}
// WIDE for a line: a name that is no valid UTF-16 shows as such.
std::string Utf8(std::wstring_view wide);
#endif

}  // namespace lumaset::utf16
