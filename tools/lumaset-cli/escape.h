// Text from outside the tool (paths, link targets, the system's error text)
// shown in the tool's own lines: a name that holds a line end or a terminal
// command must not end a line early, forge the next one, or drive the
// administrator's terminal.
//
// The form: a C0 control character or DEL (U+0000..U+001F, U+007F) as \xNN;
// a byte that is not part of well-formed UTF-8 as \xNN too (NN 80..ff, so
// the two never meet); a C1 control character (U+0080..U+009F, encoded in
// UTF-8), U+2028, U+2029, or a bidirectional control (U+202A..U+202E,
// U+2066..U+2069, which would reorder what a terminal shows) as \uNNNN.
// Hex digits are lowercase. Everything else stays as it is, the backslash
// included, so that a Windows path reads as it is and an escaped text
// escapes to itself.
#pragma once

#include <string>
#include <string_view>

namespace lumaset::cli {

// What Escaped lets through among the control characters: nothing (the
// tool's own lines), or tab, LF and a CR that an LF follows (a file's own
// lines on a terminal, whose layout they are). A text in pieces is cut at
// line ends, so that a CR LF stays in one piece.
enum class Keep { kNothing, kLayout };

std::string Escaped(std::string_view text, Keep keep = Keep::kNothing);

}  // namespace lumaset::cli
