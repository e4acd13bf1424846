// Windows: a settings file below a profile folder, for a run by an
// administrator or the system account, reached by the walk of
// path_walk_win32.h. The way to the profile folder is the system's (an
// administrator's link on it, such as a moved C:\Users, is followed); from
// the profile folder itself down, each folder is opened relative to the one
// above, never through a link (junction, symbolic link, mount point), held
// without delete sharing while the file lives, and checked to be where its
// path says (its final path). The file itself must be a regular file with
// one name. A profile that breaks any of this is refused with "FILE:
// refused: ..." (IoError).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"
#include "win32_files.h"

namespace lumaset::cli {

// NAME in PROFILE\BELOW..., opened for ACCESS; SHOWN names it in lines. A
// folder on the way that does not exist makes a missing file.
std::unique_ptr<SettingsFile> WalkToFile(const std::string &profile, const std::vector<std::string> &below,
                                         const std::string &name, const std::string &shown, SettingsFile::Access access,
                                         const platform::Seams &seams = {});

// Where PATH is below PROFILE by their text alone, both as the system spells them in full
// (GetFullPathNameW, then GetLongPathNameW on as much as exists; without
// \\?\, compared without case): the folders between and the file's name.
// False when PATH is not inside PROFILE.
bool InsideProfile(const std::string &path, const std::string &profile, std::vector<std::string> *below,
                   std::string *name);

// Turns on the process mitigation that refuses junctions and other
// redirections made by standard users (Windows 10 2004 and later), where the
// system has it. Looked up at run time; CALL stands in for
// SetProcessMitigationPolicy in a test. False where it is not to be had.
bool RefuseRedirectionsOfStandardUsers(const std::function<bool(int policy, void *buffer, size_t length)> &call = {});

}  // namespace lumaset::cli
