// The failure path of the functions that report through an error text and
// return false: sets *error, when the caller wants it, and gives false.
#pragma once

#include <string>
#include <utility>

namespace lumaset {

inline bool fail(std::string *error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace lumaset
