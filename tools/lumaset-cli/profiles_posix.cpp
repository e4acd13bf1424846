// The password database's home folders, each with the file where the Java
// runtime keeps it on Linux.
#include "profiles.h"

#include <algorithm>
#include <pwd.h>

namespace lumaset::cli {

AllUsersFiles ListAllUsersFiles() {
    AllUsersFiles all;
    // getpwent goes through NSS, so that every configured source counts
    // (files, LDAP, ...); an account without a home folder has no file.
    ::setpwent();
    while (const passwd *entry = ::getpwent()) {
        if (!entry->pw_dir || entry->pw_dir[0] != '/') continue;
        std::string home = entry->pw_dir;
        if (home.back() != '/') home += '/';
        all.files.push_back(home + ".java/deployment/deployment.properties");
    }
    ::endpwent();
    std::sort(all.files.begin(), all.files.end());
    all.files.erase(std::unique(all.files.begin(), all.files.end()), all.files.end());
    return all;
}

}  // namespace lumaset::cli
