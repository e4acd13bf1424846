// Whole-file helpers for tests of every build. Paths are UTF-8; on Windows
// the file is opened by its wide name.
#pragma once

#include <cstdio>
#include <string>

#include "utf16.h"

namespace testsupport {

using lumaset::utf16::openFile;

// The file's bytes, or WHEN_MISSING when it cannot be opened.
inline std::string readFile(const std::string &path, const std::string &whenMissing = "") {
    std::FILE *in = openFile(path, "rb");
    if (!in) return whenMissing;
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    std::fclose(in);
    return bytes;
}

// Writes BYTES as the whole file; false when it could not.
inline bool writeFile(const std::string &path, const std::string &bytes) {
    std::FILE *out = openFile(path, "wb");
    if (!out) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace testsupport
