// Windows platform: the ANSI code page for the file's content and CR LF
// line ends. Files by handle are win32_files.cpp, the replacement
// replacement_win32.cpp, the settings file settings_file_win32.cpp.
#include "platform.h"

#include "utf16.h"

#include <windows.h>

namespace lumaset::platform {

namespace {

// How each byte of the ANSI code page begins a character.
struct CodePage {
    bool utf8 = false;
    bool lead[256] = {};
    uint32_t single[256] = {};

    CodePage() {
        if (GetACP() == CP_UTF8) {
            utf8 = true;
            return;
        }
        for (int b = 0; b < 256; ++b) {
            lead[b] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)) != 0;
            const char byte = static_cast<char>(b);
            wchar_t wide[2];
            const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
            single[b] = count == 1 ? static_cast<uint32_t>(wide[0]) : kUndecodable;
        }
    }
};

const CodePage &AnsiCodePage() {
    static const CodePage page;
    return page;
}

}  // namespace

DecodedChar DecodeChar(const unsigned char *bytes, size_t available) {
    const CodePage &page = AnsiCodePage();
    const unsigned b = bytes[0];
    if (page.utf8) {
        char32_t code;
        const size_t length =
            lumaset::utf16::decodeUtf8(std::string_view(reinterpret_cast<const char *>(bytes), available), &code);
        return length != 0 ? DecodedChar{code, length} : DecodedChar{kUndecodable, 1};
    }
    if (b < 0x80) return {b, 1};
    if (page.lead[b]) {
        if (available < 2) return {kUndecodable, 1};
        wchar_t wide[2];
        const int count =
            MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(bytes), 2, wide, 2);
        if (count == 1) return {static_cast<uint32_t>(wide[0]), 2};
        return {kUndecodable, 1};
    }
    return {page.single[b], 1};
}

const std::string &LineSeparator() {
    static const std::string separator = "\r\n";
    return separator;
}

}  // namespace lumaset::platform
