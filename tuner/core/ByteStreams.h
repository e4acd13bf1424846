// What the reader reads from and the rewriter writes to: byte sources and
// sinks, so that the product feeds a settings file's text, read whole
// (SettingsFile), while tests feed strings in pieces as small as one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "c_file.h"

namespace lumaset {

// Any failure to read or write a file. what() names the file and the cause.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A source of raw bytes for the reader. Read returns 0 at the end of the
// input and throws IoError when reading fails.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(char *buffer, size_t capacity) = 0;
};

// A sink for raw bytes; Write throws IoError when writing fails.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const char *data, size_t length) = 0;
};

// An open file, closed by its owner (c_file.h).
using File = utf16::File;

// The most a settings file may hold. A real one holds a few kilobytes; the
// limit only keeps a privileged run, which no quota stops, from reading
// without end, and a rewrite, which holds the whole file in memory, from
// taking it all. The core's benchmark rewrites 64 MiB files, well below.
inline constexpr uint64_t kMaxSettingsLength = uint64_t{256} << 20;
// The cause that a read of a longer file fails with.
std::string TooLarge();

// Reads BYTES, which must outlive the source.
class StringSource : public ByteSource {
public:
    explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(char *buffer, size_t capacity) override;

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Collects what is written in text.
class StringSink : public ByteSink {
public:
    void Write(const char *data, size_t length) override { text.append(data, length); }
    std::string text;
};

}  // namespace lumaset
