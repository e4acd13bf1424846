// Windows platform: the ANSI code page for the file's content, CR LF line
// ends, paths opened by their wide names, replacement by FlushFileBuffers +
// MoveFileExW.
#include "platform.h"

#include "LumasetCore.h"
#include "utf16.h"
#include "utf8.h"
#include "win32.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace lumaset::platform {

namespace {

// Never returns: throws IoError whose text joins PATH, WHAT and the system's text for ERROR with
// ": ".
[[noreturn]] void Fail(const std::string &path, const char *what, DWORD error) {
    throw IoError(path + ": " + what + ": " + lumaset::win32::errorText(error));
}

// PATH (UTF-8) as the system takes it; a path that is no valid UTF-8 names no file.
std::wstring Wide(const std::string &path) {
    std::wstring wide;
    // A failed conversion throws instead of handing the system a partial name.
    if (!lumaset::utf16::toWide(path, &wide)) throw IoError(path + ": the path is not valid UTF-8");
    return wide;
}

// How each byte of the ANSI code page begins a character.
struct CodePage {
    // Set when the ANSI code page is UTF-8; the tables below then stay all false and zero, and
    // DecodeChar passes every byte to DecodeUtf8.
    bool utf8 = false;
    bool lead[256] = {};
    // The UTF-16 unit a byte decodes to on its own, or kUndecodable when MultiByteToWideChar
    // rejects it or gives other than one unit.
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
            // MB_ERR_INVALID_CHARS makes an undefined byte fail with 0 instead of becoming a
            // default character.
            const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
            single[b] = count == 1 ? static_cast<uint32_t>(wide[0]) : kUndecodable;
        }
    }
};

const CodePage &AnsiCodePage() {
    // A local static is initialized once, on the first call, even across threads, so the 256
    // lookups run once per process.
    static const CodePage page;
    return page;
}

}  // namespace

// Returns the code point and how many bytes it took; bytes[0] is always read, so AVAILABLE must be
// at least 1. A lead byte with AVAILABLE 1 gives {kUndecodable, 1}.
DecodedChar DecodeChar(const unsigned char *bytes, size_t available) {
    const CodePage &page = AnsiCodePage();
    if (page.utf8) return DecodeUtf8(bytes, available);
    const unsigned b = bytes[0];
    if (b < 0x80) return {b, 1};
    if (page.lead[b]) {
        if (available < 2) return {kUndecodable, 1};
        wchar_t wide[2];
        const int count =
            MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(bytes), 2, wide, 2);
        // Only a pair that yields exactly one unit counts; otherwise only the lead byte is
        // consumed, and the next call starts at the trail byte.
        if (count == 1) return {static_cast<uint32_t>(wide[0]), 2};
        return {kUndecodable, 1};
    }
    return {page.single[b], 1};
}

const std::string &LineSeparator() {
    static const std::string separator = "\r\n";
    return separator;
}

struct ReplacementFile::Open {
    lumaset::win32::Handle file;
};

ReplacementFile::ReplacementFile(const std::string &targetPath, const std::string &tempPath)
    : target_(targetPath), temp_(tempPath) {
    // Share mode 0 keeps other openers out while the file is written; CREATE_ALWAYS truncates a
    // temporary file left from before.
    lumaset::win32::Handle file(
        CreateFileW(Wide(temp_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) Fail(temp_, "cannot create temporary file", GetLastError());
    open_.reset(new Open{std::move(file)});
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    // The handle goes first, since the file was opened without FILE_SHARE_DELETE and could not be
    // deleted while open.
    open_.reset();
    std::wstring temp;
    if (lumaset::utf16::toWide(temp_, &temp)) DeleteFileW(temp.c_str());
}

void ReplacementFile::Write(const char *data, size_t length) {
    const HANDLE file = open_->file.get();
    while (length > 0) {
        // WriteFile takes a DWORD count, so at most 1 GiB goes per call: 2.5 GiB takes three
        // calls.
        const DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) Fail(temp_, "cannot write", GetLastError());
        // A zero-byte success would loop forever, so it is reported as a full disk.
        if (written == 0) Fail(temp_, "cannot write", ERROR_DISK_FULL);
        data += written;
        length -= written;
    }
}

void ReplacementFile::Commit() {
    if (!FlushFileBuffers(open_->file.get())) Fail(temp_, "cannot flush to disk", GetLastError());
    const bool closed = open_->file.close();
    // Read at once, before open_.reset() can change the last error.
    const DWORD closeError = GetLastError();
    open_.reset();
    if (!closed) Fail(temp_, "cannot close", closeError);
    // committed_ is set only after the move succeeds, so after a failed move the destructor
    // deletes the temporary file.
    if (!MoveFileExW(Wide(temp_).c_str(), Wide(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(target_, "cannot replace with temporary file", GetLastError());
    committed_ = true;
}

void SetBinaryStdout() {
    // Flushing first sends what was buffered under the old mode; _O_BINARY then stops the CRT
    // turning each "\n" into "\r\n".
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace lumaset::platform
