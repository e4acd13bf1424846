// Natively a file or a pipe gets the bytes as they are. A terminal gets a
// file's own lines with their control characters escaped, but tab, CR and
// LF, so that nothing a user wrote into a file drives the administrator's
// terminal; the tool's own lines come escaped already.
#include "console.h"
#include "escape.h"

#include <unistd.h>

namespace lumaset::cli {

namespace {

bool Write(std::FILE *stream, const std::string &bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
}

}  // namespace

bool Emit(std::FILE *stream, const std::string &text, Text kind) {
    if (kind == Text::kContent && ::isatty(::fileno(stream))) return Write(stream, Escaped(text, Keep::kLayout));
    return Write(stream, text);
}

void SetBinaryStdout() {}

}  // namespace lumaset::cli
