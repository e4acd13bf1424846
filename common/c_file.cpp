#include "c_file.h"

#include <cerrno>

#include "utf16.h"

namespace lumaset::utf16 {

File openFile(const std::string &utf8Path, const char *mode) {
#ifdef _WIN32
    std::wstring path, wideMode;
    if (!toWide(utf8Path, &path) || !toWide(mode, &wideMode)) {
        errno = EINVAL;
        return nullptr;
    }
    return openFile(path.c_str(), wideMode.c_str());
#else
    return File(std::fopen(utf8Path.c_str(), mode));
#endif
}

bool closeFile(File *file) {
    std::FILE *stream = file->release();
    return stream == nullptr || file->get_deleter()(stream) == 0;
}

#ifdef _WIN32
File openFile(const wchar_t *path, const wchar_t *mode) { return File(_wfopen(path, mode)); }
#endif

}  // namespace lumaset::utf16
