// Windows: files reached by handle. A folder is held open and every name is
// opened relative to it (NtCreateFile), so that a held folder means the same
// folder at every step, whatever happens to the path above it; in a folder of
// a profile (confined) each entry is checked to stay where its path says. No
// open waits for another program: an oplocked file answers at once.
#pragma once

#ifndef _WIN32
#error "win32_files.h is for the Windows builds"
#endif

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ByteStreams.h"
#include "win32.h"
#include "win32_seams.h"

namespace lumaset::platform {

// The end of the waits of one file's run: every retry and every bounded
// call takes at most what is left of it.
class Deadline {
public:
    explicit Deadline(unsigned long ms = 0);
    // What is left, in milliseconds: 0 once it has passed.
    unsigned long Left() const;
    // BOUND, or what is left when that is less.
    unsigned long Within(unsigned long bound) const;

private:
    unsigned long long end_;
};

[[noreturn]] void Fail(const std::string &path, const char *what, DWORD error);
// PATH made absolute, its dots and forward slashes gone (GetFullPathNameW);
// false with the system's error when it cannot be.
bool FullPathName(const std::wstring &path, std::wstring *full);

// The failure of a run that waited for another run's lock in vain.
class AnotherRunIsChanging : public IoError {
public:
    using IoError::IoError;
};

// What a bounded call answers when it returned neither by its deadline nor
// once cancelled: its thread goes on without the caller. An application's
// code (bit 29), which no system call gives.
constexpr DWORD kLeftBehind = 0x20000000 | 41;

// The files whose run left a call behind in this process, each once, in the
// order they were noted: the process cannot end before those calls return.
void NoteLeftBehind(const std::string &path);
std::vector<std::string> LeftBehind();

// A folder held open without delete sharing, so that it cannot be renamed
// or removed while held, with where it really is. A confined folder is one
// of a profile's: no link is followed in it, and every entry opened in it is
// checked.
class HeldFolder {
public:
    // The open folder HANDLE, whose final path is FINAL (FolderFinalPath),
    // held from here on; PARENT held as long as this one.
    HeldFolder(lumaset::win32::Handle handle, std::wstring final, std::shared_ptr<const HeldFolder> parent = nullptr,
               bool confined = false);

    HANDLE handle() const { return handle_.get(); }
    // Its final path, without \\?\ and without a trailing backslash (a volume's root: C:).
    const std::wstring & final() const { return final_; }
    bool confined() const { return confined_; }
    // Makes it a profile's from here on: the walk knows one by its identity.
    void Confine() { confined_ = true; }

    // NAME in this folder as the system's path functions take it.
    std::wstring PathOf(const std::wstring &name) const;

    // NAME in this folder, opened as OpenIn opens it; in a confined folder
    // without following a link (FILE_OPEN_REPARSE_POINT added) and, once
    // open, checked for the file PATH: refused ("PATH: refused: ...",
    // IoError) when it is a link, leads elsewhere than its path says, or is
    // a file with more names than one. A refused entry stays in *OPENED, for
    // a caller that has to remove what it created.
    DWORD Open(const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
               const std::string &path, const Seams &seams, lumaset::win32::Handle *opened) const {
        return Open(name, access, share, disposition, options, path, seams, opened, confined_);
    }
    // The same with NAME taken as a profile's entry when CONFINED, whatever
    // this folder is: the profile folder itself, in a folder that is none.
    DWORD Open(const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
               const std::string &path, const Seams &seams, lumaset::win32::Handle *opened, bool confined) const;

private:
    // The one check of an entry NAME opened in this folder as ENTRY. A link
    // shows on its path under Wine, on its handle on Windows; one Wine
    // follows all the same shows in the final path.
    void CheckEntry(HANDLE entry, const std::wstring &name, const std::string &path, const Seams &seams) const;

    std::shared_ptr<const HeldFolder> parent_;
    lumaset::win32::Handle handle_;
    std::wstring final_;
    bool confined_ = false;
};

// The tries of a step that meets a file held for a moment (an indexer, a
// scanner, the run before this one closing the file it has just put in
// place), and the pause before try ATTEMPT + 1: about two seconds in all,
// never past DEADLINE. False, without a pause, once DEADLINE has passed:
// no further try.
constexpr size_t kTries = 9;
bool Pause(const Seams &seams, const Deadline &deadline, size_t attempt);

// NAME in FOLDER (a handle; none for an absolute NT name), opened or created
// as DISPOSITION and OPTIONS say (NtCreateFile), never waiting for an oplock
// break: 0, the code of a file held by another program (an oplock, which
// FailOpen names), or a Windows error code.
DWORD OpenIn(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
             lumaset::win32::Handle *opened, const Seams &seams = {});
// Renames FILE to NAME in FOLDER (both handles) through its handle, on a
// bounded thread: 0, a Windows error code, OpenIn's code of a file held by
// another program when it was cancelled at its deadline, or kLeftBehind.
DWORD RenameIn(HANDLE file, HANDLE folder, const std::wstring &name, bool replace, const Seams &seams,
               const Deadline &deadline);
// Deletes the file open as FILE (opened with DELETE and FILE_WRITE_ATTRIBUTES
// and no sharing), its read-only, hidden and system attributes cleared
// first, on a bounded thread: answers as RenameIn.
DWORD DeleteThrough(HANDLE file, const Seams &seams, const Deadline &deadline);
// Where HANDLE really is, as a path without the \\?\ prefix (\\?\UNC\ as \\).
bool FinalPath(HANDLE handle, std::wstring *path);
// FinalPath of a folder as HeldFolder::final() keeps it: a volume's root without its backslash.
bool FolderFinalPath(HANDLE folder, std::wstring *path);
bool SamePath(const std::wstring &a, const std::wstring &b);
// The error for a failure that a file held by another program, kLeftBehind
// or another code says.
[[noreturn]] void FailOpen(const std::string &path, const char *what, DWORD error);

// A privilege of the process's token (SeBackupPrivilege, SeRestorePrivilege)
// enabled for the lifetime of the object, where the token has it (the
// system account, an elevated administrator), and its previous state back
// in the destructor: while one is on, backup-semantics opens pass access
// lists, so it is on around the one call that needs it.
class Privilege {
public:
    explicit Privilege(const wchar_t *name);
    ~Privilege();
    Privilege(const Privilege &) = delete;
    Privilege &operator=(const Privilege &) = delete;

    bool held() const { return adjusted_; }

private:
    lumaset::win32::Handle token_;
    TOKEN_PRIVILEGES previous_ = {};
    bool adjusted_ = false;
};

// The folder access every held folder is opened with.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// NAME in the confined or plain FOLDER, opened without following a link,
// checked when FOLDER is confined, and held; empty with *error set to
// ERROR_PATH_NOT_FOUND when it is not there. PATH names the file in errors.
std::shared_ptr<HeldFolder> HoldIn(std::shared_ptr<const HeldFolder> folder, const std::wstring &name, bool confined,
                                   const std::string &path, const Seams &seams, DWORD *error);

}  // namespace lumaset::platform
