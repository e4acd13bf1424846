// The size of one piece when a file or a stream is read, compared or copied
// in pieces: a settings file or a module goes through in a few calls, and a
// buffer of this size still fits on the stack. The main class
// (tuner/app/java/.../Lumaset.java) copies the module with the same figure.
#pragma once

#include <cstddef>

namespace lumaset {

inline constexpr std::size_t kIoBlockSize = 64 * 1024;

}  // namespace lumaset
