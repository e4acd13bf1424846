/*
 * Prints a failure's demangled type, text and place on standard error, and gives the user its
 * text. Both fall back to "unknown failure" when there is no exception; failureText does so also
 * when the text is empty.
 */
#include "Guard.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace lumaset {

void printTrace(const char *where, const std::exception *failure) {
    if (failure) {
        const char *mangled = typeid(*failure).name();
        int status = 0;
        // __cxa_demangle returns a malloc'd name, which std::free releases; when it fails, the
        // mangled name is printed instead.
        std::unique_ptr<char, void (*)(void *)> type(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
        std::fprintf(stderr, "%s: %s\n\tin %s\n", type ? type.get() : mangled, failure->what(), where);
    } else {
        std::fprintf(stderr, "unknown failure\n\tin %s\n", where);
    }
    std::fflush(stderr);
}

std::string failureText(const std::exception *failure) {
    const char *text = failure ? failure->what() : nullptr;
    return text && *text ? std::string(text) : std::string("unknown failure");
}

}  // namespace lumaset
