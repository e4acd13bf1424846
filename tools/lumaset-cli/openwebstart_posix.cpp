// Natively there is no JAVAWS_VM_ARGS to edit: the variable is a Windows
// setting, and --openwebstart a usage error.
#include "openwebstart.h"

namespace lumaset::cli {

std::string VariableUnavailable() { return "--openwebstart: JAVAWS_VM_ARGS is a Windows setting"; }

int OnVariable(Command, bool, const lumaset::ParamsValues &, ApplyMode, const VariableSeams &) {
    return Usage(VariableUnavailable());
}

}  // namespace lumaset::cli
