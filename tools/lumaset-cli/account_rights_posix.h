// Root's effective ids and supplementary groups exchanged for an account's
// while the object lives, for a privileged run natively (path_walk_posix.h).
#pragma once

#include <sys/types.h>

#include <vector>

#include "profiles.h"

namespace lumaset::cli {

// Only the effective ids change: the real and saved uid stay 0, which lets
// us switch back, and keeps the account from signalling or tracing the
// process meanwhile. The groups change too, or a file of group root that its
// group may write would stay writable. The switch is checked (getresuid,
// getresgid) before the constructor returns: when it fails or does not take,
// it throws IoError "account NAME: cannot act with its rights: ..." with
// root's rights as they were. When root's uid or gid cannot be taken back,
// the process ends (abort): it must not go on as the wrong user.
class AccountRights {
public:
    explicit AccountRights(const Profile &profile);
    ~AccountRights();
    AccountRights(const AccountRights &) = delete;
    AccountRights &operator=(const AccountRights &) = delete;

private:
    void Restore();

    gid_t gid_;
    std::vector<gid_t> groups_;
    bool groupsSet_ = false, gidSet_ = false, uidSet_ = false;
};

}  // namespace lumaset::cli
