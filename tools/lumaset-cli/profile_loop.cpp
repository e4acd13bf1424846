// The loop of a run over every profile; its last line per platform
// (profile_loop_win32.cpp, profile_loop_posix.cpp).
#include "profile_loop.h"

#include <exception>

namespace lumaset::cli {

std::vector<int> EachProfile(const std::vector<Profile> &profiles, const std::function<int(const Profile &)> &one,
                             const std::function<int(const std::string &)> &fail) {
    std::vector<int> statuses;
    for (const Profile &profile : profiles) {
        int status = 0;
        try {
            status = one(profile);
        } catch (const std::exception &failure) {
            status = fail(failure.what());
        }
        statuses.push_back(status);
    }
    return statuses;
}

}  // namespace lumaset::cli
