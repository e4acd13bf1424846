// Native platform: UTF-8 and LF line ends. The settings file and its
// replacement are settings_file_posix.cpp.
#include "platform.h"

#include "utf16.h"

namespace lumaset::platform {

DecodedChar DecodeChar(const unsigned char *bytes, size_t available) {
    if (bytes[0] < 0x80) return {bytes[0], 1};  // most of a settings file, without a call
    char32_t code;
    const size_t length = utf16::decodeUtf8(std::string_view(reinterpret_cast<const char *>(bytes), available), &code);
    return length != 0 ? DecodedChar{code, length} : DecodedChar{kUndecodable, 1};
}

const std::string &LineSeparator() {
    static const std::string separator = "\n";
    return separator;
}

}  // namespace lumaset::platform
