#include "ByteStreams.h"

#include "c_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumaset {

namespace {

[[noreturn]] void CannotRead(const std::string &path, const std::string &cause) {
    throw IoError(path + ": cannot read: " + cause);
}

}  // namespace

std::string TooLarge() {
    return "larger than " + std::to_string(kMaxSettingsLength >> 20) + " MiB, more than any settings file";
}

size_t FileSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::fread(buffer, 1, capacity, file_);
    if (count < capacity && std::ferror(file_)) CannotRead(name_, std::strerror(errno));
    length_ += count;
    if (length_ > kMaxSettingsLength) CannotRead(name_, TooLarge());
    return count;
}

size_t StringSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::min(capacity, bytes_.size() - pos_);
    bytes_.copy(buffer, count, pos_);
    pos_ += count;
    return count;
}

}  // namespace lumaset
