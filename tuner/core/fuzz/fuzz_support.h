// Byte sources and checks shared by the core's fuzz targets.
#pragma once

#include "LumasetCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Prints the failed condition's text with file and line, then aborts so the fuzzer records the
// input as a crash; the do-while(0) keeps it a single statement after an unbraced if.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Hands out the text in pieces of at most chunk bytes, so that characters and
// CR LF pairs also fall across reads.
class ChunkSource : public lumaset::ByteSource {
public:
    ChunkSource(const std::string &text, size_t chunk) : text_(text), chunk_(chunk) {}
    // Returns the least of capacity, chunk and what is left, and 0 once the text is used up. For
    // example, 10 bytes with chunk 3 read as 3, 3, 3, 1, then 0.
    size_t Read(char *buffer, size_t capacity) override {
        const size_t count = std::min({capacity, chunk_, text_.size() - pos_});
        text_.copy(buffer, count, pos_);
        pos_ += count;
        return count;
    }

private:
    // Held by reference, so the string must outlive every Read.
    const std::string &text_;
    size_t chunk_;
    size_t pos_ = 0;
};

using lumaset::StringSink;

// Flattens a read into one comparable string. For example, args entry "6" with only D3D set gives
// "6TFF;", and enabled "6" gives "e6;".
inline std::string DescribeReader(const lumaset::Settings &read) {
    std::string out;
    for (const auto &[number, v] : read.m_Args)
        out += number + (v.m_bD3D ? "T" : "F") + (v.m_bNoDDraw ? "T" : "F") + (v.m_bForceVram ? "T" : "F") + ";";
    for (const std::string &number : read.m_EnabledJRE)
        out += "e" + number + ";";
    return out;
}

// False on empty text, so an empty number fails the check.
inline bool AllDigits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
