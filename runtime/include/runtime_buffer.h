// What both hosts share of the runtime interface (runtime_api.h): how a
// resource's bytes reach the module (readResource: a buffer from malloc,
// which the module gives back through freeBuffer), and the interface's
// table over a host's own functions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime_api.h"
#include "runtime_guard.h"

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

// The last step of readResource in both hosts: 0 with BYTES handed over, or
// -1 with the last error said when memory runs out.
inline int handOverResource(const std::vector<uint8_t> &bytes, void **data, size_t *size) {
    if (handOverBytes(bytes, data, size)) return 0;
    setLastError("out of memory");
    return -1;
}

// The interface's freeBuffer in both hosts: gives back what handOverBytes took.
inline void freeBuffer(void *data) { std::free(data); }

// The interface as both hosts give it, over a host's own functions: each
// that may fail by an exception guarded, so that none crosses it.
template <auto GetProperty, auto ReadResource, auto LoadClass, auto GetMethod, auto ExitProcess>
constexpr RuntimeApi hostApi() {
    return {RUNTIME_API_VERSION,
            Guarded<GetProperty, nullptr>::call,
            Guarded<ReadResource, -1>::call,
            freeBuffer,
            Guarded<LoadClass, nullptr>::call,
            Guarded<GetMethod, nullptr>::call,
            lastError,
            ExitProcess};
}

}  // namespace lumaset
