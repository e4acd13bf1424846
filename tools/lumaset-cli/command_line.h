// lumaset-cli's command line, parsed once into what the run is to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LumasetCore.h"
#include "apply.h"

namespace lumaset::cli {

enum class Command { kHelp, kVersion, kWhere, kShow, kApply };

struct Invocation {
    Command command = Command::kHelp;
    ApplyMode mode = ApplyMode::kCheck;  // kWrite only for an apply that writes
    lumaset::ParamsValues values;        // apply's switches
    // The target: FILE when given; else the user's own file, every
    // profile's (ALL_USERS), or OpenWebStart's variable (OPEN_WEB_START,
    // the user's or with ALL_USERS the machine's).
    std::optional<std::string> file;
    bool allUsers = false;
    bool openWebStart = false;
};

// ARGS, the arguments after the program's name, into INVOCATION; the usage
// error when they make no command, else empty.
std::string ParseCommandLine(const std::vector<std::string> &args, Invocation *invocation);

// The whole run over ARGS (main.cpp): its exit status. Standard output
// passes bytes unchanged; what throws fails with its line.
int RunCommandLine(const std::vector<std::string> &args);

}  // namespace lumaset::cli
