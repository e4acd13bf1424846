// How both hosts hand a resource's bytes to the module (readResource in
// runtime_api.h): a buffer from malloc, which the module gives back through
// freeBuffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumaset {

// BYTES copied into a new buffer in *DATA, their count in *SIZE; an empty
// resource still gets a buffer, so that a null pointer never means success.
// False, with nothing set, when memory runs out.
inline bool handOverBytes(const std::vector<uint8_t> &bytes, void **data, size_t *size) {
    void *buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!buffer) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *data = buffer;
    *size = bytes.size();
    return true;
}

}  // namespace lumaset
