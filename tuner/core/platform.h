// What differs between Windows and the native build: how bytes decode into
// characters for classification, the line separator, how a path opens, and
// the atomic replacement of a file. One implementation file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumaset::platform {

// One character decoded in the platform's default encoding (the ANSI code
// page on Windows, UTF-8 natively), used only to classify it. An undecodable
// byte is one character of its own with a code above 255.
struct DecodedChar {
    uint32_t code;
    size_t length;  // bytes, at least 1
};

constexpr size_t kMaxCharLength = 4;
constexpr uint32_t kUndecodable = 0xFFFD;

// Decodes the character at bytes[0]; available >= 1. The caller passes at
// least kMaxCharLength bytes unless the input ends sooner.
DecodedChar DecodeChar(const unsigned char *bytes, size_t available);

// "\r\n" on Windows, "\n" natively.
const std::string &LineSeparator();

#ifdef _WIN32
// What a handle's file is, as far as the checks of a profile's files need.
struct HandleFacts {
    unsigned long attributes = 0;  // FILE_ATTRIBUTE_* bits
    unsigned long links = 0;       // the names the file has
};

// Where a test stands in for the system during a replacement on Windows.
// Each empty member means the system's own call.
struct Seams {
    // The rename of the open FILE to NAME in the open FOLDER, replacing what
    // is there (NtSetInformationFile): 0 or a Windows error code.
    std::function<unsigned long(void *file, void *folder, const std::wstring &name)> rename;
    // SetKernelObjectSecurity of the new file: the original's owner and access list.
    std::function<bool(void *file, unsigned long what, void *descriptor)> setSecurity;
    // What the file open as HANDLE is, where a link would show (a reparse
    // attribute) and a second name (a hard link).
    std::function<bool(void *handle, HandleFacts *facts)> fileInformation;
    // The pause between two tries, in milliseconds.
    std::function<void(unsigned long)> pause;
};

}  // namespace lumaset::platform
namespace lumaset::win32 {
class Handle;
}
namespace lumaset::platform {
class HeldFolder;  // a folder held open, so that it cannot be renamed or removed meanwhile

// The system's rename that Seams::rename stands in for, for a test that
// wraps it: FILE (a handle) becomes NAME in FOLDER (a handle), replacing it.
unsigned long RenameInFolder(void *file, void *folder, const std::wstring &name);
// The system's answer that Seams::fileInformation stands in for.
bool FactsOf(void *handle, HandleFacts *facts);
#endif

// A new file written beside a target and then put in its place in one step.
// The constructor creates the temporary file; Commit flushes it to disk and
// puts it in the target's place. Until Commit has succeeded the destructor
// removes the temporary file, so the target never changes on failure. Every
// failure throws IoError naming the file and the cause.
//
// The new file keeps what the target was. A read-only target (the Windows
// attribute; natively a mode without any write bit) is refused before
// anything is created, with an error that says it is read-only.
//
// Windows: the temporary file is tempPath itself, a lock: created only as
// new and held with no sharing until it has taken the target's place, by a
// rename through its own handle, so that no second run can open, empty or
// swap it meanwhile. A second run that finds it held waits about two
// seconds, then fails with "another run is changing TARGET"; a leftover that
// no run holds (a run that died) is removed, attributes cleared first. The
// new file takes the target's owner, access list, attributes and creation
// time by hand before the rename. A target held for a moment (an indexer,
// antivirus) is waited for as long.
// Natively: each object creates a file of its own, named by tempPath's last
// component and a unique suffix, exclusively and with mode 0600 until it
// takes the target's owner, group and mode (when the run may not set them,
// the constructor fails and the target stays); it never removes a file it
// did not create. When targetPath is a symbolic link, the file it points to
// is replaced and the temporary file goes beside that file; the link stays.
class ReplacementFile {
public:
    ReplacementFile(const std::string &targetPath, const std::string &tempPath);
#ifdef _WIN32
    ReplacementFile(const std::string &targetPath, const std::string &tempPath, const Seams &seams);
    // In FOLDER, held already (a profile's, checked by ProfileFile: nothing
    // in it is followed through a link, and each handle is checked to be
    // where it should); the paths name the files in messages.
    ReplacementFile(std::shared_ptr<const HeldFolder> folder, const std::string &targetPath,
                    const std::string &tempPath, const Seams &seams);
#endif
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    void Write(const char *data, size_t length);
    void Commit();

private:
    struct Open;  // the platform's owner of the open temporary file

    std::string target_;
    std::string temp_;
    std::unique_ptr<Open> open_;  // empty once closed
    bool committed_ = false;
};

#ifdef _WIN32
// A settings file below a profile folder, for a run over every profile by
// the system account: each folder from PROFILE down is opened relative to
// the one above, never through a link (junction, symbolic link, mount
// point), held without delete sharing while the object lives, and checked
// to be where its path says (its final path). The file itself must be a
// regular file with one name. A profile that breaks any of this is refused
// with "FILE: refused: ..." (IoError); PROFILE itself, which the system
// names, may sit behind a link an administrator made.
class ProfileFile {
public:
    ProfileFile(const std::string &profile, const std::vector<std::string> &below, const std::string &name,
                const Seams &seams = {});
    ~ProfileFile();
    ProfileFile(const ProfileFile &) = delete;
    ProfileFile &operator=(const ProfileFile &) = delete;

    // Whether a folder on the way or the file does not exist.
    bool Missing() const { return missing_; }
    // The path as printed: PROFILE\BELOW...\NAME.
    const std::string &Path() const { return path_; }
    // A line for standard error when the file was found missing and an
    // earlier run's original was put back from NAME.temp.backup, or a backup
    // was found and left as it is; else empty.
    const std::string &Recovered() const { return recovered_; }
    // The whole file, read through its checked handle (at most kMaxSettingsLength bytes).
    std::string Read();
    // Replaces the file with BYTES through NAME.temp in the held folder.
    void Replace(const std::string &bytes);

private:
    std::string path_, recovered_;
    std::shared_ptr<const HeldFolder> folder_;
    std::unique_ptr<win32::Handle> file_;  // the file, checked, open since the walk
    Seams seams_;
    bool missing_ = false;
};

// Turns on the process mitigation that refuses junctions and other
// redirections made by standard users (Windows 10 2004 and later), where the
// system has it. Looked up at run time; CALL stands in for
// SetProcessMitigationPolicy in a test. False where it is not to be had.
bool RefuseRedirectionsOfStandardUsers(const std::function<bool(int policy, void *buffer, size_t length)> &call = {});
#endif

// For the tuner and a FILE named by the caller, before anything else: when
// PATH is missing and PATH.temp.backup exists (on Windows, a swap by an
// earlier version cut off between its two renames), the backup is put back
// and a line saying so is returned; when both exist, the backup stays and
// the line says so; else empty. Natively a replacement is one rename and
// leaves no backup: always empty.
std::string RecoverStrandedOriginal(const std::string &path);

}  // namespace lumaset::platform
