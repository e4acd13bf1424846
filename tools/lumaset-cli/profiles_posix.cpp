// The password database's home folders, each with the file where the Java
// runtime keeps it on Linux (each done with its account's rights:
// path_walk_posix.h).
#include "profiles.h"

#include "ByteStreams.h"
#include "path_walk_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaset::cli {

static_assert(sizeof(uid_t) == sizeof(Profile::uid) && sizeof(gid_t) == sizeof(Profile::gid),
              "a profile holds the ids whole");

AllUsersFiles ListAllUsersFiles() {
    AllUsersFiles all;
    // getpwent goes through NSS, so that every configured source counts
    // (files, LDAP, ...). An account has a profile only when its home folder
    // exists and is its own: a service account's is missing (/nonexistent)
    // or root's (/, /bin, /dev), and root's own /root is root's.
    ::setpwent();
    for (;;) {
        errno = 0;
        const passwd *entry = ::getpwent();
        if (!entry) {
            // The end: glibc's own sources leave errno 0, others say ENOENT.
            if (errno != 0 && errno != ENOENT)
                all.unfinished = std::string("cannot list the accounts: ") + std::strerror(errno);
            break;
        }
        if (!entry->pw_dir || entry->pw_dir[0] != '/') continue;
        struct stat home;
        if (::stat(entry->pw_dir, &home) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                all.problems.push_back("account " + std::string(entry->pw_name ? entry->pw_name : "") +
                                       ": cannot check its home folder " + entry->pw_dir + ": " + std::strerror(errno));
            continue;
        }
        if (home.st_uid != entry->pw_uid) continue;
        Profile profile;
        profile.folder = entry->pw_dir;
        profile.file =
            profile.folder + (profile.folder.back() == '/' ? "" : "/") + ".java/deployment/deployment.properties";
        profile.uid = entry->pw_uid;
        profile.gid = entry->pw_gid;
        profile.account = entry->pw_name ? entry->pw_name : "";
        all.profiles.push_back(std::move(profile));
    }
    ::endpwent();
    // Accounts that share a home: the first in the database does its file.
    const auto byFile = [](const Profile &a, const Profile &b) { return a.file < b.file; };
    std::stable_sort(all.profiles.begin(), all.profiles.end(), byFile);
    all.profiles.erase(std::unique(all.profiles.begin(), all.profiles.end(),
                                   [](const Profile &a, const Profile &b) { return a.file == b.file; }),
                       all.profiles.end());
    return all;
}

std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access) {
    return std::make_unique<SettingsFile>(path, access);
}

const char kAllUsersHelp[] =
    "--all-users  works on every profile's file instead: the home folder of each\n"
    "       account in the password database, where it exists and is the\n"
    "       account's own, with .java/deployment/deployment.properties. As root,\n"
    "       each with only its account's rights (its uid, gid and groups).\n";

const char kNamedFileHelp[] =
    "       When FILE is a symbolic link, the file it points to is rewritten and\n"
    "       the link stays. As root, show and apply act on FILE with the rights\n"
    "       of the account other than root that owns a folder, link or file on\n"
    "       its way (with none, as root); FILE is refused when two accounts do,\n"
    "       when an owner has no account, or when others may write a folder of\n"
    "       root's on the way.\n";

bool DefaultFile(std::string *path) {
    // Where the Java runtime keeps it on Linux.
    const char *home = std::getenv("HOME");
    if (!home || !*home) return false;
    *path = std::string(home) + "/.java/deployment/deployment.properties";
    return true;
}

// A link or a file the account could not follow, read or replace fails for
// us too, with the system's own error; the rights are kept until COMMAND is
// done with the file.
int OnReachedFile(const std::string &path, SettingsFile::Access access, const FileCommand &command) {
    const Reached reached = Reach(path, nullptr, access);
    return command(*reached.file);
}

int OnReachedFile(const Profile &profile, SettingsFile::Access access, const FileCommand &command) {
    const Reached reached = Reach(profile.file, &profile, access);
    return command(*reached.file);
}

void RefuseRedirectionsOfUsers() {}

}  // namespace lumaset::cli
