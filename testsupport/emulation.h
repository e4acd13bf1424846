// Whether this test process is 32-bit x86 code run by the i386 emulator
// (qemu-user, registered where the kernel runs no 32-bit code): the scripts
// then set LUMASET_I386_EMULATED=1 for every program they start. Tests check
// exactly what Windows does everywhere else.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool underI386Emulator() {
#if defined(__i386__)
    const char *value = std::getenv("LUMASET_I386_EMULATED");
    return value && std::strcmp(value, "1") == 0;
#else
    return false;
#endif
}

}  // namespace testsupport
