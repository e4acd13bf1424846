// The run's last line on Windows: the files whose renames or deletes were
// left behind, still waiting in the system.
#include "profile_loop.h"

#include "win32_files.h"

namespace lumaset::cli {

std::string LeftBehindLine() {
    const std::vector<std::string> files = platform::LeftBehind();
    if (files.empty()) return "";
    // No Windows path holds a quotation mark.
    std::string line = "calls left behind for";
    for (const std::string &file : files)
        line += " \"" + file + "\"";
    return line + ": the process ends only once the system returns from them";
}

}  // namespace lumaset::cli
