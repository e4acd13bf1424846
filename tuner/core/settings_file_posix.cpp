// The settings file natively: its folder held open, the file opened in it
// once and read through that descriptor, and replaced in the same folder by
// a uniquely named temporary file that takes the owner, group and mode the
// descriptor gives, by fsync + renameat + folder fsync.
#include "settings_file_posix.h"

#include "ByteStreams.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaset {

struct SettingsFile::Place {
    std::string path;    // as lines name it
    std::string target;  // the file replaced: PATH, or the file its link points to
    std::string name;    // TARGET's last component
    int folder = -1;     // TARGET's folder, held; -1 when it is missing
    int file = -1;       // -1 when there is no file
    struct stat original = {};
    std::string unreadable;  // why the file opened is none to read, said when it is read

    ~Place() {
        if (file >= 0) ::close(file);
        if (folder >= 0) ::close(folder);
    }
};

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

int Retried(const std::function<int()> &call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Why the file that ORIGINAL describes is none to read, or empty.
std::string Unreadable(const struct stat &original) {
    if (S_ISDIR(original.st_mode)) return std::strerror(EISDIR);  // what reading a folder has always said
    if (!S_ISREG(original.st_mode)) return "not a regular file";
    if (static_cast<uint64_t>(original.st_size) > kMaxSettingsLength) return TooLarge();
    return "";
}

}  // namespace

SettingsFile::SettingsFile(const std::string &path, Access) : place_(std::make_unique<Place>()) {
    Place &place = *place_;
    place.path = path;
    place.target = path;
    // A symbolic link stays: the file it points to is the one replaced, and
    // the temporary file goes beside that file so that the rename is atomic.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *real = ::realpath(path.c_str(), nullptr);
        if (real) {
            place.target = real;
            std::free(real);
        } else if (errno != ENOENT) {
            Fail(path, "cannot resolve symbolic link", errno);
        }
    }
    place.name = LastComponent(place.target);
    place.folder = Retried([&] { return ::open(FolderOf(place.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (place.folder < 0) {
        if (errno == ENOENT) return;
        Fail(path, "cannot open", errno);
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; O_NOCTTY
    // keeps a terminal from becoming ours. Neither changes a regular file.
    place.file = Retried(
        [&] { return ::openat(place.folder, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (place.file < 0) {
        if (errno == ENOENT) return;
        Fail(path, "cannot open", errno);
    }
    const std::string cause =
        ::fstat(place.file, &place.original) != 0 ? std::strerror(errno) : Unreadable(place.original);
    if (!cause.empty()) place.unreadable = path + ": cannot read: " + cause;
}

namespace platform {

std::unique_ptr<SettingsFile> SettingsFileIn(int folder, const std::string &name, int file, const std::string &path,
                                             const std::string &target) {
    auto place = std::make_unique<SettingsFile::Place>();
    place->path = path;
    place->target = target;
    place->name = name;
    place->folder = folder;
    place->file = file;
    if (folder >= 0) {
        // The held folder itself, opened to be synced after the rename; one
        // that the run may not read stays held as it is.
        const int readable = Retried([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (readable >= 0) {
            ::close(folder);
            place->folder = readable;
        }
    }
    if (file < 0) return std::make_unique<SettingsFile>(std::move(place));
    // What the descriptor shows decides before anything is opened: a FIFO,
    // a device or a file past the cap is never opened for reading at all.
    std::string cause = ::fstat(file, &place->original) != 0 ? std::strerror(errno) : Unreadable(place->original);
    if (cause.empty()) {
        // The same file again through its descriptor, so that no name can
        // lead elsewhere in between; with the run's rights as they are now.
        const std::string self = "/proc/self/fd/" + std::to_string(file);
        int opened = Retried([&] { return ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (opened < 0 && errno == ENOENT) {
            // No /proc: by its name in the held folder, and only if it is
            // still the file the walk held.
            opened = Retried([&] {
                return ::openat(place->folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
            });
            struct stat now;
            if (opened >= 0 && (::fstat(opened, &now) != 0 || now.st_dev != place->original.st_dev ||
                                now.st_ino != place->original.st_ino)) {
                ::close(opened);
                opened = -1;
                errno = ESTALE;
            }
        }
        if (opened < 0) Fail(path, "cannot open", errno);
        ::close(file);
        place->file = opened;
        cause = ::fstat(opened, &place->original) != 0 ? std::strerror(errno) : Unreadable(place->original);
    }
    if (!cause.empty()) place->unreadable = path + ": cannot read: " + cause;
    return std::make_unique<SettingsFile>(std::move(place));
}

}  // namespace platform

SettingsFile::SettingsFile(std::unique_ptr<Place> place) : place_(std::move(place)) {}

SettingsFile::~SettingsFile() = default;

const std::string &SettingsFile::Path() const { return place_->path; }

bool SettingsFile::Missing() const { return place_->file < 0; }

// A native replacement is one rename: it never leaves a backup.
bool SettingsFile::Stranded() const { return false; }

std::string SettingsFile::BackupNote() const { return ""; }

std::string SettingsFile::PutBack() { return ""; }

std::string SettingsFile::Read() {
    const Place &place = *place_;
    if (place.file < 0) Fail(place.path, "cannot open", ENOENT);
    if (!place.unreadable.empty()) throw IoError(place.unreadable);
    std::string bytes;
    std::string block(1 << 16, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(place.file, &block[0], block.size(), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(place.path, "cannot read", errno);
        }
        if (got == 0) return bytes;
        // A file that grows while it is read counts as well.
        if (bytes.size() + static_cast<size_t>(got) > kMaxSettingsLength)
            throw IoError(place.path + ": cannot read: " + TooLarge());
        bytes.append(block, 0, static_cast<size_t>(got));
        at += got;
    }
}

void SettingsFile::Replace(const std::string &bytes) {
    platform::ReplacementLock replacement(*place_);
    replacement.Write(bytes.data(), bytes.size());
    replacement.Commit();
}

namespace platform {

// The temporary file's descriptor and name in the held folder.
struct ReplacementLock::Open {
    int fd = -1;
    std::string name;
    ~Open() {
        if (fd >= 0) ::close(fd);
    }
};

ReplacementLock::ReplacementLock(SettingsFile::Place &target) : place_(target) {
    const std::string pattern = LastComponent(target.target) + ".temp.";
    temp_ = InFolderOf(target.target, pattern + "XXXXXX");
    if (target.folder < 0) Fail(temp_, "cannot create temporary file", ENOENT);
    const bool exists = target.file >= 0 && target.unreadable.empty();
    const struct stat &original = target.original;
    // A file that nobody may write is kept as it is, for root too: people
    // make it read-only to keep its settings, as on Windows.
    if (exists && (original.st_mode & 0222) == 0)
        throw IoError(target.target + ": cannot rewrite: the file is read-only");
    // Each run gets a name of its own, created exclusively and private until
    // the content is complete: a second run never removes, truncates or
    // renames this file, nor this run a file of someone else. By hand, since
    // mkostemp names no folder held by descriptor.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    auto open = std::make_unique<Open>();
    for (int attempt = 0; attempt < 100 && open->fd < 0; ++attempt) {
        open->name = pattern;
        for (int i = 0; i < 6; ++i)
            open->name += kLetters[random() % (sizeof kLetters - 1)];
        open->fd = Retried(
            [&] { return ::openat(target.folder, open->name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
        if (open->fd < 0 && errno != EEXIST) break;
    }
    if (open->fd < 0) Fail(temp_, "cannot create temporary file", errno);
    temp_ = InFolderOf(target.target, open->name);
    open_ = std::move(open);
    if (!exists) return;
    // The new file is the original's before it takes its place: its owner
    // and group (a run as root must not hand a user's file to root), then
    // its mode, which a change of owner may have cut. A run that may not
    // give the file away stops here, and the original stays as it is.
    const int fd = open_->fd;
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
        const std::string name = open_->name;
        open_.reset();
        ::unlinkat(target.folder, name.c_str(), 0);
        char ids[64];
        std::snprintf(ids, sizeof ids, " (uid %lu, gid %lu, mode %04o)", static_cast<unsigned long>(original.st_uid),
                      static_cast<unsigned long>(original.st_gid), static_cast<unsigned>(original.st_mode & 07777));
        Fail(target.target, (what + std::string(ids)).c_str(), error);
    }
}

ReplacementLock::~ReplacementLock() {
    if (committed_ || !open_) return;
    const std::string name = open_->name;
    open_.reset();
    ::unlinkat(place_.folder, name.c_str(), 0);
}

void ReplacementLock::Write(const char *data, size_t length) {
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

void ReplacementLock::Commit() {
    const int fd = open_->fd;
    if (::fsync(fd) != 0) Fail(temp_, "cannot flush to disk", errno);
    open_->fd = -1;
    if (::close(fd) != 0) Fail(temp_, "cannot close", errno);
    // Both names in the folder held since the file was opened: a folder
    // swapped in on the path meanwhile is not the one written.
    if (::renameat(place_.folder, open_->name.c_str(), place_.folder, place_.name.c_str()) != 0)
        Fail(place_.target, "cannot replace with temporary file", errno);
    committed_ = true;
    open_.reset();
    // Make the rename itself durable; some file systems cannot sync a folder.
    (void)::fsync(place_.folder);
}

}  // namespace platform

}  // namespace lumaset
