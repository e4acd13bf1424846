// How lumaset-cli's lines reach its standard streams: a console gets them as
// text it shows, a file or a pipe gets the bytes. One implementation file
// per platform.
#pragma once

#include <cstdio>
#include <string>

namespace lumaset::cli {

// What a text is, for a console: the tool's own (messages and paths, in
// UTF-8) or the settings file's content (in the code page it is read in).
enum class Text { kOwn, kContent };

// Writes TEXT to STREAM. A console gets it through WriteConsoleW, converted
// as KIND says, so that it shows every name as Windows does; a file or a
// pipe gets the bytes unchanged (standard output is binary: the CR LF of a
// diff passes as it is). A console or terminal gets a file's content with
// its control characters escaped, but tab, CR and LF (escape.h); the tool's
// own text comes escaped already.
bool Emit(std::FILE *stream, const std::string &text, Text kind);

// Standard output passes bytes through unchanged (no LF to CR LF on Windows).
void SetBinaryStdout();

}  // namespace lumaset::cli
