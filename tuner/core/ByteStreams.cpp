#include "ByteStreams.h"

#include "utf16.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumaset {

File OpenForReading(const std::string &path) {
    File file = utf16::openFile(path, "rb");
    if (!file) throw IoError(path + ": cannot open: " + std::strerror(errno));
    return file;
}

size_t FileSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::fread(buffer, 1, capacity, file_);
    if (count < capacity && std::ferror(file_)) throw IoError(name_ + ": cannot read: " + std::strerror(errno));
    return count;
}

size_t StringSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::min(capacity, bytes_.size() - pos_);
    bytes_.copy(buffer, count, pos_);
    pos_ += count;
    return count;
}

}  // namespace lumaset
