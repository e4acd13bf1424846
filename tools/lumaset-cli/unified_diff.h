// A unified diff of two texts, as `diff -u` prints it for two files that both
// carry the name given: "--- NAME" / "+++ NAME", "@@" hunks with three lines of
// context. Lines end at LF and are shown with their own line ends (a CR stays
// part of the line), so a change of line ends alone is a change.
#pragma once

#include <string>

namespace lumaset::cli {

// Empty when the texts are equal.
std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &name);

}  // namespace lumaset::cli
