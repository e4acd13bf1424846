// The loop of a run over every profile, and the run's last line: a profile
// that fails gets its line and the run goes on with the next one, also
// after a call that the system did not return from was left behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "profiles.h"

namespace lumaset::cli {

// Runs ONE on each of PROFILES, in order. A profile whose ONE throws gets
// FAIL with the failure's text, which gives its status. The statuses, one
// per profile.
std::vector<int> EachProfile(const std::vector<Profile> &profiles, const std::function<int(const Profile &)> &one,
                             const std::function<int(const std::string &)> &fail);

// The run's last line, when it left calls behind (Windows): every file whose
// call still waits in the system, since the process cannot end before they
// return. Else "".
std::string LeftBehindLine();

}  // namespace lumaset::cli
