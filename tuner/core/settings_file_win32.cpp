// The settings file on Windows: NAME opened once in a held folder, read
// through that handle, replaced in that folder (replacement_win32.cpp).
#include "settings_file_win32.h"

#include "ByteStreams.h"
#include "io_block.h"
#include "nt_options.h"
#include "platform.h"
#include "settings_place_win32.h"
#include "utf16.h"
#include "win32_files.h"

namespace lumaset {

const SettingsFile::Place &PlaceOf(const SettingsFile &file) { return *file.place_; }

namespace platform {

namespace {

// The folder of PATH and its last component.
std::pair<std::string, std::string> Split(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {".", path};
    // "C:\x" is in "C:\", the root itself.
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

// PATH as an absolute NT name (\??\C:\..., \??\UNC\server\...), for an open
// that names no folder.
bool NtName(const std::string &path, std::wstring *name) {
    std::wstring full;
    if (!FullPathName(utf16::Wide<IoError>(path), &full)) return false;
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        *name = L"\\??\\" + full.substr(4);
    else if (full.compare(0, 2, L"\\\\") == 0)
        *name = L"\\??\\UNC\\" + full.substr(2);
    else
        *name = L"\\??\\" + full;
    return true;
}

// The folder at PATH as the caller names it, links and all, held from here
// on; empty with *error set when it cannot be opened.
std::shared_ptr<HeldFolder> HoldByPath(const std::string &path, DWORD *error, const Seams &seams) {
    std::wstring name;
    if (!NtName(path, &name)) {
        *error = GetLastError();
        return nullptr;
    }
    lumaset::win32::Handle handle;
    *error = OpenIn(nullptr, name, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE,
                    &handle, seams);
    if (*error != ERROR_SUCCESS) return nullptr;
    std::wstring final;
    if (!FolderFinalPath(handle.get(), &final)) {
        *error = GetLastError();
        return nullptr;
    }
    return std::make_shared<HeldFolder>(std::move(handle), std::move(final));
}

// The file of PLACE, opened to read it and its owner and access list
// (READ_CONTROL): as the caller, else with backup intent and the backup
// privilege on for that open alone, where the run holds it. A file whose
// security neither may read is still opened, to be shown, and marked not
// to be replaced: the new file would take this run's owner and the
// folder's inherited access list instead of its own.
DWORD OpenWithSecurity(SettingsFile::Place &place, ULONG share) {
    const HeldFolder &folder = *place.folder;
    const auto denied = [&](bool backup) {
        return place.seams.readControlDenied && place.seams.readControlDenied(place.name, backup);
    };
    place.securityUnknown = false;
    // In a profile's folder no link is followed; the caller's own path
    // follows what the caller made.
    DWORD error = denied(false) ? ERROR_ACCESS_DENIED
                                : folder.Open(place.name, GENERIC_READ | READ_CONTROL, share, FILE_OPEN,
                                              FILE_NON_DIRECTORY_FILE, place.path, place.seams, &place.file);
    if (error != ERROR_ACCESS_DENIED) return error;
    {
        Privilege backup(L"SeBackupPrivilege");
        if (backup.held())
            error = denied(true) ? ERROR_ACCESS_DENIED
                                 : folder.Open(place.name, GENERIC_READ | READ_CONTROL, share, FILE_OPEN,
                                               FILE_NON_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, place.path,
                                               place.seams, &place.file);
    }
    if (error != ERROR_ACCESS_DENIED) return error;
    place.securityUnknown = true;
    return folder.Open(place.name, GENERIC_READ, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE, place.path, place.seams,
                       &place.file);
}

// The file of PLACE, opened to be read and to lend the new file its owner,
// access list and attributes; left invalid when there is none.
void OpenFile(SettingsFile::Place &place) {
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // no delete: its name stays while held
    DWORD error = ERROR_SUCCESS;
    // A file held for a moment with no sharing (the run before this one,
    // which holds the file it has just put in place until it closes it) is
    // waited for as a rename waits.
    for (size_t attempt = 0;; ++attempt) {
        error = OpenWithSecurity(place, share);
        if (error != ERROR_SHARING_VIOLATION || attempt + 1 >= kTries || !Pause(place.seams, place.deadline, attempt))
            break;
    }
    if (error == ERROR_FILE_NOT_FOUND) return;
    if (error != ERROR_SUCCESS) FailOpen(place.path, "cannot open", error);
    // A device or a pipe opens too, and is no settings file.
    FILE_STANDARD_INFO standard;
    if (GetFileType(place.file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(place.file.get(), FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory)
        place.unreadable = place.path + ": cannot read: not a regular file";
    else if (static_cast<uint64_t>(standard.EndOfFile.QuadPart) > place.seams.maxLength)
        place.unreadable = place.path + ": cannot read: " + TooLarge();
    HandleFacts facts;
    if (FactsOf(place.seams, place.file.get(), &facts)) place.id = facts.id;
}

// NAME.temp.backup beside the file: only a swap cut off between its two
// renames leaves one (ReplaceFileW of an earlier version, a crash).
void FindBackup(SettingsFile::Place &place, lumaset::win32::Handle *backup, ACCESS_MASK access, ULONG share) {
    const HeldFolder &folder = *place.folder;
    const std::wstring name = place.name + L".temp.backup";
    const DWORD error =
        folder.Open(name, access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE, place.path, place.seams, backup);
    if (error == ERROR_FILE_NOT_FOUND) return;
    if (error != ERROR_SUCCESS) FailOpen(place.path + ".temp.backup", "cannot open", error);
}

std::unique_ptr<SettingsFile::Place> PlaceIn(std::shared_ptr<const HeldFolder> folder, const std::string &name,
                                             const std::string &path, SettingsFile::Access access, const Seams &seams) {
    auto place = std::make_unique<SettingsFile::Place>();
    place->path = path;
    place->name = utf16::Wide<IoError>(name);
    place->seams = seams;
    place->deadline = Deadline(seams.placeDeadlineMs);
    place->folder = std::move(folder);
    if (!place->folder) return place;
    if (access == SettingsFile::Access::kChange) {
        try {
            place->lock = std::make_unique<ReplacementLock>(*place);
        } catch (const AnotherRunIsChanging &) {
            throw;
        } catch (const IoError &failure) {
            // A folder the run may not write still lets it tell that the
            // file is as wanted; the failure is said if it is to change.
            place->lockFailure = failure.what();
        }
    }
    lumaset::win32::Handle backup;
    FindBackup(*place, &backup, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    OpenFile(*place);
    place->stranded = backup.valid() && !place->file.valid();
    place->backupBeside = backup.valid() && place->file.valid();
    return place;
}

std::unique_ptr<SettingsFile::Place> PlaceAt(const std::string &path, SettingsFile::Access access, const Seams &seams) {
    const auto [folderPath, name] = Split(path);
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<HeldFolder> folder = HoldByPath(folderPath, &error, seams);
    if (!folder && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) FailOpen(path, "cannot open", error);
    return PlaceIn(std::move(folder), name, path, access, seams);
}

}  // namespace

std::unique_ptr<SettingsFile> SettingsFileIn(std::shared_ptr<const HeldFolder> folder, const std::string &name,
                                             const std::string &path, SettingsFile::Access access, const Seams &seams) {
    return std::make_unique<SettingsFile>(PlaceIn(std::move(folder), name, path, access, seams));
}

std::unique_ptr<SettingsFile> SettingsFileAt(const std::string &path, SettingsFile::Access access, const Seams &seams) {
    return std::make_unique<SettingsFile>(PlaceAt(path, access, seams));
}

HANDLE OpenedHandle(const SettingsFile &file) {
    const SettingsFile::Place &place = PlaceOf(file);
    return place.file.valid() ? place.file.get() : nullptr;
}

}  // namespace platform

SettingsFile::SettingsFile(const std::string &path, Access access) : place_(platform::PlaceAt(path, access, {})) {}

SettingsFile::SettingsFile(std::unique_ptr<Place> place) : place_(std::move(place)) {}

SettingsFile::~SettingsFile() = default;

const std::string &SettingsFile::Path() const { return place_->path; }

bool SettingsFile::Missing() const { return !place_->file.valid(); }

bool SettingsFile::Stranded() const { return place_->stranded; }

std::string SettingsFile::BackupNote() const {
    const std::string backup = place_->path + ".temp.backup";
    if (place_->stranded)
        return place_->path + ": missing, and " + backup +
               " holds the original that an earlier run cut off in its swap left: apply puts it back";
    if (place_->backupBeside) return backup + ": left as it is: an earlier run's copy of the settings, beside the file";
    return "";
}

std::string SettingsFile::PutBack() {
    Place &place = *place_;
    if (!place.stranded) return "";
    const std::string backupPath = place.path + ".temp.backup";
    // Held with no sharing, the backup has no other opener whose oplock the
    // rename could wait for; the name it takes is free.
    lumaset::win32::Handle backup;
    platform::FindBackup(place, &backup, DELETE | FILE_READ_ATTRIBUTES, 0);
    if (!backup.valid()) platform::Fail(place.path, "cannot open", ERROR_FILE_NOT_FOUND);
    const DWORD error =
        platform::RenameIn(backup.get(), place.folder->handle(), place.name, false, place.seams, place.deadline);
    if (error == platform::kLeftBehind) platform::NoteLeftBehind(place.path);
    if (error != ERROR_SUCCESS)
        platform::FailOpen(place.path, ("the file is missing, and cannot be put back from " + backupPath).c_str(),
                           error);
    backup.reset();
    place.stranded = false;
    platform::OpenFile(place);
    return place.path + ": put back from " + backupPath + ", where an earlier run cut off in its swap had left it";
}

std::string SettingsFile::Read() {
    Place &place = *place_;
    if (!place.file.valid()) throw IoError(place.path + ": cannot open: No such file or directory");
    if (!place.unreadable.empty()) throw IoError(place.unreadable);
    const HANDLE file = place.file.get();
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) platform::Fail(place.path, "cannot read", GetLastError());
    std::string bytes;
    std::string block(kIoBlockSize, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, &block[0], static_cast<DWORD>(block.size()), &got, nullptr))
            platform::Fail(place.path, "cannot read", GetLastError());
        if (got == 0) return bytes;
        if (bytes.size() + got > place.seams.maxLength) throw IoError(place.path + ": cannot read: " + TooLarge());
        bytes.append(block, 0, got);
    }
}

void SettingsFile::Replace(const std::string &bytes) {
    if (place_->securityUnknown)
        throw IoError(place_->path + ": refused: cannot read its owner and access list, which the new file would lose");
    if (!place_->lockFailure.empty()) throw IoError(place_->lockFailure);
    std::unique_ptr<platform::ReplacementLock> replacement = std::move(place_->lock);
    if (!replacement) replacement = std::make_unique<platform::ReplacementLock>(*place_);
    replacement->Write(bytes.data(), bytes.size());
    replacement->Commit();
}

}  // namespace lumaset
