// Whole-file helpers for tests of every build. Paths are UTF-8; on Windows
// the file is opened by its wide name.
#pragma once

#include <cstdio>
#include <string>

#include "c_file.h"

namespace testsupport {

// The file at PATH opened as fopen would, for a test that closes it itself.
inline std::FILE *openFile(const std::string &path, const char *mode) {
    return lumaset::utf16::openFile(path, mode).release();
}

// The file's bytes, or WHEN_MISSING when it cannot be opened.
inline std::string readFile(const std::string &path, const std::string &whenMissing = "") {
    lumaset::utf16::File in = lumaset::utf16::openFile(path, "rb");
    if (!in) return whenMissing;
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.get())) > 0)
        bytes.append(block, got);
    return bytes;
}

// Writes BYTES as the whole file; false when it could not.
inline bool writeFile(const std::string &path, const std::string &bytes) {
    lumaset::utf16::File out = lumaset::utf16::openFile(path, "wb");
    if (!out) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    return lumaset::utf16::closeFile(&out) && written;
}

}  // namespace testsupport
