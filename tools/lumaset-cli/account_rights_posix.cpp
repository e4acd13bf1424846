// An account's rights for a run as root: its uid, gid and groups as the
// effective ones, root's own again afterwards.
#include "account_rights_posix.h"

#include "ByteStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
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

// Empty when the effective ids are the account's, as the system reports
// them, before anything is touched with them.
std::string Untaken(const Profile &profile) {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) return std::strerror(errno);
    if (euid == profile.uid && egid == profile.gid) return "";
    return "the switch did not take (effective uid " + std::to_string(euid) + ", gid " + std::to_string(egid) + ")";
}

[[noreturn]] void Abandon(const char *what) {
    std::fprintf(stderr, "lumaset-cli: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

}  // namespace

AccountRights::AccountRights(const Profile &profile) : gid_(::getegid()) {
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

AccountRights::~AccountRights() { Restore(); }

// Undoes what the switch did, and only that. Root's uid comes first: the
// rest needs it.
void AccountRights::Restore() {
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

}  // namespace lumaset::cli
