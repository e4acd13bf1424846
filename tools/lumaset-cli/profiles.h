// Every profile's deployment.properties on the machine, for runs as the
// system account or root: Windows from the ProfileList in HKLM (its 64-bit
// view, also from the 32-bit tool), natively from the password database.
// And how a command reaches a settings file: one implementation file per
// platform (profiles_win32.cpp, profiles_posix.cpp).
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

// The file the tuner edits for the running user; false when its folder
// cannot be found.
bool DefaultFile(std::string *path);

// The paragraphs of the help text that tell how --all-users finds the
// profiles, and how a FILE is reached (empty where it needs no words).
extern const char kAllUsersHelp[];
extern const char kNamedFileHelp[];

// The settings file at PATH, named on the command line or the user's own,
// opened for ACCESS. On Windows a run by an administrator or the system
// account walks PATH by handle from the root of its volume
// (path_walk_win32.h), confined as --all-users is from any folder on the way
// that is a listed profile's, however PATH spells it; otherwise, and
// natively (where a run as root goes through Reach, path_walk_posix.h), the path
// is followed as the caller gave it.
std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access);

// What a command does with a settings file once it is reached: its status.
using FileCommand = std::function<int(SettingsFile &file)>;

// COMMAND on the FILE at PATH, or on PROFILE's file, reached for ACCESS as
// a privileged run on this system must reach it (Windows: the profile walk,
// profile_walk_win32.h; natively, as root: the walk by descriptor with the
// rights of the account whose way it is, path_walk_posix.h), and held as
// long as COMMAND runs.
int OnReachedFile(const std::string &path, SettingsFile::Access access, const FileCommand &command);
int OnReachedFile(const Profile &profile, SettingsFile::Access access, const FileCommand &command);

// Before a run over every profile: where the system has it, a redirection
// that a standard user made is not followed at all (Windows), on top of the
// checks of each profile's walk.
void RefuseRedirectionsOfUsers();

}  // namespace lumaset::cli
