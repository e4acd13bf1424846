// The settings file natively, placed by a caller that already holds its
// folder: a privileged run's walk by descriptor (lumaset-cli), which opens
// nothing again by path.
#pragma once

#include <memory>
#include <string>

#include "SettingsFile.h"

namespace lumaset::platform {

// NAME in FOLDER, both held: FOLDER a descriptor of the folder (O_PATH will
// do), or -1 when a folder on the way is missing; FILE an O_PATH descriptor
// of NAME itself (a name that is no link), or -1 when NAME is missing. Both
// are taken over. The file is opened for reading through FILE's own
// descriptor, not its name, and only when it is a regular file of at most
// kMaxSettingsLength bytes; otherwise Read says why. PATH as lines name the
// file; TARGET as they name the file replaced (PATH, or where its link led).
// Throws IoError "PATH: cannot open: ..." when the file may not be opened.
std::unique_ptr<SettingsFile> SettingsFileIn(int folder, const std::string &name, int file, const std::string &path,
                                             const std::string &target);

}  // namespace lumaset::platform
