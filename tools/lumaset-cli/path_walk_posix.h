// The one walk of a privileged run to its settings file natively, by
// descriptor: names are taken one at a time from a folder already held,
// each opened relative to the one before without following a link; a link
// is read through its own handle and followed by hand where the policy
// allows; the file at the end is opened relative to the last folder held,
// never again by path. A run as root goes with the rights of the account
// whose way it is. On Windows: path_walk_win32.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SettingsFile.h"
#include "profiles.h"

struct stat;
struct statfs;

namespace lumaset::cli {

class AccountRights;

// How far a walk trusts what it meets: a few flags and one predicate.
struct WalkPolicy {
    // Where the rights of an account other than the run's begin.
    enum class Confinement {
        kFromStart,     // the given account's, from the first name (a profile of --all-users)
        kAtFirstOwner,  // the first owner other than root's, from its name on (a FILE); a second is refused
    };
    Confinement confinement = Confinement::kAtFirstOwner;
    // Links are followed by hand (each counted, at most 40), else refused.
    bool followLinks = true;
    // File systems whose owners a user may control (FUSE) and /proc's links
    // are refused on the way.
    bool refuseUserFileSystems = true;
    // Why others than root may add, remove or rename names in a folder of
    // root's ("(mode 0775, group users)", "(its access list)"), or empty.
    // Such a folder on the way is refused unless it is sticky, and a missing
    // name in it always. None: no folder is judged.
    std::function<std::string(int fd, const struct stat &folder)> othersMayWrite;
};

// The policy of a run as root on a FILE, and on one profile of --all-users.
WalkPolicy FilePolicy();
WalkPolicy ProfilePolicy();

// Mode bits (its group's, unless that is root, or everyone's) or, on an
// access list, write after its mask for a named user or group other than
// root: the predicate of FilePolicy.
std::string OthersMayWriteFolder(int fd, const struct stat &folder);

// What tests put in the walk's way: OPENED runs after each name's handle is
// opened (the name as the walk took it, the descriptor); STATFS stands in
// for fstatfs.
struct WalkSeams {
    std::function<void(const std::string &name, int fd)> opened;
    std::function<int(int fd, struct statfs *info)> statfs;
};

// The file reached, and the rights it was reached with: the run keeps them
// until it is done with the file (FILE goes first).
struct Reached {
    std::unique_ptr<AccountRights> rights;
    std::unique_ptr<SettingsFile> file;
    Reached();
    Reached(Reached &&) noexcept;
    ~Reached();
};

// Walks to PATH under POLICY from `/` (or the current folder, for a relative
// PATH) and places the file for ACCESS. ACCOUNT: the profile whose rights a
// kFromStart walk has. Throws IoError "PATH: refused: ..." when the policy
// refuses what it met, "PATH: cannot open: ..." when a name could not be
// opened with the rights of the walk, or "PATH: cannot check the way to it:
// ..."; a missing name gives a file that is Missing().
Reached Walk(const std::string &path, const WalkPolicy &policy, const Profile *account, SettingsFile::Access access,
             const WalkSeams &seams = {});

// A FILE (ACCOUNT null) or ACCOUNT's profile for a command: in a run as root
// through Walk, with FilePolicy or ProfilePolicy; otherwise opened as the
// user gave it (their links followed as they chose).
Reached Reach(const std::string &path, const Profile *account, SettingsFile::Access access);
}  // namespace lumaset::cli
