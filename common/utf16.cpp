// Written by hand rather than with the system's converters: one portable
// form, tested natively, decides what is well-formed on every platform.
#include "utf16.h"

#include <cstring>

namespace lumaset::utf16 {

namespace {

void appendUtf8(char32_t code, std::string *out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

size_t decodeUtf8(std::string_view text, char32_t *code) {
    if (text.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

bool toUtf16(std::string_view utf8, std::u16string *out) {
    std::u16string result;
    result.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char32_t code;
        const size_t length = decodeUtf8(utf8.substr(at), &code);
        if (length == 0) return false;
        at += length;
        if (code < 0x10000) {
            result.push_back(static_cast<char16_t>(code));
        } else {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
        }
    }
    *out = std::move(result);
    return true;
}

bool toUtf8(std::u16string_view utf16, std::string *out) {
    std::string result;
    result.reserve(utf16.size());
    for (size_t at = 0; at < utf16.size(); ++at) {
        char32_t code = utf16[at];
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at + 1 >= utf16.size()) return false;
            const char32_t low = utf16[at + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++at;
        }
        appendUtf8(code, &result);
    }
    *out = std::move(result);
    return true;
}

#ifdef _WIN32

bool toWide(std::string_view utf8, std::wstring *out) {
    std::u16string units;
    if (!toUtf16(utf8, &units)) return false;
    out->assign(units.begin(), units.end());
    return true;
}

bool toUtf8(std::wstring_view wide, std::string *out) {
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(wide.data()), wide.size()), out);
}

std::string Utf8(std::wstring_view wide) {
    std::string text;
    return toUtf8(wide, &text) ? text : "(a name that is no valid UTF-16)";
}

bool toWide(const char *utf8, wchar_t *buffer, size_t capacity) {
    std::wstring wide;
    if (utf8 == nullptr || buffer == nullptr || !toWide(utf8, &wide) || wide.size() >= capacity) return false;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return true;
}

bool toUtf8(const wchar_t *wide, char *buffer, size_t capacity) {
    std::string utf8;
    if (wide == nullptr || buffer == nullptr || !toUtf8(std::wstring_view(wide), &utf8) || utf8.size() >= capacity)
        return false;
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
}

#endif

}  // namespace lumaset::utf16
