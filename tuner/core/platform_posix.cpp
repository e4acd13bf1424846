// Native platform: UTF-8, LF line ends, replacement through a uniquely named
// temporary file that takes the original's owner, group and mode, by fsync +
// rename + directory fsync.
#include "platform.h"

#include "LumasetCore.h"
#include "utf16.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaset::platform {

namespace {

[[noreturn]] void Fail(const std::string &path, const char *what, int error) {
    throw IoError(path + ": " + what + ": " + std::strerror(error));
}

std::string FolderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// NAME in the folder that PATH names its file in (none for a bare name).
std::string InFolderOf(const std::string &path, const std::string &name) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

std::string LastComponent(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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

// The temporary file's descriptor, closed with its owner.
struct ReplacementFile::Open {
    int fd;
    ~Open() {
        if (fd >= 0) ::close(fd);
    }
};

ReplacementFile::ReplacementFile(const std::string &targetPath, const std::string &tempPath) : target_(targetPath) {
    // A symbolic link stays: the file it points to is the one replaced, and
    // the temporary file goes beside that file so that the rename is atomic.
    struct stat link;
    if (::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *real = ::realpath(target_.c_str(), nullptr);
        if (!real) Fail(target_, "cannot resolve symbolic link", errno);
        target_ = real;
        std::free(real);
    }
    // A file that nobody may write is kept as it is, for root too: people
    // make it read-only to keep its settings, as on Windows.
    struct stat original;
    const bool exists = ::stat(target_.c_str(), &original) == 0;
    if (exists && (original.st_mode & 0222) == 0) throw IoError(target_ + ": cannot rewrite: the file is read-only");
    // Each run gets a name of its own, created exclusively and private until
    // the content is complete: a second run never removes, truncates or
    // renames this file, nor this run a file of someone else.
    const std::string name = InFolderOf(target_, LastComponent(tempPath)) + ".XXXXXX";
    int fd;
    do {
        temp_ = name;
        fd = ::mkostemp(&temp_[0], O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        temp_ = name;
        Fail(temp_, "cannot create temporary file", errno);
    }
    open_.reset(new Open{fd});
    if (!exists) return;
    // The new file is the original's before it takes its place: its owner
    // and group (a run as root must not hand a user's file to root), then
    // its mode, which a change of owner may have cut. A run that may not
    // give the file away stops here, and the original stays as it is.
    struct stat created;
    int error = ::fstat(fd, &created) == 0 ? 0 : errno;
    if (error == 0 && (created.st_uid != original.st_uid || created.st_gid != original.st_gid)) {
        const uid_t uid = created.st_uid == original.st_uid ? static_cast<uid_t>(-1) : original.st_uid;
        const gid_t gid = created.st_gid == original.st_gid ? static_cast<gid_t>(-1) : original.st_gid;
        if (::fchown(fd, uid, gid) != 0) error = errno;
    }
    const char *what = "cannot give the new file the owner and group of the original";
    if (error == 0 && ::fchmod(fd, original.st_mode & 07777) != 0) {
        error = errno;
        what = "cannot give the new file the mode of the original";
    }
    if (error != 0) {
        open_.reset();
        ::unlink(temp_.c_str());
        char ids[64];
        std::snprintf(ids, sizeof ids, " (uid %lu, gid %lu, mode %04o)", static_cast<unsigned long>(original.st_uid),
                      static_cast<unsigned long>(original.st_gid), static_cast<unsigned>(original.st_mode & 07777));
        Fail(target_, (what + std::string(ids)).c_str(), error);
    }
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    open_.reset();
    ::unlink(temp_.c_str());
}

void ReplacementFile::Write(const char *data, size_t length) {
    const int fd = open_->fd;
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(temp_, "cannot write", errno);
        }
        if (written == 0) Fail(temp_, "cannot write", ENOSPC);
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void ReplacementFile::Commit() {
    const int fd = open_->fd;
    if (::fsync(fd) != 0) Fail(temp_, "cannot flush to disk", errno);
    open_->fd = -1;
    open_.reset();
    if (::close(fd) != 0) Fail(temp_, "cannot close", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(target_, "cannot replace with temporary file", errno);
    committed_ = true;
    // Make the rename itself durable; some file systems cannot sync a folder.
    const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

std::string RecoverStrandedOriginal(const std::string &) { return ""; }

}  // namespace lumaset::platform
