// The second target of lumaset-cli on Windows: the environment variable
// JAVAWS_VM_ARGS that OpenWebStart reads (the user's, or with --all-users
// the machine's), reached through the same commands as a settings file.
#pragma once

#include <string>

#include "LumasetCore.h"

namespace lumaset::cli {

// COMMAND (where, show or apply) on the variable: one line for it, and the
// tool's exit statuses (0 done, 1 failed, 3 --check: apply would change it).
// apply writes VALUES unless DRY_RUN or CHECK.
int OnVariable(const std::string &command, bool allUsers, const lumaset::ParamsValues &values, bool dryRun, bool check);

}  // namespace lumaset::cli
