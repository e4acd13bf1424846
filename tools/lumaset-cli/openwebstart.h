// The second kind of target of lumaset-cli: the environment variable
// JAVAWS_VM_ARGS that OpenWebStart reads (the user's, or with --all-users
// the machine's), reached through the same commands as a settings file.
// Windows holds it (openwebstart_win32.cpp); elsewhere --openwebstart is a
// usage error (openwebstart_posix.cpp).
#pragma once

#include <functional>
#include <string>

#include "LumasetCore.h"
#include "apply.h"
#include "command_line.h"

namespace lumaset::cli {

// Stand-ins for tests.
struct VariableSeams {
    // Called between the read and the write, before the check that the
    // value is still what was read: a test changes it here.
    std::function<void()> beforeWrite;
};

// Empty where the system has the variable; else the usage error that
// --openwebstart gets.
std::string VariableUnavailable();

// COMMAND on the variable: one line for it, and the tool's exit statuses
// (0 done, 1 failed, 3 --check: apply would change it). apply goes through
// Apply (apply.h) with VALUES and MODE. A value the variable cannot hold
// fails with its line.
int OnVariable(Command command, bool allUsers, const lumaset::ParamsValues &values, ApplyMode mode,
               const VariableSeams &seams = {});

}  // namespace lumaset::cli
