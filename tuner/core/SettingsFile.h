// The settings file as every command and every entry point reaches it: the
// tuner, lumaset-cli on a FILE or on the user's own file, and its runs over
// every profile. Opened once, read once through what was opened, and replaced
// through the folder held since. One implementation file per platform; on
// Windows a profile's file is placed by the tool's walk (settings_file_win32.h).
#pragma once

#include <memory>
#include <string>

namespace lumaset {

class SettingsFile {
public:
    // What the run means to do with the file. A run that may change it takes
    // the lock first (platform::ReplacementLock) and only then opens the
    // file, so that a run waiting for the lock holds no file that would keep
    // the holder's swap from replacing it.
    enum class Access { kLook, kChange };

    struct Place;  // where the file is, held open: one definition per platform

    // PATH as its user names it: links are followed as the user chose. A file
    // that exists and cannot be opened, or is no regular file, or is larger
    // than kMaxSettingsLength throws IoError "PATH: cannot open: ..." or
    // "PATH: cannot read: ...".
    explicit SettingsFile(const std::string &path, Access access = Access::kLook);
    explicit SettingsFile(std::unique_ptr<Place> place);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    // The path as lines name it.
    const std::string &Path() const;
    // No file there (or no folder on the way to it).
    bool Missing() const;
    // No file, and an earlier run's original beside its name as
    // PATH.temp.backup (a Windows swap cut off between its two renames).
    bool Stranded() const;
    // A line for standard error about such a backup: stranded, or lying
    // beside the file; else empty. Reporting it changes nothing.
    std::string BackupNote() const;
    // Puts a stranded original back and opens it, for a run that changes
    // the file; the line saying so.
    std::string PutBack();
    // The whole file, read once through what was opened. Missing fails as
    // "PATH: cannot open: No such file or directory".
    std::string Read();
    // Replaces the file with BYTES in one step (platform::ReplacementLock).
    void Replace(const std::string &bytes);

private:
    // The platform's own units reach the place through it.
    friend const Place &PlaceOf(const SettingsFile &file);

    std::unique_ptr<Place> place_;
};

}  // namespace lumaset
