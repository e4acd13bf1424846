// Windows platform: the ANSI code page for the file's content, CR LF line
// ends, paths opened by their wide names, replacement by FlushFileBuffers +
// ReplaceFileW (MoveFileExW where there is no file to replace).
#include "platform.h"

#include "LumasetCore.h"
#include "utf16.h"
#include "win32.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace lumaset::platform {

namespace {

[[noreturn]] void Fail(const std::string &path, const char *what, DWORD error) {
    throw IoError(path + ": " + what + ": " + lumaset::win32::errorText(error));
}

// PATH (UTF-8) as the system takes it; a path that is no valid UTF-8 names no file.
std::wstring Wide(const std::string &path) {
    std::wstring wide;
    if (!lumaset::utf16::toWide(path, &wide)) throw IoError(path + ": the path is not valid UTF-8");
    return wide;
}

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

// The access list of PATH as a security descriptor; empty when the system
// gives none.
std::vector<char> AccessList(const std::wstring &path) {
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<char> descriptor(size);
    if (size == 0 || !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        return {};
    return descriptor;
}

// FNV-1a over the bytes written, to know the temporary file again before a
// retried swap; by hand, as a checksum of a few kilobytes needs no library.
uint64_t Fnv1a(uint64_t hash, const char *data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ull;
    return hash;
}
const uint64_t kFnvStart = 0xCBF29CE484222325ull;

// Whether the file at PATH holds exactly LENGTH bytes of hash HASH. Read with
// no write or delete shared, so that nobody changes it meanwhile.
bool Holds(const std::wstring &path, uint64_t length, uint64_t hash) {
    lumaset::win32::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    uint64_t seen = 0, seenHash = kFnvStart;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), block, sizeof block, &got, nullptr) && got > 0) {
        seen += got;
        seenHash = Fnv1a(seenHash, block, got);
    }
    return seen == length && seenHash == hash;
}

bool IsHeldForAMoment(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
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

struct ReplacementFile::Open {
    lumaset::win32::Handle file;  // closed before the swap
    uint64_t length = 0;          // of what was written
    uint64_t hash = kFnvStart;
    bool foreign = false;  // the temporary file was found to hold another run's content
};

ReplacementFile::ReplacementFile(const std::string &targetPath, const std::string &tempPath)
    : target_(targetPath), temp_(tempPath) {
    // Windows refuses to replace a read-only file, Wine does not: the
    // attribute is checked here so that it holds everywhere.
    const DWORD attributes = GetFileAttributesW(Wide(target_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw IoError(target_ + ": cannot rewrite: the file is read-only");
    lumaset::win32::Handle file(
        CreateFileW(Wide(temp_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) Fail(temp_, "cannot create temporary file", GetLastError());
    open_.reset(new Open);
    open_->file = std::move(file);
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    // Another run's temporary file is that run's to remove.
    const bool foreign = open_ && open_->foreign;
    open_.reset();
    std::wstring temp;
    if (!foreign && lumaset::utf16::toWide(temp_, &temp)) DeleteFileW(temp.c_str());
}

void ReplacementFile::Write(const char *data, size_t length) {
    const HANDLE file = open_->file.get();
    while (length > 0) {
        const DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) Fail(temp_, "cannot write", GetLastError());
        if (written == 0) Fail(temp_, "cannot write", ERROR_DISK_FULL);
        open_->length += written;
        open_->hash = Fnv1a(open_->hash, data, written);
        data += written;
        length -= written;
    }
}

void ReplacementFile::Commit() {
    if (!FlushFileBuffers(open_->file.get())) Fail(temp_, "cannot flush to disk", GetLastError());
    if (!open_->file.close()) Fail(temp_, "cannot close", GetLastError());
    const std::wstring target = Wide(target_), temp = Wide(temp_);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) Fail(target_, "cannot read the file's attributes", error);
        // Nothing to keep: the file is new.
        if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(target_, "cannot replace with temporary file", GetLastError());
        committed_ = true;
        return;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) throw IoError(target_ + ": cannot rewrite: the file is read-only");
    // ReplaceFileW gives the new file the original's attributes on Windows;
    // Wine's only renames, so they are set here as well.
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept && !SetFileAttributesW(temp.c_str(), kept))
        Fail(temp_, "cannot give the new file the attributes of the original", GetLastError());
    const std::vector<char> accessList = AccessList(target);
    // Closed, the temporary file could be taken by a second run while a
    // held target is waited for: it is checked before each further try.
    Open &open = *open_;
    SwapIn(target_, temp_, replace_ ? replace_ : ReplaceFileW, [&] {
        open.foreign = !Holds(temp, open.length, open.hash);
        return !open.foreign;
    });
    committed_ = true;
    // Wine's ReplaceFileW keeps no access list either (Wine keeps it as the
    // Unix mode). On Windows the two agree and nothing is written; where
    // they do not, the file already holds its new content, so this is as far
    // as it can go.
    if (!accessList.empty() && AccessList(target) != accessList)
        SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, const_cast<char *>(accessList.data()));
}

void SwapIn(const std::string &targetPath, const std::string &tempPath, ReplaceFunction replace,
            const std::function<bool()> &stillOurs) {
    // The original waits under the backup name while the new file takes its
    // place: whatever step of the swap fails, it is known where it is. A
    // backup left by an earlier run is stale, since the original exists.
    const std::wstring target = Wide(targetPath), temp = Wide(tempPath);
    const std::string backupPath = tempPath + ".backup";
    const std::wstring backup = Wide(backupPath);
    // Pauses before the repeated tries, 2 seconds in all: an indexer or a
    // scanner holds a file for a few hundred milliseconds.
    static const DWORD kPausesMs[] = {50, 100, 150, 200, 300, 400, 400, 400};
    DWORD error = ERROR_SUCCESS;
    for (size_t attempt = 0;; ++attempt) {
        DeleteFileW(backup.c_str());
        if (replace(target.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
            DeleteFileW(backup.c_str());
            return;
        }
        error = GetLastError();
        if (!IsHeldForAMoment(error) || attempt == sizeof kPausesMs / sizeof kPausesMs[0]) break;
        Sleep(kPausesMs[attempt]);
        if (stillOurs && !stillOurs())
            throw IoError(targetPath + ": cannot replace with temporary file (" + lumaset::win32::errorText(error) +
                          "): meanwhile " + tempPath + " was taken by another run");
    }
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the original under the
    // backup name and none under its own; put it back, whatever the code.
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        Fail(targetPath,
             ("cannot replace with temporary file (" + lumaset::win32::errorText(error) +
              "), and cannot put the original back from " + backupPath)
                 .c_str(),
             GetLastError());
    }
    Fail(targetPath, "cannot replace with temporary file", error);
}

bool IsMissing(const std::string &path) {
    std::wstring wide;
    if (!lumaset::utf16::toWide(path, &wide)) return false;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void SetBinaryStdout() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace lumaset::platform
