// A console shows UTF-16: the tool's own text comes from UTF-8, the settings
// file's content from the ANSI code page it is read in, with its control
// characters escaped but tab, CR and LF (a console with virtual terminal
// processing acts on an escape sequence); the tool's own text comes escaped
// already.
#include "console.h"
#include "escape.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "utf16.h"

namespace lumaset::cli {

namespace {

// TEXT of KIND as the console shows it; false when it does not convert.
bool ToConsoleText(const std::string &text, Text kind, std::wstring *wide) {
    if (kind == Text::kOwn) return lumaset::utf16::toWide(text, wide);
    // The settings file's bytes, as the reader decodes them to classify them.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return false;
    wide->assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &(*wide)[0], length);
    std::string utf8;
    return lumaset::utf16::toUtf8(*wide, &utf8) && lumaset::utf16::toWide(Escaped(utf8, Keep::kLayout), wide);
}

}  // namespace

bool Emit(std::FILE *stream, const std::string &text, Text kind) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        if (std::fflush(stream) != 0) return false;
        if (text.empty()) return true;
        std::wstring wide;
        if (!ToConsoleText(text, kind, &wide)) return false;
        for (size_t done = 0; done < wide.size();) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16384));
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
            done += written;
        }
        return true;
    }
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

void SetBinaryStdout() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace lumaset::cli
