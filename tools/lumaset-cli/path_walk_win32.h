// Windows: the one walk of a privileged run, by handle, for every path it
// is given (--all-users and an administrator's FILE alike). It starts at the
// root of the path's volume and takes the names one at a time, each opened
// relative to the folder held before it without following a link. Whether
// and where a link is followed, and from where on the walk is confined (the
// rules of a profile's folders: no link at all, each entry where its path
// says, no second name), is the policy's; the file at the end is opened
// relative to the last folder held. What a path is decides, not how it is
// spelt: a profile folder is known by its identity, whatever the way to it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"
#include "settings_file_win32.h"
#include "win32_files.h"

namespace lumaset::cli {

// What the start of a path names.
struct PathPrefix {
    enum class Kind {
        kVolume,  // a local volume: a drive letter or \\?\Volume{...}\ (a drive letter may stand for a folder)
        kRemote,  // \\server\share, \\?\UNC\...: its owners are the server's
        kDevice,  // \\.\pipe\..., NUL, \\?\GLOBALROOT\...: no file on a disk
        kDots,    // a \\?\ path with . or .. among its names, which no walk takes
    };
    Kind kind = Kind::kDevice;
    std::wstring root;                // kVolume: its root as an NT name, \??\C:\ or \??\Volume{...}\.
    std::vector<std::wstring> names;  // the names below the root, in order
};

// PATH's volume and names. A path that is not \\?\ is first made absolute
// as the system does (GetFullPathNameW: C: relative, dots, forward slashes).
PathPrefix ParsePath(const std::wstring &path);

// What a file is, whatever its names: FILE_ID_INFO where the system has it,
// else the volume serial number and the file's index.
struct FileIdentity {
    unsigned long long volume = 0;
    unsigned char id[16] = {};
    bool operator==(const FileIdentity &other) const;
};
bool IdentityOf(HANDLE handle, FileIdentity *identity);

// What a walk on Windows trusts: where confinement starts, which links are
// followed, which folders others may write. (The native walk's WalkPolicy,
// path_walk_posix.h, judges descriptors and accounts instead.)
struct HandleWalkPolicy {
    // Held folders that confine the walk from themselves down: the profile
    // folders, and the folders of each down to its deployment folder.
    std::vector<FileIdentity> confining;
    // The index, among the path's names, of the first entry that is checked
    // as a profile's (the profile folder itself for --all-users); none by default.
    size_t confinedFrom = static_cast<size_t>(-1);
    // Outside confinement, whether a link whose owner is the SID OWNER is
    // followed; empty: none is.
    std::function<bool(const std::string &owner)> mayFollow;
    // Outside confinement, whether others may add or remove entries in the
    // held FOLDER, where the file at the end must then have one name (a hard
    // link there may be anyone's to any file); empty: no folder counts.
    std::function<bool(HANDLE folder)> othersMayWrite;
};

// The most links one walk follows.
constexpr int kMaxLinks = 32;

// The settings file at PATH, reached by the walk; SHOWN names it in lines
// ("SHOWN: refused: ..." as IoError). A folder on the way that is missing
// makes a missing file.
std::unique_ptr<SettingsFile> WalkToFileAt(const std::string &path, const std::string &shown,
                                           const HandleWalkPolicy &policy, SettingsFile::Access access,
                                           const platform::Seams &seams = {});

// The identities that confine a walk for the profile folder PROFILE: its own
// and those of the folders BELOW it, down to the first that is missing or a
// link. Empty when the profile folder cannot be reached.
std::vector<FileIdentity> ProfileIdentities(const std::string &profile, const std::vector<std::string> &below,
                                            const HandleWalkPolicy &policy, const platform::Seams &seams = {});

// Whose links a privileged run follows outside a profile: Administrators,
// the system account, TrustedInstaller, and the run's own account (no group
// is looked up: that may wait on a domain controller).
bool TrustedOwner(const std::string &sid);

// Whether the access list of FOLDER (open with READ_CONTROL) lets an account
// that TrustedOwner does not name add or remove entries in it; true when it
// cannot be read, or there is none.
bool OthersMayWrite(HANDLE folder);

// The policy of a privileged run: links of trusted owners followed, the
// folders others may write by their access lists.
HandleWalkPolicy PrivilegedPolicy();

}  // namespace lumaset::cli
