/*
 * Builds the too-large cause from the limit, and gives the string source's chunked reads.
 */
#include "ByteStreams.h"

#include <algorithm>

namespace lumaset {

std::string TooLarge() {
    return "larger than " + std::to_string(kMaxSettingsLength >> 20) + " MiB, more than any settings file";
}

size_t StringSource::Read(char *buffer, size_t capacity) {
    // Once pos_ reaches the size, count is 0, which ends the input.
    const size_t count = std::min(capacity, bytes_.size() - pos_);
    bytes_.copy(buffer, count, pos_);
    pos_ += count;
    return count;
}

}  // namespace lumaset
