// Every profile's deployment.properties on the machine, for runs as the
// system account or root: Windows from the ProfileList in HKLM (its 64-bit
// view, also from the 32-bit tool), natively from the password database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"

namespace lumaset::cli {

struct Profile {
    std::string file;    // the profile's deployment.properties, as printed
    std::string folder;  // the profile folder itself: the home (natively), the expanded ProfileImagePath (Windows)
    // Windows: the folders from FOLDER down to the file's, as the runtime
    // names them (AppData, LocalLow, Sun, Java, Deployment).
    std::vector<std::string> below;
    // Natively: the passwd entry's ids (uid_t and gid_t are 32 bits) and name.
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string account;
};

struct AllUsersFiles {
    std::vector<Profile> profiles;      // sorted by file (its bytes), each file once
    std::vector<std::string> problems;  // profiles whose folder could not be read, one message each
    std::string unfinished;             // why the list stopped early (PROFILES holds what it got), or empty
};

// Throws IoError when the list of profiles itself cannot be read. Natively
// only an account whose home folder exists and is its own (owned by its
// uid) has a profile: service accounts have none (/nonexistent) or one of
// root's (/, /bin); and a password database that fails midway gives what it
// listed, with UNFINISHED.
AllUsersFiles ListAllUsersFiles();

// The settings file at PATH, named on the command line or the user's own,
// opened for ACCESS. On Windows a run by an administrator or the system
// account on a file inside a profile folder that the profile list names goes
// through the same walk as --all-users, from that profile folder; elsewhere,
// and natively, the path is followed as the caller gave it.
std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access);

}  // namespace lumaset::cli
