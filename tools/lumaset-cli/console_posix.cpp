// Natively a terminal takes the bytes as they are, like a file or a pipe.
#include "console.h"

namespace lumaset::cli {

bool Emit(std::FILE *stream, const std::string &text, Text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

void SetBinaryStdout() {}

}  // namespace lumaset::cli
