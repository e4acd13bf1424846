// Linked into a test build of the host: every allocation of 16 MiB or more
// fails, as a large one can in a 32-bit process, so that tests reach the
// host's out-of-memory paths with archives of modest size.
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t kLimit = std::size_t(16) << 20;
}

void *operator new(std::size_t size) {
    if (size >= kLimit) throw std::bad_alloc();
    if (void *block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
