#include "win32.h"

#include "utf16.h"

namespace lumaset::win32 {

std::string errorText(DWORD code) {
    // Wide and then UTF-8: the ANSI form loses what the code page cannot hold.
    wchar_t text[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  512, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.'))
        --length;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') text[i] = L' ';
    }
    std::string utf8;
    if (length == 0 || !utf16::toUtf8(std::wstring_view(text, length), &utf8))
        utf8 = "error " + std::to_string(static_cast<unsigned long>(code));
    return utf8;
}

}  // namespace lumaset::win32
