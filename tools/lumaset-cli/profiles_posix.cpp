// The password database's home folders, each with the file where the Java
// runtime keeps it on Linux, and each done with its account's rights.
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

namespace {

// The account's groups as the group database lists them, its own GID first.
std::vector<gid_t> GroupsOf(const Profile &profile) {
    std::vector<gid_t> groups(32);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(profile.account.c_str(), profile.gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            return groups;
        }
        // COUNT says how many there are; a system that does not say gets twice the room.
        groups.resize(count > static_cast<int>(groups.size()) ? static_cast<size_t>(count) : groups.size() * 2);
    }
}

// Root's effective ids and supplementary groups exchanged for an account's
// while the object lives. Only the effective ids change: the real and saved
// uid stay 0, which lets us switch back, and keeps the account from
// signalling or tracing the process meanwhile. The groups change too, or a
// file of group root that its group may write would stay writable.
class AccountRights {
public:
    explicit AccountRights(const Profile &profile) : gid_(::getegid()) {
        const int count = ::getgroups(0, nullptr);
        groups_.resize(static_cast<size_t>(std::max(count, 0)));
        int error = (count < 0 || ::getgroups(count, groups_.data()) < 0) ? errno : 0;
        if (error == 0) {
            const std::vector<gid_t> theirs = GroupsOf(profile);
            if (::setgroups(theirs.size(), theirs.data()) != 0) error = errno;
            groupsSet_ = error == 0;
            if (error == 0 && ::setegid(profile.gid) != 0) error = errno;
            gidSet_ = groupsSet_ && error == 0;
            if (error == 0 && ::seteuid(profile.uid) != 0) error = errno;
            uidSet_ = gidSet_ && error == 0;
        }
        const std::string why = error != 0 ? std::strerror(error) : Untaken(profile);
        if (!why.empty()) {
            Restore();  // what was switched so far
            throw IoError("account " + profile.account + ": cannot act with its rights: " + why);
        }
    }
    ~AccountRights() { Restore(); }
    AccountRights(const AccountRights &) = delete;
    AccountRights &operator=(const AccountRights &) = delete;

private:
    // Empty when the effective ids are the account's, as the system reports
    // them, before anything is touched with them.
    static std::string Untaken(const Profile &profile) {
        uid_t ruid, euid, suid;
        gid_t rgid, egid, sgid;
        if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) return std::strerror(errno);
        if (euid == profile.uid && egid == profile.gid) return "";
        return "the switch did not take (effective uid " + std::to_string(euid) + ", gid " + std::to_string(egid) + ")";
    }

    // Undoes what the switch did, and only that. Root's uid comes first: the
    // rest needs it.
    void Restore() {
        if (uidSet_ && ::seteuid(0) != 0) Abandon("cannot take back root's uid");
        uidSet_ = false;
        if (gidSet_ && ::setegid(gid_) != 0) Abandon("cannot take back root's gid");
        gidSet_ = false;
        // Root's own uid needs no group for any file; the next switch sets
        // the groups anew. So a failure here is said, and the run goes on.
        if (groupsSet_ && ::setgroups(groups_.size(), groups_.data()) != 0)
            std::fprintf(stderr, "lumaset-cli: cannot take back root's groups: %s\n", std::strerror(errno));
        groupsSet_ = false;
    }

    [[noreturn]] static void Abandon(const char *what) {
        std::fprintf(stderr, "lumaset-cli: %s: %s\n", what, std::strerror(errno));
        std::abort();
    }

    gid_t gid_;
    std::vector<gid_t> groups_;
    bool groupsSet_ = false, gidSet_ = false, uidSet_ = false;
};

}  // namespace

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

void AsProfileOwner(const Profile &profile, const std::function<void()> &work) {
    if (::geteuid() != 0) {
        work();
        return;
    }
    const AccountRights rights(profile);
    work();
}

std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access) {
    return std::make_unique<SettingsFile>(path, access);
}

}  // namespace lumaset::cli
