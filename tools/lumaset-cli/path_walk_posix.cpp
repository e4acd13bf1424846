// The privileged walk natively: O_PATH | O_NOFOLLOW descriptors, each name
// opened relative to the folder held before it and judged on what its
// descriptor shows (fstat, fstatfs, the folder's access list through
// /proc/self/fd), links read through their own descriptor and followed by
// hand, `..` taken from the folders held. Once an account other than root
// is on the way, the rest of the walk and the open go on with its rights.
// Not the kernel's fs.protected_symlinks: it is off on many systems, and
// covers only links in sticky folders.
#include "path_walk_posix.h"

#include "ByteStreams.h"
#include "account_rights_posix.h"
#include "settings_file_posix.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace lumaset::cli {

namespace {

// As many links as Linux follows on one path (MAXSYMLINKS) before ELOOP.
constexpr int kMostLinks = 40;

// A descriptor, closed by its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(other.Release()) {}
    Fd &operator=(Fd &&other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.Release();
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A folder the walk holds, as lines name it.
struct Held {
    Fd fd;
    std::string text;
    struct stat seen;
};

std::string Joined(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string &folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Puts the names of PATH in front of NAMES, in their order.
void PutInFront(const std::string &path, std::deque<std::string> &names) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

std::string ModeAndGroup(const struct stat &folder) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    const group *entry = ::getgrgid(folder.st_gid);
    return std::string("(mode ") + mode + ", group " +
           (entry && entry->gr_name ? std::string(entry->gr_name) : std::to_string(folder.st_gid)) + ")";
}

// Why the POSIX access list of the folder held by FD lets a user or group
// other than root write, after its mask, or empty. Read through /proc/self/fd:
// an O_PATH descriptor has no extended attributes of its own, so
// acl_get_fd cannot read it.
std::string AccessListLetsOthersWrite(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const acl_t list = ::acl_get_file(self.c_str(), ACL_TYPE_ACCESS);
    if (!list) {
        // A file system that keeps no lists: the mode bits say it all.
        if (errno == ENOTSUP) return "";
        // One that cannot be read may let anyone in.
        return "(its access list cannot be read: " + std::string(std::strerror(errno)) + ")";
    }
    const std::unique_ptr<void, decltype(&::acl_free)> owned(list, &::acl_free);
    bool maskWrites = true;  // a list without a mask has no named entries
    bool namedWrites = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0) continue;
        const bool writes = ::acl_get_perm(permissions, ACL_WRITE) == 1;
        if (tag == ACL_MASK) maskWrites = writes;
        if ((tag == ACL_USER || tag == ACL_GROUP) && writes) {
            void *qualifier = ::acl_get_qualifier(entry);
            const bool root = qualifier && (tag == ACL_USER ? *static_cast<uid_t *>(qualifier) == 0
                                                            : *static_cast<gid_t *>(qualifier) == 0);
            if (qualifier) ::acl_free(qualifier);
            namedWrites = namedWrites || !root;
        }
    }
    return namedWrites && maskWrites ? "(its access list)" : "";
}

std::string Listed(const std::vector<Profile> &accounts) {
    std::string text;
    for (size_t i = 0; i < accounts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == accounts.size() ? " and " : ", ") + accounts[i].account;
    return text;
}

// One walk: its lines, the folders it holds, the rights it has.
class Walker {
public:
    Walker(const std::string &path, const WalkPolicy &policy, const WalkSeams &seams)
        : path_(path), policy_(policy), seams_(seams) {}

    // SettingsFile natively opens alike for every access: the walk too.
    Reached Run(const Profile *account) {
        Reached reached;
        if (policy_.confinement == WalkPolicy::Confinement::kFromStart && account) {
            reached.rights = std::make_unique<AccountRights>(*account);
            accounts_.push_back(*account);
        }
        rights_ = &reached.rights;
        if (path_.empty()) Fail("cannot open", ENOENT);
        std::deque<std::string> names;
        PutInFront(path_, names);
        if (path_[0] == '/') {
            Start("/");
        } else {
            const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
            if (!current) throw IoError(path_ + ": cannot find the current folder: " + std::strerror(errno));
            Start(current.get());
        }
        // The names of PATH itself stay at the back of NAMES: a link's go in
        // front of them.
        size_t own = names.size();
        bool lastIsLink = false;
        int links = 0;
        while (!names.empty()) {
            const std::string name = names.front();
            names.pop_front();
            const bool lastOwn = names.size() + 1 == own && own-- == 1;
            if (name == ".") continue;
            if (name == "..") {
                Up();
                continue;
            }
            const Held &folder = held_.back();
            const std::string at = Joined(folder.text, name);
            Fd fd(Retried([&] { return ::openat(folder.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
            if (fd.get() < 0) {
                if (errno != ENOENT) Fail("cannot open", errno);
                // The command fails as for any missing file, unless someone
                // else could make the name in between.
                if (policy_.othersMayWrite && folder.seen.st_uid == 0) {
                    const std::string why = policy_.othersMayWrite(folder.fd.get(), folder.seen);
                    if (!why.empty())
                        Refuse(at + " does not exist, and others may create it in " + folder.text + " " + why);
                }
                if (!names.empty()) return Place(std::move(reached), -1, name, Fd(), at);
                return Place(std::move(reached), held_.back().fd.Release(), name, Fd(), at);
            }
            if (seams_.opened) seams_.opened(name, fd.get());
            struct stat seen;
            Judge(at, fd.get(), seen);
            if (S_ISLNK(seen.st_mode)) {
                if (!policy_.followLinks) Refuse(at + " is a link");
                if (++links > kMostLinks) Unchecked(at, ELOOP);
                std::string target(static_cast<size_t>(seen.st_size) + 1, '\0');
                ssize_t length;
                while ((length = ::readlinkat(fd.get(), "", &target[0], target.size())) >=
                       static_cast<ssize_t>(target.size()))
                    target.resize(target.size() * 2);  // it grew since the fstat
                if (length < 0) Unchecked(at, errno);
                target.resize(static_cast<size_t>(length));
                if (target.empty()) return Place(std::move(reached), -1, name, Fd(), at);  // the kernel follows none
                if (target[0] == '/') Start("/");
                PutInFront(target, names);
                if (lastOwn) lastIsLink = true;
                continue;
            }
            if (!names.empty()) {
                if (!S_ISDIR(seen.st_mode)) Fail("cannot open", ENOTDIR);
                held_.push_back(Held{std::move(fd), at, seen});
                continue;
            }
            // The file itself (or whatever holds its name: Read says what).
            return Place(std::move(reached), held_.back().fd.Release(), name, std::move(fd), lastIsLink ? at : path_);
        }
        // PATH names a folder ("/", "x/.."): no file to read.
        Held &folder = held_.back();
        Fd self(::dup(folder.fd.get()));
        if (self.get() < 0) Unchecked(folder.text, errno);
        return Place(std::move(reached), folder.fd.Release(), ".", std::move(self), path_);
    }

private:
    [[noreturn]] void Refuse(const std::string &why) const { throw IoError(path_ + ": refused: " + why); }
    [[noreturn]] void Fail(const char *what, int error) const {
        throw IoError(path_ + ": " + what + ": " + std::strerror(error));
    }
    [[noreturn]] void Unchecked(const std::string &name, int error) const {
        throw IoError(path_ + ": cannot check the way to it: " + name + ": " + std::strerror(error));
    }

    static int Retried(const std::function<int()> &call) {
        int result;
        do {
            result = call();
        } while (result < 0 && errno == EINTR);
        return result;
    }

    // The walk (again) from the folder TEXT names: `/`, or the current one.
    void Start(const std::string &text) {
        const char *name = text == "/" ? "/" : ".";
        Fd fd(Retried([&] { return ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (fd.get() < 0) Unchecked(text, errno);
        struct stat seen;
        Judge(text, fd.get(), seen);
        held_.clear();
        held_.push_back(Held{std::move(fd), text, seen});
    }

    // `..`: the folder held before the last one, or the parent of the first
    // (the kernel's `..` of `/` is `/`).
    void Up() {
        if (held_.size() > 1) {
            held_.pop_back();
            return;
        }
        Held &first = held_.front();
        if (first.text == "/") return;
        Fd fd(Retried([&] { return ::openat(first.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        const std::string text = ParentOf(first.text);
        if (fd.get() < 0) Fail("cannot open", errno);
        struct stat seen;
        Judge(text, fd.get(), seen);
        first = Held{std::move(fd), text, seen};
    }

    // What the descriptor FD of AT shows, into SEEN, judged by the policy;
    // an owner other than root's confines the rest of the walk.
    void Judge(const std::string &at, int fd, struct stat &seen) {
        if (::fstat(fd, &seen) != 0) Unchecked(at, errno);
        if (policy_.refuseUserFileSystems) {
            struct statfs system;
            const int got = seams_.statfs ? seams_.statfs(fd, &system) : ::fstatfs(fd, &system);
            if (got != 0) Unchecked(at, errno);
            if (system.f_type == FUSE_SUPER_MAGIC)
                Refuse(at + " is on a FUSE file system, whose owners a user may control");
            if (system.f_type == PROC_SUPER_MAGIC)
                Refuse(at + " is on the proc file system, whose links are not followed");
        }
        if (policy_.confinement == WalkPolicy::Confinement::kAtFirstOwner && seen.st_uid != 0) {
            Confine(seen.st_uid);
        } else if (seen.st_uid == 0 && S_ISDIR(seen.st_mode) && !(seen.st_mode & S_ISVTX) && policy_.othersMayWrite) {
            // Where they may put a link in place of any name (not so in a sticky folder).
            const std::string why = policy_.othersMayWrite(fd, seen);
            if (!why.empty()) Refuse(at + " is a folder of root's that others may write " + why);
        }
    }

    // UID's rights for the rest of the walk: the first account other than
    // root's takes them; a second, or an owner with no account, is refused.
    void Confine(uid_t uid) {
        if (std::any_of(accounts_.begin(), accounts_.end(), [&](const Profile &a) { return a.uid == uid; })) return;
        errno = 0;
        const passwd *entry = ::getpwuid(uid);
        if (!entry) {
            // getpwuid(3): these say the lookup failed; anything else, that there is no such account.
            if (errno == EIO || errno == EINTR || errno == EMFILE || errno == ENFILE || errno == ENOMEM ||
                errno == ERANGE)
                throw IoError(path_ + ": cannot look up the account of uid " + std::to_string(uid) + ": " +
                              std::strerror(errno));
            Refuse("the path passes through an entry of uid " + std::to_string(uid) + ", which has no account");
        }
        Profile account;
        account.file = path_;
        account.uid = uid;
        account.gid = entry->pw_gid;
        account.account = entry->pw_name ? entry->pw_name : "";
        accounts_.push_back(std::move(account));
        if (accounts_.size() > 1) Refuse("the path passes through entries of " + Listed(accounts_));
        *rights_ = std::make_unique<AccountRights>(accounts_.front());
    }

    // The file NAME in FOLDER (or -1: missing), held by FILE (or none: missing),
    // replaced as TARGET names it.
    Reached Place(Reached reached, int folder, const std::string &name, Fd file, const std::string &target) {
        reached.file = platform::SettingsFileIn(folder, name, file.Release(), path_, target);
        return reached;
    }

    const std::string path_;
    const WalkPolicy &policy_;
    const WalkSeams &seams_;
    std::vector<Held> held_;
    std::vector<Profile> accounts_;  // whose rights the walk has (at most one)
    std::unique_ptr<AccountRights> *rights_ = nullptr;
};

}  // namespace

Reached::Reached() = default;
Reached::Reached(Reached &&) noexcept = default;
Reached::~Reached() = default;

std::string OthersMayWriteFolder(int fd, const struct stat &folder) {
    if ((folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != 0)) return ModeAndGroup(folder);
    return AccessListLetsOthersWrite(fd);
}

WalkPolicy FilePolicy() {
    WalkPolicy policy;
    policy.confinement = WalkPolicy::Confinement::kAtFirstOwner;
    policy.othersMayWrite = OthersMayWriteFolder;
    return policy;
}

// The account's rights from the start, as a run over the profiles always
// had them: what it meets on the way is theirs to reach or not.
WalkPolicy ProfilePolicy() {
    WalkPolicy policy;
    policy.confinement = WalkPolicy::Confinement::kFromStart;
    return policy;
}

Reached Walk(const std::string &path, const WalkPolicy &policy, const Profile *account, SettingsFile::Access access,
             const WalkSeams &seams) {
    (void)access;
    return Walker(path, policy, seams).Run(account);
}

Reached Reach(const std::string &path, const Profile *account, SettingsFile::Access access) {
    if (::geteuid() != 0) {
        Reached reached;
        reached.file = OpenNamedFile(path, access);
        return reached;
    }
    return Walk(path, account ? ProfilePolicy() : FilePolicy(), account, access);
}

}  // namespace lumaset::cli
