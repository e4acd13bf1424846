// The one walk of a privileged run to its settings file, by handle: names
// are taken one at a time from a folder already held, each opened relative
// to the one before without following a link; a link is read through its
// own handle and followed by hand where the policy allows; the file at the
// end is opened relative to the last folder held, never again by path.
// Natively: path_walk_posix.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SettingsFile.h"
#include "profiles.h"

struct stat;

namespace lumaset::cli {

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

}  // namespace lumaset::cli
