// The user's deployment folder, as the runtime's deployment library gives it:
// Windows Vista and later the LocalAppDataLow known folder, Windows XP the
// roaming application data, each + \Sun\Java\Deployment. In UTF-8, whatever
// characters the folder holds. Shared by the library and lumaset-cli, which
// also finds every profile's folder by the same rule. Windows only.
#pragma once

#ifndef _WIN32
#error "user_home.h is for the Windows builds"
#endif

#include <string>
#include <vector>

namespace lumaset::deploy {

// False when the folder cannot be had (no known folder on a system that has
// the function, no roaming folder on one that does not).
bool userHome(std::string *utf8);

// The deployment folder of the profile at PROFILE (UTF-8, as
// ProfileImagePath names it), by the same rule: PROFILE\AppData\LocalLow
// where the system has known folders, PROFILE\Application Data on Windows XP.
std::string profileHome(const std::string &profile);

// The folders from a profile folder down to its deployment folder, one by
// one, by the same rule: AppData, LocalLow, Sun, Java, Deployment.
std::vector<std::string> profileHomeBelow();

}  // namespace lumaset::deploy
