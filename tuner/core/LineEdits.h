// Where a rewrite's output differs from its input, as the rewrite itself
// knows it: runs of lines, counted in lines ended by LF (a last line without
// one is a line too), so that a diff needs no search for common lines.
#pragma once

#include <cstddef>
#include <vector>

namespace lumaset {

// Lines [beforeStart, beforeStart + beforeCount) of the input became lines
// [afterStart, afterStart + afterCount) of the output. Either count may be 0.
struct LineEdit {
    size_t beforeStart, beforeCount;
    size_t afterStart, afterCount;
};

// In order, apart (two runs that touch are one), and every line outside them
// is the same, bytes and line end, in both texts. Empty when the texts are
// equal.
using LineEdits = std::vector<LineEdit>;

}  // namespace lumaset
