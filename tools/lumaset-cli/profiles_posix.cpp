// The password database's home folders, each with the file where the Java
// runtime keeps it on Linux (each done with its account's rights:
// path_walk.h).
#include "profiles.h"

#include "ByteStreams.h"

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

}  // namespace lumaset::cli
