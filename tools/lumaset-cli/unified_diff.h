// A unified diff of two texts, as `diff -u` prints it for two files that both
// carry the name given: "--- NAME" / "+++ NAME", "@@" hunks with three lines of
// context. Lines end at LF and are shown with their own line ends (a CR stays
// part of the line), so a change of line ends alone is a change.
//
// It is made from the edits that the rewrite reports (LineEdits.h), not by a
// search for common lines: one pass over the two texts, with memory for the
// edits and one piece of output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "LineEdits.h"

namespace lumaset::cli {

// Takes the diff as it is made: the two header lines first, in one call
// with HEADER true; then the hunks, in pieces that end at a line end. False
// stops the diff.
using DiffSink = std::function<bool(const std::string &text, bool header)>;

// The diff of BEFORE and AFTER, whose differing lines EDITS gives, to SINK;
// nothing when EDITS is empty. False when the sink stopped it.
bool WriteUnifiedDiff(std::string_view before, std::string_view after, const LineEdits &edits, std::string_view name,
                      const DiffSink &sink);

// The diff of two texts that differ in one run of lines at most (a value
// before and after), whole; empty when they are equal. Lines that both
// texts begin or end with are the context.
std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &name);

}  // namespace lumaset::cli
