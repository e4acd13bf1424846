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
            if (::setgroups(theirs.size(), theirs.data()) != 0 || ::setegid(profile.gid) != 0 ||
                ::seteuid(profile.uid) != 0) {
                error = errno;
                Restore();  // what was switched so far
            }
        }
        if (error != 0)
            throw IoError("account " + profile.account + ": cannot act with its rights: " + std::strerror(error));
    }
    ~AccountRights() { Restore(); }
    AccountRights(const AccountRights &) = delete;
    AccountRights &operator=(const AccountRights &) = delete;

private:
    void Restore() {
        if (::seteuid(0) == 0 && ::setegid(gid_) == 0 && ::setgroups(groups_.size(), groups_.data()) == 0) return;
        std::fprintf(stderr, "lumaset-cli: cannot take back root's rights: %s\n", std::strerror(errno));
        std::abort();
    }

    gid_t gid_;
    std::vector<gid_t> groups_;
};

}  // namespace

AllUsersFiles ListAllUsersFiles() {
    AllUsersFiles all;
    // getpwent goes through NSS, so that every configured source counts
    // (files, LDAP, ...); an account without a home folder has no file.
    ::setpwent();
    while (const passwd *entry = ::getpwent()) {
        if (!entry->pw_dir || entry->pw_dir[0] != '/') continue;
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
