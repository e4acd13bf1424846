// Windows replacement of the settings file through the run's lock
// (platform::ReplacementLock, whose protocol platform.h tells). Also the
// recovery of an original that a swap cut off between two renames left
// under the backup name.
#include "platform.h"

#include "ByteStreams.h"
#include "nt_options.h"
#include "settings_place_win32.h"
#include "win32_files.h"

#include <winternl.h>

#include <vector>

namespace lumaset::platform {

namespace {

bool IsHeld(DWORD error) {
    // Windows and Wine refuse a rename onto a file that another handle holds
    // with ERROR_ACCESS_DENIED; a file being deleted refuses opens the same way.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool SetSecurity(const Seams &seams, HANDLE file, SECURITY_INFORMATION what, void *descriptor) {
    if (seams.setSecurity) return seams.setSecurity(file, what, descriptor);
    return SetKernelObjectSecurity(file, what, descriptor) != 0;
}

// The owner and access list of the file open as FILE (with READ_CONTROL),
// self-relative; empty when the handle may not read them.
std::vector<char> SecurityOf(HANDLE file) {
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetKernelObjectSecurity(file, what, nullptr, 0, &size);
    std::vector<char> security(size);
    if (size == 0 || !GetKernelObjectSecurity(file, what, security.data(), size, &size)) security.clear();
    return security;
}

}  // namespace

struct ReplacementLock::Open {
    std::wstring tempName;
    lumaset::win32::Handle file;  // the temporary file: created by this run, held with no sharing
    bool leftBehind = false;      // a call on it was left behind: no other call is made on it
};

namespace {

// Fails the step WHAT of PLACE's run on PATH with ERROR; a call left behind
// is noted for the run's last line.
[[noreturn]] void FailStep(const SettingsFile::Place &place, const std::string &path, const char *what, DWORD error) {
    if (error == kLeftBehind) NoteLeftBehind(place.path);
    FailOpen(path, what, error);
}

}  // namespace

ReplacementLock::ReplacementLock(SettingsFile::Place &target) : place_(target), temp_(target.path + ".temp") {
    auto open = std::make_unique<Open>();
    open->tempName = target.name + L".temp";
    if (!target.folder) Fail(temp_, "cannot create temporary file", ERROR_PATH_NOT_FOUND);
    const HeldFolder &in = *target.folder;
    const Seams &seams = target.seams;
    const ULONG options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
    for (size_t attempt = 0;; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        try {
            error =
                in.Open(open->tempName, GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                        0, FILE_CREATE, options, target.path, seams, &open->file);
        } catch (...) {
            // Refused once created: this run's own file goes again.
            if (open->file.valid() && DeleteThrough(open->file.get(), seams, target.deadline) == kLeftBehind)
                NoteLeftBehind(target.path);
            throw;
        }
        if (error == ERROR_SUCCESS) {
            open_ = std::move(open);
            return;
        }
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // A leftover that nobody holds is an abandoned run's: removed,
            // whatever its attributes. One that is held is a live run's lock.
            lumaset::win32::Handle left;
            error = in.Open(open->tempName, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, FILE_OPEN,
                            options, target.path, seams, &left);
            if (error == ERROR_SUCCESS) {
                const DWORD deleted = DeleteThrough(left.get(), seams, target.deadline);
                if (deleted != ERROR_SUCCESS)
                    FailStep(target, temp_, "cannot remove the temporary file an earlier run left", deleted);
                if (attempt + 1 < kTries) continue;
            }
            // The holder's swap took the name away meanwhile: free again.
            if (error == ERROR_FILE_NOT_FOUND && attempt + 1 < kTries) continue;
            if (error != ERROR_SUCCESS && !IsHeld(error)) FailOpen(temp_, "cannot create temporary file", error);
            // A folder of that name answers as a held file does, but is no run's.
            lumaset::win32::Handle folderThere;
            if (error != ERROR_SUCCESS &&
                OpenIn(in.handle(), open->tempName, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                       FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &folderThere, seams) == ERROR_SUCCESS)
                throw IoError(temp_ + ": cannot create temporary file: a folder of that name is in the way");
        } else if (error == ERROR_ACCESS_DENIED) {
            // Also what a file being deleted answers: only a name that is
            // there is waited for.
            lumaset::win32::Handle there;
            if (OpenIn(in.handle(), open->tempName, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT,
                       &there, seams) == ERROR_FILE_NOT_FOUND)
                Fail(temp_, "cannot create temporary file", error);
        } else {
            FailOpen(temp_, "cannot create temporary file", error);
        }
        if (attempt + 1 >= kTries || !Pause(seams, target.deadline, attempt))
            throw AnotherRunIsChanging("another run is changing " + target.path);
    }
}

ReplacementLock::~ReplacementLock() {
    if (committed_ || !open_ || !open_->file.valid() || open_->leftBehind) return;
    // The file is this run's own, held since its creation.
    if (DeleteThrough(open_->file.get(), place_.seams, place_.deadline) == kLeftBehind) NoteLeftBehind(place_.path);
}

void ReplacementLock::Write(const char *data, size_t length) {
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

void ReplacementLock::Commit() {
    Open &open = *open_;
    const HANDLE file = open.file.get();
    const Seams &seams = place_.seams;
    const std::string &target = place_.path;
    if (!FlushFileBuffers(file)) Fail(temp_, "cannot flush to disk", GetLastError());
    if (place_.file.valid()) {
        // What ReplaceFileW would keep, by hand, from the handle the original
        // was read through: no name is opened again, so nothing swapped in
        // meanwhile lends the new file its owner. Held without delete
        // sharing, the original keeps its name until the handle closes.
        FILE_BASIC_INFO original;
        if (!GetFileInformationByHandleEx(place_.file.get(), FileBasicInfo, &original, sizeof original))
            Fail(target, "cannot read the file's attributes", GetLastError());
        // Windows refuses to replace a read-only file by rename, Wine does
        // not: the attribute is checked here so that it holds everywhere.
        if (original.FileAttributes & FILE_ATTRIBUTE_READONLY)
            throw IoError(target + ": cannot rewrite: the file is read-only");
        // Without them the new file would take this run's owner and the
        // folder's inherited access list: a user's file would be taken away.
        std::vector<char> security = SecurityOf(place_.file.get());
        if (security.empty())
            throw IoError(target + ": refused: cannot read its owner and access list, which the new file would lose");
        if (!SetSecurity(seams, file, DACL_SECURITY_INFORMATION, security.data()))
            Fail(temp_, "cannot give the new file the access list of the original", GetLastError());
        // Only a run that may give files away can set another owner; a
        // user's run on their own file already made it theirs. One that
        // may and cannot stops: the original's owner would be lost.
        Privilege restore(L"SeRestorePrivilege");
        if (!SetSecurity(seams, file, OWNER_SECURITY_INFORMATION, security.data()) && restore.held())
            Fail(temp_, "cannot give the new file the owner of the original", GetLastError());
        FILE_BASIC_INFO basic = {};
        basic.CreationTime = original.CreationTime;
        basic.FileAttributes = original.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
            Fail(temp_, "cannot give the new file the attributes of the original", GetLastError());
        // Windows renames nothing onto a file another handle holds.
        place_.file.reset();
        // Held until now, the name cannot have been given to another file;
        // a file swapped in between the close and this look is refused, and
        // nothing is created.
        lumaset::win32::Handle now;
        const DWORD error = OpenIn(place_.folder->handle(), place_.name, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &now, seams);
        HandleFacts facts;
        if (error == ERROR_FILE_NOT_FOUND ||
            (error == ERROR_SUCCESS && place_.id != 0 && FactsOf(seams, now.get(), &facts) && facts.id != place_.id))
            throw IoError(target + ": refused: another file took its name while it was being replaced");
    }
    // The rename names the target in the held folder, through the handle
    // held since the file was created: no other run can have touched it.
    for (size_t attempt = 0;; ++attempt) {
        const DWORD error = RenameIn(file, place_.folder->handle(), place_.name, true, seams, place_.deadline);
        if (error == ERROR_SUCCESS) break;
        open.leftBehind = error == kLeftBehind;
        if (!IsHeld(error) || attempt + 1 >= kTries || !Pause(seams, place_.deadline, attempt))
            FailStep(place_, target, "cannot replace with temporary file", error);
    }
    committed_ = true;
    open.file.close();
}

}  // namespace lumaset::platform
