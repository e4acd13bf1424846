// The loop of a run over every profile, and the run's last line.
#include "profile_loop.h"

#include <exception>

#ifdef _WIN32
#include "win32_files.h"
#endif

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

std::string LeftBehindLine() {
#ifdef _WIN32
    const std::vector<std::string> files = platform::LeftBehind();
    if (files.empty()) return "";
    // No Windows path holds a quotation mark.
    std::string line = "calls left behind for";
    for (const std::string &file : files)
        line += " \"" + file + "\"";
    return line + ": the process ends only once the system returns from them";
#else
    return "";
#endif
}

}  // namespace lumaset::cli
