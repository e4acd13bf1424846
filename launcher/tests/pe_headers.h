// The headers of a small stand-in image: a DOS header, "PE\0\0", a file header
// and an optional header whose fifth data directory is the security entry.
#pragma once

#include <stdint.h>

#include <string>

namespace testsupport {

struct PeHeaders {
    uint16_t magic;           // 0x10B PE32, 0x20B PE32+
    uint32_t directoryCount;  // NumberOfRvaAndSizes
    uint16_t optionalSize;    // SizeOfOptionalHeader: 224 PE32, 240 PE32+ with all 16 directories
    uint32_t peAt;            // e_lfanew; the headers themselves always stand at 64
    uint32_t tableOffset, tableSize;
};

const size_t peHeadersLength = 64 + 4 + 20 + 240;

inline void put32(std::string *bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = (char)(value >> 8 * i);
}

// Always peHeadersLength bytes, whatever the fields say.
inline std::string peHeaders(const PeHeaders &pe) {
    std::string bytes(peHeadersLength, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(&bytes, 0x3C, pe.peAt);
    bytes.replace(64, 4, std::string("PE\0\0", 4));
    const size_t optional = 64 + 4 + 20;
    bytes[64 + 4 + 16] = (char)pe.optionalSize;
    bytes[64 + 4 + 17] = (char)(pe.optionalSize >> 8);
    bytes[optional] = (char)pe.magic;
    bytes[optional + 1] = (char)(pe.magic >> 8);
    size_t directories = optional + (pe.magic == 0x10B ? 96 : 112);
    put32(&bytes, directories - 4, pe.directoryCount);
    put32(&bytes, directories + 4 * 8, pe.tableOffset);
    put32(&bytes, directories + 4 * 8 + 4, pe.tableSize);
    return bytes;
}

}  // namespace testsupport
