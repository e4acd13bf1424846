// The settings file on Windows, placed by a caller that holds its folder
// already (the walk of a privileged run, lumaset-cli) or by its path.
#pragma once

#ifndef _WIN32
#error "settings_file_win32.h is for the Windows builds"
#endif

#include <windows.h>

#include <memory>
#include <string>

#include "SettingsFile.h"
#include "win32_files.h"

namespace lumaset::platform {

// The settings file NAME in FOLDER (held already; empty when a folder on the
// way is missing), for ACCESS: the lock first for a run that changes it,
// then a backup beside it, then the file itself; in a confined folder every
// one of them checked. PATH names it in lines.
std::unique_ptr<SettingsFile> SettingsFileIn(std::shared_ptr<const HeldFolder> folder, const std::string &name,
                                             const std::string &path, SettingsFile::Access access,
                                             const Seams &seams = {});
// The same for PATH as the caller names it, its folder held by path.
std::unique_ptr<SettingsFile> SettingsFileAt(const std::string &path, SettingsFile::Access access,
                                             const Seams &seams = {});
// The handle FILE was opened as, for a caller's own checks of it; none
// (nullptr) when it is missing.
HANDLE OpenedHandle(const SettingsFile &file);

}  // namespace lumaset::platform
