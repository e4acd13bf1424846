// What the Windows units of lumaset-cli share about profiles.
#pragma once

#include <memory>

#include "SettingsFile.h"
#include "profiles.h"

namespace lumaset::cli {

// PROFILE's settings file, reached by the walk (profile_walk_win32.h).
std::unique_ptr<SettingsFile> OpenProfileFile(const Profile &profile, SettingsFile::Access access);

}  // namespace lumaset::cli
