// Windows: folders held by handle, names opened relative to them, the check
// that an entry stays where its path says, and renames through handles.
#include "win32_files.h"

#include "ByteStreams.h"
#include "nt_options.h"
#include "utf16.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumaset::platform {

using utf16::Utf8;

// The calls of ntdll that name a file relative to an open folder.
namespace {

// What an open answers when the file is oplocked: it was not waited for.
constexpr DWORD kHeldByAnotherProgram = 742;  // ERROR_OPLOCK_BREAK_IN_PROGRESS, which MinGW leaves out

// A success code, so that a test of status < 0 misses it: the open is done
// and its handle valid, but the oplock's holder has not let go yet.
const NTSTATUS kStatusOplockBreakInProgress = 0x00000108;

const ULONG kFileRenameInformation = 10;
struct RenameInformation {  // FILE_RENAME_INFORMATION
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

DWORD RenameNow(HANDLE file, HANDLE folder, const std::wstring &name, bool replace) {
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

// A call that may wait for another program (a rename waits for an oplock's
// holder to let go, and no flag says not to; a filter driver or a
// redirector may hold any call), run on a thread of its own and cancelled
// once its deadline has passed: the I/O manager ends a cancelled wait for a
// break at once. The cancel is repeated, in case it came before the call
// began to wait. A call that ignores cancellation is left behind: its
// thread owns what it uses (the call, its own duplicates of the handles),
// so that the caller may close everything and go on.
struct BoundedCall {
    std::function<DWORD(HANDLE file, HANDLE folder)> call;
    lumaset::win32::Handle file, folder;
    DWORD result = ERROR_SUCCESS;  // written by the thread before it ends
};

DWORD WINAPI RunBounded(void *parameter) {
    const std::unique_ptr<std::shared_ptr<BoundedCall>> owned(static_cast<std::shared_ptr<BoundedCall> *>(parameter));
    BoundedCall &bounded = **owned;
    bounded.result = bounded.call(bounded.file.get(), bounded.folder.get());
    return 0;
}

bool Duplicate(HANDLE handle, lumaset::win32::Handle *copy) {
    if (!handle) return true;
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    copy->reset(duplicate);
    return true;
}

DWORD Bounded(const Seams &seams, const Deadline &deadline, HANDLE file, HANDLE folder,
              std::function<DWORD(HANDLE file, HANDLE folder)> call) {
    auto bounded = std::make_shared<BoundedCall>();
    bounded->call = std::move(call);
    if (!Duplicate(file, &bounded->file) || !Duplicate(folder, &bounded->folder)) return GetLastError();
    auto *parameter = new std::shared_ptr<BoundedCall>(bounded);
    lumaset::win32::Handle thread(CreateThread(nullptr, 0, RunBounded, parameter, 0, nullptr));
    if (!thread.valid()) {
        const DWORD error = GetLastError();
        delete parameter;
        return error;
    }
    if (WaitForSingleObject(thread.get(), deadline.Within(seams.deadlineMs)) == WAIT_OBJECT_0) return bounded->result;
    const ULONGLONG leaveAt = GetTickCount64() + seams.leaveBehindMs;
    do {
        if (seams.cancel)
            seams.cancel(thread.get());
        else
            CancelSynchronousIo(thread.get());
        // A cancelled wait ends as ERROR_OPERATION_ABORTED (STATUS_CANCELLED).
        if (WaitForSingleObject(thread.get(), 100) == WAIT_OBJECT_0)
            return bounded->result == ERROR_OPERATION_ABORTED ? kHeldByAnotherProgram : bounded->result;
    } while (GetTickCount64() < leaveAt);
    return kLeftBehind;
}

std::mutex leftBehindLock;
std::vector<std::string> leftBehind;

}  // namespace

Deadline::Deadline(unsigned long ms) : end_(GetTickCount64() + ms) {}

unsigned long Deadline::Left() const {
    const ULONGLONG now = GetTickCount64();
    return now >= end_ ? 0 : static_cast<unsigned long>(end_ - now);
}

unsigned long Deadline::Within(unsigned long bound) const {
    const unsigned long left = Left();
    return left < bound ? left : bound;
}

bool Pause(const Seams &seams, const Deadline &deadline, size_t attempt) {
    // An indexer or a scanner holds a file for a few hundred milliseconds,
    // and a second run's whole rewrite takes less.
    static const DWORD kPausesMs[kTries - 1] = {50, 100, 150, 200, 300, 400, 400, 400};
    const DWORD pause = deadline.Within(kPausesMs[attempt]);
    if (pause == 0) return false;
    if (seams.pause)
        seams.pause(pause);
    else
        Sleep(pause);
    return true;
}

void NoteLeftBehind(const std::string &path) {
    const std::lock_guard<std::mutex> hold(leftBehindLock);
    if (std::find(leftBehind.begin(), leftBehind.end(), path) == leftBehind.end()) leftBehind.push_back(path);
}

std::vector<std::string> LeftBehind() {
    const std::lock_guard<std::mutex> hold(leftBehindLock);
    return leftBehind;
}

Privilege::Privilege(const wchar_t *name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    token_.reset(token);
    TOKEN_PRIVILEGES enable = {};
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, name, &enable.Privileges[0].Luid)) return;
    DWORD size = sizeof previous_;
    adjusted_ = AdjustTokenPrivileges(token_.get(), FALSE, &enable, sizeof previous_, &previous_, &size) &&
                GetLastError() == ERROR_SUCCESS;
}

Privilege::~Privilege() {
    if (adjusted_) AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
}

bool FullPathName(const std::wstring &path, std::wstring *full) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    full->assign(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, &(*full)[0], nullptr);
    if (length == 0 || length >= needed) return false;
    full->resize(length);
    return true;
}

void Fail(const std::string &path, const char *what, DWORD error) {
    throw IoError(path + ": " + what + ": " + lumaset::win32::errorText(error));
}

void FailOpen(const std::string &path, const char *what, DWORD error) {
    if (error == kLeftBehind)
        throw IoError(path + ": " + what +
                      ": the call did not return by its deadline, nor when cancelled, and was left behind");
    if (error == kHeldByAnotherProgram)
        throw IoError(path + ": " + what + ": held by another program, which was not waited for");
    Fail(path, what, error);
}

DWORD OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
             lumaset::win32::Handle *opened, const Seams &seams) {
    UNICODE_STRING object;
    object.Buffer = const_cast<wchar_t *>(name.c_str());
    object.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object.MaximumLength = object.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE handle = nullptr;
    options |= FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED;
    if (seams.opening) seams.opening(name, options);
    NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                   share, disposition, options, nullptr, 0);
    if (seams.opened) status = seams.opened(name, status);
    lumaset::win32::Handle owned(status >= 0 ? handle : nullptr);
    if (status < 0) return RtlNtStatusToDosError(status);
    // Done, but another program holds an oplock that it has been asked to
    // give up: using the file now would wait for it.
    if (status == kStatusOplockBreakInProgress) return kHeldByAnotherProgram;
    *opened = std::move(owned);
    return ERROR_SUCCESS;
}

DWORD RenameIn(HANDLE file, HANDLE folder, const std::wstring &name, bool replace, const Seams &seams,
               const Deadline &deadline) {
    std::function<unsigned long(void *, void *, const std::wstring &)> stand;
    if (replace) stand = seams.rename;
    return Bounded(seams, deadline, file, folder, [stand, name, replace](HANDLE file, HANDLE folder) -> DWORD {
        return stand ? stand(file, folder, name) : RenameNow(file, folder, name, replace);
    });
}

unsigned long RenameInFolder(void *file, void *folder, const std::wstring &name) {
    return RenameNow(file, folder, name, true);
}

DWORD DeleteThrough(HANDLE file, const Seams &seams, const Deadline &deadline) {
    return Bounded(seams, deadline, file, nullptr, [](HANDLE file, HANDLE) -> DWORD {
        // Windows refuses to delete a read-only file. Held with no sharing,
        // the file has no other opener whose oplock the delete could wait for.
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition = {TRUE};
        return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? ERROR_SUCCESS
                                                                                                       : GetLastError();
    });
}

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

bool FolderFinalPath(HANDLE folder, std::wstring *path) {
    if (!FinalPath(folder, path)) return false;
    // Names are joined to it with a backslash.
    if (path->size() > 1 && path->back() == L'\\') path->pop_back();
    return true;
}

bool SamePath(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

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
    // FILE_INTERNAL_INFORMATION: the number the file keeps whatever its
    // names (FileIdInfo would need Windows 8).
    const ULONG kFileInternalInformation = 6;
    LARGE_INTEGER index = {};
    IO_STATUS_BLOCK io = {};
    if (NtQueryInformationFile(handle, &io, &index, sizeof index,
                               static_cast<FILE_INFORMATION_CLASS>(kFileInternalInformation)) < 0)
        return false;
    facts->id = static_cast<unsigned long long>(index.QuadPart);
    return true;
}

bool FactsOf(const Seams &seams, HANDLE handle, HandleFacts *facts) {
    return seams.fileInformation ? seams.fileInformation(handle, facts) : FactsOf(handle, facts);
}

HeldFolder::HeldFolder(lumaset::win32::Handle handle, std::wstring final, std::shared_ptr<const HeldFolder> parent,
                       bool confined)
    : parent_(std::move(parent)), handle_(std::move(handle)), final_(std::move(final)), confined_(confined) {}

std::wstring HeldFolder::PathOf(const std::wstring &name) const {
    const std::wstring full = final_ + L"\\" + name;
    return full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC" + full.substr(1) : L"\\\\?\\" + full;
}

void HeldFolder::CheckEntry(HANDLE entry, const std::wstring &name, const std::string &path, const Seams &seams) const {
    const auto refuse = [&](const std::string &why) { throw IoError(path + ": refused: " + why); };
    const std::string shown = Utf8(name);
    const DWORD byPath = GetFileAttributesW(PathOf(name).c_str());
    HandleFacts facts;
    const bool known = FactsOf(seams, entry, &facts);
    if (!known) Fail(path, ("cannot read what " + shown + " is").c_str(), GetLastError());
    if ((byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refuse(shown + " is a link (a junction, symbolic link or mount point made in the profile)");
    std::wstring where;
    if (!FinalPath(entry, &where)) Fail(path, ("cannot tell where " + shown + " is").c_str(), GetLastError());
    if (!SamePath(where, final_ + L"\\" + name))
        refuse(shown + " leads to " + Utf8(where) + ", not where its path says");
    if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY) && facts.links > 1)
        refuse(shown + " has " + std::to_string(facts.links) + " names (a hard link made in the profile)");
}

DWORD HeldFolder::Open(const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                       const std::string &path, const Seams &seams, lumaset::win32::Handle *opened,
                       bool confined) const {
    const DWORD error = OpenIn(handle_.get(), name, access, share, disposition,
                               options | (confined ? FILE_OPEN_REPARSE_POINT : 0), opened, seams);
    if (error == ERROR_SUCCESS && confined) CheckEntry(opened->get(), name, path, seams);
    return error;
}

std::shared_ptr<HeldFolder> HoldIn(std::shared_ptr<const HeldFolder> folder, const std::wstring &name, bool confined,
                                   const std::string &path, const Seams &seams, DWORD *error) {
    lumaset::win32::Handle next;
    *error = folder->Open(name, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                          FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, path, seams, &next, confined);
    if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND) {
        *error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (*error != ERROR_SUCCESS) FailOpen(path, ("cannot open " + Utf8(name)).c_str(), *error);
    std::wstring final = folder->final() + L"\\" + name;
    return std::make_shared<HeldFolder>(std::move(next), std::move(final), std::move(folder), confined);
}

}  // namespace lumaset::platform
