// Every profile's deployment.properties on the machine, for runs as the
// system account or root: Windows from the ProfileList in HKLM (its 64-bit
// view, also from the 32-bit tool), natively from the password database.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace lumaset::cli {

struct Profile {
    std::string file;    // the profile's deployment.properties, as printed
    std::string folder;  // the profile folder itself: the home (natively), the expanded ProfileImagePath (Windows)
#ifdef _WIN32
    // The folders from FOLDER down to the file's, as the runtime names them
    // (AppData, LocalLow, Sun, Java, Deployment).
    std::vector<std::string> below;
#else
    uid_t uid = 0;  // the passwd entry's
    gid_t gid = 0;
    std::string account;
#endif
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
// account walks PATH by handle from the root of its volume
// (path_walk_win32.h), confined as --all-users is from any folder on the way
// that is a listed profile's, however PATH spells it; otherwise, and
// natively (where a run as root goes through Reach, path_walk.h), the path
// is followed as the caller gave it.
std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access);

#ifdef _WIN32
// PROFILE's settings file, reached by the walk (profile_walk_win32.h).
std::unique_ptr<SettingsFile> OpenProfileFile(const Profile &profile, SettingsFile::Access access);
#endif

}  // namespace lumaset::cli
