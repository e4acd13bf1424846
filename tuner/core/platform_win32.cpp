// Windows platform: the ANSI code page for the file's content, CR LF line
// ends, paths opened by their wide names, replacement through a temporary
// file that is the run's lock, renamed into place through its own handle;
// a profile's file reached by handle, folder by folder, for a privileged run.
#include "platform.h"

#include "LumasetCore.h"
#include "io_block.h"
#include "utf16.h"
#include "win32.h"

#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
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

// The calls of ntdll that name a file relative to an open folder: a
// folder held by handle then means the same folder at every step, whatever
// happens to the path above it.
#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
const ULONG kFileRenameInformation = 10;
struct RenameInformation {  // FILE_RENAME_INFORMATION
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

// Pauses before the repeated tries, 2 seconds in all: an indexer or a
// scanner holds a file for a few hundred milliseconds, and a second run's
// whole rewrite takes less.
const DWORD kPausesMs[] = {50, 100, 150, 200, 300, 400, 400, 400};
const size_t kTries = sizeof kPausesMs / sizeof kPausesMs[0] + 1;

void Pause(const Seams &seams, size_t attempt) {
    if (seams.pause)
        seams.pause(kPausesMs[attempt]);
    else
        Sleep(kPausesMs[attempt]);
}

// NAME in the folder FOLDER (a handle), opened or created as DISPOSITION and
// OPTIONS say (NtCreateFile): 0 or a Windows error code.
DWORD OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
             lumaset::win32::Handle *opened) {
    UNICODE_STRING object;
    object.Buffer = const_cast<wchar_t *>(name.c_str());
    object.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object.MaximumLength = object.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) return RtlNtStatusToDosError(status);
    opened->reset(handle);
    return ERROR_SUCCESS;
}

DWORD RenameIn(HANDLE file, HANDLE folder, const std::wstring &name, bool replace = true) {
    std::vector<char> buffer(sizeof(RenameInformation) + name.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<RenameInformation *>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = NtSetInformationFile(file, &io, rename, static_cast<ULONG>(buffer.size()),
                                                 static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation));
    return status < 0 ? RtlNtStatusToDosError(status) : ERROR_SUCCESS;
}

// Where HANDLE really is, as a path without the \\?\ prefix (\\?\UNC\ as \\).
bool FinalPath(HANDLE handle, std::wstring *path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return false;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (buffer.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        buffer = L"\\" + buffer.substr(7);
    else if (buffer.compare(0, 4, L"\\\\?\\") == 0)
        buffer = buffer.substr(4);
    *path = buffer;
    return true;
}

bool SamePath(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::string Utf8(const std::wstring &wide) {
    std::string text;
    return lumaset::utf16::toUtf8(std::wstring_view(wide), &text) ? text : "(a name that is no valid UTF-16)";
}

bool Facts(const Seams &seams, HANDLE handle, HandleFacts *facts) {
    return seams.fileInformation ? seams.fileInformation(handle, facts) : FactsOf(handle, facts);
}

}  // namespace

// By the basic and the standard information, not GetFileInformationByHandle:
// a 32-bit run under an emulator has been seen to fail now and then in its
// query of everything at once.
bool FactsOf(void *handle, HandleFacts *facts) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    facts->attributes = basic.FileAttributes;
    facts->links = standard.NumberOfLinks;
    return true;
}

namespace {

// Deletes the file open as FILE (opened with DELETE and FILE_WRITE_ATTRIBUTES),
// its read-only, hidden and system attributes cleared first, since Windows
// refuses to delete a read-only file.
bool DeleteThrough(HANDLE file) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool IsHeld(DWORD error) {
    // Windows and Wine refuse a rename onto a file that another handle holds
    // with ERROR_ACCESS_DENIED; a file being deleted refuses opens the same way.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// SeRestorePrivilege enabled for the lifetime of the object, where the
// process has it (the system account, an elevated administrator), so that a
// new file can be given to another owner; the previous state comes back in
// the destructor, since while it is on, backup-semantics opens pass every
// access list.
class RestorePrivilege {
public:
    RestorePrivilege() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
        token_.reset(token);
        TOKEN_PRIVILEGES enable = {};
        enable.PrivilegeCount = 1;
        enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &enable.Privileges[0].Luid)) return;
        DWORD size = sizeof previous_;
        adjusted_ = AdjustTokenPrivileges(token_.get(), FALSE, &enable, sizeof previous_, &previous_, &size) &&
                    GetLastError() == ERROR_SUCCESS;
    }
    ~RestorePrivilege() {
        if (adjusted_) AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
    RestorePrivilege(const RestorePrivilege &) = delete;
    RestorePrivilege &operator=(const RestorePrivilege &) = delete;

private:
    lumaset::win32::Handle token_;
    TOKEN_PRIVILEGES previous_ = {};
    bool adjusted_ = false;
};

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

// A folder held open without delete sharing, so that it cannot be renamed
// or removed while held, with where it really is. A confined folder is one
// of a profile's: the entries opened in it are checked (ProfileFile).
class HeldFolder {
public:
    std::shared_ptr<const HeldFolder> parent;  // held as long as this one
    lumaset::win32::Handle handle;
    std::wstring final;  // its final path, without \\?\.
    bool confined = false;

    // NAME in this folder as the system's path functions take it.
    std::wstring PathOf(const std::wstring &name) const {
        const std::wstring full = final + L"\\" + name;
        return full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC" + full.substr(1) : L"\\\\?\\" + full;
    }
};

namespace {

const ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

std::shared_ptr<HeldFolder> Hold(lumaset::win32::Handle handle, std::shared_ptr<const HeldFolder> parent,
                                 bool confined) {
    auto folder = std::make_shared<HeldFolder>();
    folder->parent = std::move(parent);
    folder->handle = std::move(handle);
    folder->confined = confined;
    return folder;
}

// The folder at PATH as the caller names it, links and all, held from here
// on; empty, with the system's error, when it cannot be opened.
std::shared_ptr<HeldFolder> HoldByPath(const std::string &path) {
    lumaset::win32::Handle handle(CreateFileW(Wide(path).c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return nullptr;
    auto folder = Hold(std::move(handle), nullptr, false);
    if (!FinalPath(folder->handle.get(), &folder->final)) return nullptr;
    return folder;
}

// The folder of PATH and its last component.
std::pair<std::string, std::string> Split(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {".", path};
    // "C:\x" is in "C:\", the root itself.
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

// Refuses, for the profile's file PATH, an entry NAME of a confined FOLDER
// that is a link or leads elsewhere than its path says, or a file with more
// names than one. HANDLE is the entry opened in FOLDER; a link shows on its
// path under Wine, on its handle on Windows, and a link Wine follows all the
// same shows in the final path.
void CheckEntry(const HeldFolder &folder, HANDLE handle, const std::wstring &name, const std::string &path,
                const Seams &seams) {
    const auto refuse = [&](const std::string &why) { throw IoError(path + ": refused: " + why); };
    const std::string shown = Utf8(name);
    const DWORD byPath = GetFileAttributesW(folder.PathOf(name).c_str());
    HandleFacts facts;
    if (!Facts(seams, handle, &facts)) Fail(path, ("cannot read what " + shown + " is").c_str(), GetLastError());
    if ((byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refuse(shown + " is a link (a junction, symbolic link or mount point made in the profile)");
    std::wstring final;
    if (!FinalPath(handle, &final)) Fail(path, ("cannot tell where " + shown + " is").c_str(), GetLastError());
    if (!SamePath(final, folder.final + L"\\" + name))
        refuse(shown + " leads to " + Utf8(final) + ", not where its path says");
    if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) && facts.links > 1)
        refuse(shown + " has " + std::to_string(facts.links) + " names (a hard link made in the profile)");
}

// What the replaced file was, to be kept.
struct Original {
    bool exists = false;
    DWORD attributes = 0;
    LARGE_INTEGER created = {};
    std::vector<char> security;  // owner and access list, self-relative; empty when not to be had
};

// NAME.temp.backup in FOLDER, which only a swap cut off between its two
// renames leaves (ReplaceFileW of an earlier version, a crash): put back
// when NAME is missing, else left alone. Never deleted unread. The line to
// say what was done, or empty.
std::string RecoverIn(const HeldFolder &folder, const std::wstring &name, const std::string &path, const Seams &seams) {
    const std::wstring backupName = name + L".temp.backup";
    const std::string backupPath = path + ".temp.backup";
    const ULONG options = FILE_NON_DIRECTORY_FILE | (folder.confined ? FILE_OPEN_REPARSE_POINT : 0);
    lumaset::win32::Handle backup;
    if (OpenIn(folder.handle.get(), backupName, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN, options,
               &backup) != ERROR_SUCCESS)
        return "";
    if (folder.confined) CheckEntry(folder, backup.get(), backupName, path, seams);
    lumaset::win32::Handle target;
    if (OpenIn(folder.handle.get(), name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
               FILE_OPEN, FILE_OPEN_REPARSE_POINT, &target) != ERROR_FILE_NOT_FOUND)
        return backupPath + ": left as it is: an earlier run's copy of the settings, beside the file";
    const DWORD error = RenameIn(backup.get(), folder.handle.get(), name, false);
    if (error != ERROR_SUCCESS)
        Fail(path, ("the file is missing, and cannot be put back from " + backupPath).c_str(), error);
    return path + ": put back from " + backupPath + ", where an earlier run cut off in its swap had left it";
}

}  // namespace

struct ReplacementFile::Open {
    std::shared_ptr<const HeldFolder> folder;
    std::wstring targetName, tempName;
    lumaset::win32::Handle file;  // the temporary file: created by this run, held with no sharing
    Seams seams;
};

namespace {

// The target as it is now, opened in its folder; in a confined folder
// checked like every other entry.
Original Inspect(const HeldFolder &folder, const std::wstring &name, const std::string &path, const Seams &seams) {
    Original original;
    lumaset::win32::Handle file;
    const ULONG options = FILE_NON_DIRECTORY_FILE | (folder.confined ? FILE_OPEN_REPARSE_POINT : 0);
    DWORD error = OpenIn(folder.handle.get(), name, READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, options, &file);
    if (error == ERROR_ACCESS_DENIED)  // no right to its security: the rest is still kept
        error = OpenIn(folder.handle.get(), name, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, options, &file);
    if (error == ERROR_FILE_NOT_FOUND) return original;
    if (error != ERROR_SUCCESS) Fail(path, "cannot read the file's attributes", error);
    if (folder.confined) CheckEntry(folder, file.get(), name, path, seams);
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
        Fail(path, "cannot read the file's attributes", GetLastError());
    original.exists = true;
    original.attributes = basic.FileAttributes;
    original.created = basic.CreationTime;
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetKernelObjectSecurity(file.get(), what, nullptr, 0, &size);
    original.security.resize(size);
    if (size == 0 || !GetKernelObjectSecurity(file.get(), what, original.security.data(), size, &size))
        original.security.clear();
    return original;
}

bool SetSecurity(const Seams &seams, HANDLE file, SECURITY_INFORMATION what, void *descriptor) {
    if (seams.setSecurity) return seams.setSecurity(file, what, descriptor);
    return SetKernelObjectSecurity(file, what, descriptor) != 0;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string &targetPath, const std::string &tempPath)
    : ReplacementFile(targetPath, tempPath, Seams{}) {}

ReplacementFile::ReplacementFile(const std::string &targetPath, const std::string &tempPath, const Seams &seams)
    : ReplacementFile(nullptr, targetPath, tempPath, seams) {}

ReplacementFile::ReplacementFile(std::shared_ptr<const HeldFolder> folder, const std::string &targetPath,
                                 const std::string &tempPath, const Seams &seams)
    : target_(targetPath), temp_(tempPath) {
    auto open = std::make_unique<Open>();
    open->seams = seams;
    open->targetName = Wide(Split(targetPath).second);
    open->tempName = Wide(Split(tempPath).second);
    if (!folder) {
        // The caller's own path: its folder as the caller names it, links
        // and all, held from here on.
        folder = HoldByPath(Split(targetPath).first);
        if (!folder) Fail(temp_, "cannot create temporary file", GetLastError());
    }
    open->folder = std::move(folder);
    const HeldFolder &in = *open->folder;
    // Windows refuses to replace a read-only file by rename, Wine does not:
    // the attribute is checked here so that it holds everywhere.
    if (Inspect(in, open->targetName, target_, seams).attributes & FILE_ATTRIBUTE_READONLY)
        throw IoError(target_ + ": cannot rewrite: the file is read-only");
    const ULONG options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
    for (size_t attempt = 0;; ++attempt) {
        DWORD error = OpenIn(in.handle.get(), open->tempName,
                             GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, 0,
                             FILE_CREATE, options, &open->file);
        if (error == ERROR_SUCCESS) {
            if (in.confined) {
                try {
                    CheckEntry(in, open->file.get(), open->tempName, target_, seams);
                } catch (...) {
                    DeleteThrough(open->file.get());
                    throw;
                }
            }
            open_ = std::move(open);
            return;
        }
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // A leftover that nobody holds is an abandoned run's: removed,
            // whatever its attributes. One that is held is a live run's lock.
            lumaset::win32::Handle left;
            error = OpenIn(in.handle.get(), open->tempName, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                           FILE_OPEN, options, &left);
            if (error == ERROR_SUCCESS) {
                if (in.confined) CheckEntry(in, left.get(), open->tempName, target_, seams);
                if (!DeleteThrough(left.get()))
                    Fail(temp_, "cannot remove the temporary file an earlier run left", GetLastError());
                if (attempt + 1 < kTries) continue;
            }
            // The holder's swap took the name away meanwhile: free again.
            if (error == ERROR_FILE_NOT_FOUND && attempt + 1 < kTries) continue;
            if (error != ERROR_SUCCESS && !IsHeld(error)) Fail(temp_, "cannot create temporary file", error);
            // A folder of that name answers as a held file does, but is no run's.
            lumaset::win32::Handle folderThere;
            if (error != ERROR_SUCCESS &&
                OpenIn(in.handle.get(), open->tempName, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                       FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &folderThere) == ERROR_SUCCESS)
                throw IoError(temp_ + ": cannot create temporary file: a folder of that name is in the way");
        } else if (error == ERROR_ACCESS_DENIED) {
            // Also what a file being deleted answers: only a name that is
            // there is waited for.
            lumaset::win32::Handle there;
            if (OpenIn(in.handle.get(), open->tempName, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT,
                       &there) == ERROR_FILE_NOT_FOUND)
                Fail(temp_, "cannot create temporary file", error);
        } else {
            Fail(temp_, "cannot create temporary file", error);
        }
        if (attempt + 1 >= kTries) throw IoError("another run is changing " + target_);
        Pause(seams, attempt);
    }
}

ReplacementFile::~ReplacementFile() {
    if (committed_ || !open_ || !open_->file.valid()) return;
    // The file is this run's own, held since its creation.
    DeleteThrough(open_->file.get());
}

void ReplacementFile::Write(const char *data, size_t length) {
    const HANDLE file = open_->file.get();
    while (length > 0) {
        const DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) Fail(temp_, "cannot write", GetLastError());
        if (written == 0) Fail(temp_, "cannot write", ERROR_DISK_FULL);
        data += written;
        length -= written;
    }
}

void ReplacementFile::Commit() {
    Open &open = *open_;
    const HANDLE file = open.file.get();
    if (!FlushFileBuffers(file)) Fail(temp_, "cannot flush to disk", GetLastError());
    const Original original = Inspect(*open.folder, open.targetName, target_, open.seams);
    if (original.attributes & FILE_ATTRIBUTE_READONLY)
        throw IoError(target_ + ": cannot rewrite: the file is read-only");
    if (original.exists) {
        // What ReplaceFileW would keep, by hand, since the file stays open
        // through the swap: the access list, the owner, the attributes and
        // the creation time.
        if (!original.security.empty()) {
            void *descriptor = const_cast<char *>(original.security.data());
            if (!SetSecurity(open.seams, file, DACL_SECURITY_INFORMATION, descriptor))
                Fail(temp_, "cannot give the new file the access list of the original", GetLastError());
            // Only a run that may give files away can set another owner; a
            // user's run on their own file already made it theirs.
            RestorePrivilege restore;
            SetSecurity(open.seams, file, OWNER_SECURITY_INFORMATION, descriptor);
        }
        FILE_BASIC_INFO basic = {};
        basic.CreationTime = original.created;
        basic.FileAttributes = original.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
            Fail(temp_, "cannot give the new file the attributes of the original", GetLastError());
    }
    // The rename names the target in the held folder, through the handle
    // held since the file was created: no other run can have touched it.
    for (size_t attempt = 0;; ++attempt) {
        const DWORD error = open.seams.rename ? open.seams.rename(file, open.folder->handle.get(), open.targetName)
                                              : RenameIn(file, open.folder->handle.get(), open.targetName);
        if (error == ERROR_SUCCESS) break;
        if (!IsHeld(error) || attempt + 1 >= kTries) Fail(target_, "cannot replace with temporary file", error);
        Pause(open.seams, attempt);
    }
    committed_ = true;
    open.file.close();
}

ProfileFile::ProfileFile(const std::string &profile, const std::vector<std::string> &below, const std::string &name,
                         const Seams &seams)
    : seams_(seams) {
    path_ = profile;
    if (!path_.empty() && (path_.back() == '\\' || path_.back() == '/')) path_.pop_back();
    for (const std::string &step : below)
        path_ += "\\" + step;
    path_ += "\\" + name;
    // The profile folder is the system's: a link to it (C:\Users moved to
    // another drive) is an administrator's, and followed once.
    lumaset::win32::Handle top(CreateFileW(Wide(profile).c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!top.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            missing_ = true;
            return;
        }
        Fail(path_, "cannot open the profile folder", error);
    }
    auto folder = Hold(std::move(top), nullptr, true);
    if (!FinalPath(folder->handle.get(), &folder->final))
        Fail(path_, "cannot tell where the profile folder is", GetLastError());
    for (const std::string &step : below) {
        const std::wstring wide = Wide(step);
        lumaset::win32::Handle next;
        const DWORD error = OpenIn(folder->handle.get(), wide, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &next);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            missing_ = true;
            return;
        }
        if (error != ERROR_SUCCESS) Fail(path_, ("cannot open " + step).c_str(), error);
        CheckEntry(*folder, next.get(), wide, path_, seams_);
        auto held = Hold(std::move(next), folder, true);
        held->final = folder->final + L"\\" + wide;
        folder = std::move(held);
    }
    folder_ = folder;
    recovered_ = RecoverIn(*folder, Wide(name), path_, seams_);
    file_ = std::make_unique<lumaset::win32::Handle>();
    const DWORD error = OpenIn(folder->handle.get(), Wide(name), GENERIC_READ | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                               FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, file_.get());
    if (error == ERROR_FILE_NOT_FOUND) {
        missing_ = true;
        return;
    }
    if (error != ERROR_SUCCESS) Fail(path_, "cannot open", error);
    CheckEntry(*folder, file_->get(), Wide(name), path_, seams_);
}

ProfileFile::~ProfileFile() = default;

std::string ProfileFile::Read() {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_->get(), &size)) Fail(path_, "cannot read", GetLastError());
    if (static_cast<uint64_t>(size.QuadPart) > kMaxSettingsLength)
        throw IoError(path_ + ": cannot read: " + TooLarge());
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file_->get(), start, nullptr, FILE_BEGIN)) Fail(path_, "cannot read", GetLastError());
    std::string bytes;
    char block[kIoBlockSize];
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(file_->get(), block, sizeof block, &got, nullptr)) Fail(path_, "cannot read", GetLastError());
        if (got == 0) return bytes;
        if (bytes.size() + got > kMaxSettingsLength) throw IoError(path_ + ": cannot read: " + TooLarge());
        bytes.append(block, got);
    }
}

void ProfileFile::Replace(const std::string &bytes) {
    // Windows renames nothing onto a file another handle holds.
    file_.reset();
    ReplacementFile replacement(folder_, path_, path_ + ".temp", seams_);
    replacement.Write(bytes.data(), bytes.size());
    replacement.Commit();
}

unsigned long RenameInFolder(void *file, void *folder, const std::wstring &name) {
    return RenameIn(file, folder, name);
}

bool RefuseRedirectionsOfStandardUsers(const std::function<bool(int, void *, size_t)> &call) {
    // PROCESS_MITIGATION_POLICY's ProcessRedirectionTrustPolicy and the
    // EnforceRedirectionTrust bit of its flags (Windows 10 2004 SDK).
    const int kRedirectionTrustPolicy = 16;
    DWORD flags = 1;
    if (call) return call(kRedirectionTrustPolicy, &flags, sizeof flags);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessMitigationPolicy");
    if (!proc) return false;
    using SetPolicy = BOOL(WINAPI *)(int, PVOID, SIZE_T);
    SetPolicy set;
    std::memcpy(&set, &proc, sizeof proc);
    return set(kRedirectionTrustPolicy, &flags, sizeof flags) != 0;
}

std::string RecoverStrandedOriginal(const std::string &path) {
    const auto [folderPath, name] = Split(path);
    const auto folder = HoldByPath(folderPath);
    return folder ? RecoverIn(*folder, Wide(name), path, Seams{}) : "";
}

}  // namespace lumaset::platform
