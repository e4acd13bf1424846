#include "ByteStreams.h"

#include "c_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include "win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumaset {

namespace {

[[noreturn]] void CannotRead(const std::string &path, const std::string &cause) {
    throw IoError(path + ": cannot read: " + cause);
}

}  // namespace

std::string TooLarge() {
    return "larger than " + std::to_string(kMaxSettingsLength >> 20) + " MiB, more than any settings file";
}

File OpenForReading(const std::string &path) {
#ifdef _WIN32
    File file = utf16::openFile(path, "rb");
    if (!file) throw IoError(path + ": cannot open: " + std::strerror(errno));
    // A folder does not open here (EACCES above); a pipe, a console or a
    // device does, and is no settings file.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
    if (GetFileType(handle) != FILE_TYPE_DISK) CannotRead(path, "not a regular file");
    // The standard information alone: a 32-bit run under an emulator has
    // been seen to fail now and then in GetFileInformationByHandle's query
    // of everything at once.
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        CannotRead(path, win32::errorText(GetLastError()));
    if (standard.Directory) CannotRead(path, "not a regular file");
    if (static_cast<uint64_t>(standard.EndOfFile.QuadPart) > kMaxSettingsLength) CannotRead(path, TooLarge());
    return file;
#else
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; O_NOCTTY
    // keeps a terminal from becoming ours. Neither changes a regular file.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(path + ": cannot open: " + std::strerror(errno));
    struct stat st;
    std::string cause;
    if (::fstat(fd, &st) != 0)
        cause = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        cause = std::strerror(EISDIR);  // what reading a folder has always said
    else if (!S_ISREG(st.st_mode))
        cause = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > kMaxSettingsLength)
        cause = TooLarge();
    if (!cause.empty()) {
        ::close(fd);
        CannotRead(path, cause);
    }
    File file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw IoError(path + ": cannot open: " + std::strerror(error));
    }
    return file;
#endif
}

size_t FileSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::fread(buffer, 1, capacity, file_);
    if (count < capacity && std::ferror(file_)) CannotRead(name_, std::strerror(errno));
    length_ += count;
    if (length_ > kMaxSettingsLength) CannotRead(name_, TooLarge());
    return count;
}

size_t StringSource::Read(char *buffer, size_t capacity) {
    const size_t count = std::min(capacity, bytes_.size() - pos_);
    bytes_.copy(buffer, count, pos_);
    pos_ += count;
    return count;
}

}  // namespace lumaset
