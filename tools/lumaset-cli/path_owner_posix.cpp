// Whose rights a run as root takes on a FILE it was given: the way to the
// file is walked name by name with lstat, as the kernel would go, links
// followed by hand, so that everyone who could change a name on it is known
// before anything is opened. Not the kernel's fs.protected_symlinks: it is
// off on many systems, and covers only links in sticky folders.
#include "profiles.h"

#include "ByteStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaset::cli {

namespace {

// As many links as Linux follows on one path (MAXSYMLINKS) before ELOOP.
constexpr int kMostLinks = 40;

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

// Whether anyone but root may add, remove or rename names in a folder: its
// group (unless that is root's own) or everyone may write it.
bool OthersMayWrite(const struct stat &folder) {
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != 0);
}

std::string ModeAndGroup(const struct stat &folder) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    const group *entry = ::getgrgid(folder.st_gid);
    return std::string("mode ") + mode + ", group " +
           (entry && entry->gr_name ? std::string(entry->gr_name) : std::to_string(folder.st_gid));
}

// The owners other than root of the names on the way to PATH (each folder
// from `/`, each link and the way to its target, the file itself), each
// once, in the order met. Throws IoError: refused, when a folder of root's
// that others may write lies on the way, or when the file is missing where
// others could still create it; else when the way cannot be checked.
std::vector<uid_t> OwnersOnTheWay(const std::string &path) {
    const auto refuse = [&](const std::string &why) { throw IoError(path + ": refused: " + why); };
    const auto fail = [&](const std::string &name, int error) {
        throw IoError(path + ": cannot check the way to it: " + name + ": " + std::strerror(error));
    };
    std::deque<std::string> names;
    PutInFront(path, names);
    if (path.empty() || path[0] != '/') {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current) throw IoError(path + ": cannot find the current folder: " + std::strerror(errno));
        PutInFront(current.get(), names);
    }
    std::vector<uid_t> owners;
    const auto note = [&](const std::string &name, const struct stat &entry) {
        if (entry.st_uid != 0) {
            if (std::find(owners.begin(), owners.end(), entry.st_uid) == owners.end()) owners.push_back(entry.st_uid);
        } else if (S_ISDIR(entry.st_mode) && OthersMayWrite(entry) && !(entry.st_mode & S_ISVTX)) {
            // Where they may put a link in place of any name (not so in a sticky folder).
            refuse(name + " is a folder of root's that others may write (" + ModeAndGroup(entry) + ")");
        }
    };
    std::string folder = "/";
    struct stat entry;
    if (::lstat(folder.c_str(), &entry) != 0) fail(folder, errno);
    note(folder, entry);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".") continue;
        // FOLDER holds no link: its parent is the one the kernel goes to.
        if (name == "..") {
            folder = ParentOf(folder);
            continue;
        }
        const std::string at = Joined(folder, name);
        if (::lstat(at.c_str(), &entry) != 0) {
            if (errno != ENOENT) fail(at, errno);
            // The command fails as for any missing file, unless someone
            // else makes the name in between.
            if (::lstat(folder.c_str(), &entry) != 0) fail(folder, errno);
            if (entry.st_uid == 0 && OthersMayWrite(entry))
                refuse(at + " does not exist, and others may create it in " + folder + " (" + ModeAndGroup(entry) +
                       ")");
            break;
        }
        note(at, entry);
        if (S_ISLNK(entry.st_mode)) {
            if (++links > kMostLinks) fail(at, ELOOP);
            std::string target(static_cast<size_t>(entry.st_size) + 1, '\0');
            ssize_t length;
            while ((length = ::readlink(at.c_str(), &target[0], target.size())) >= static_cast<ssize_t>(target.size()))
                target.resize(target.size() * 2);  // it grew since the lstat
            if (length < 0) fail(at, errno);
            target.resize(static_cast<size_t>(length));
            if (target.empty()) break;  // the kernel follows no empty link
            if (target[0] == '/') folder = "/";
            PutInFront(target, names);
        } else if (S_ISDIR(entry.st_mode)) {
            folder = at;
        } else {
            break;  // the file, or a name the kernel goes through no further (ENOTDIR)
        }
    }
    return owners;
}

// "alice", "alice and bob", "alice, bob and carol".
std::string Listed(const std::vector<Profile> &accounts) {
    std::string text;
    for (size_t i = 0; i < accounts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == accounts.size() ? " and " : ", ") + accounts[i].account;
    return text;
}

}  // namespace

void AsPathOwner(const std::string &path, const std::function<void()> &work) {
    if (::geteuid() != 0) {
        work();
        return;
    }
    std::vector<Profile> accounts;
    for (const uid_t uid : OwnersOnTheWay(path)) {
        errno = 0;
        const passwd *entry = ::getpwuid(uid);
        if (!entry) {
            // getpwuid(3): these say the lookup failed; anything else, that there is no such account.
            if (errno == EIO || errno == EINTR || errno == EMFILE || errno == ENFILE || errno == ENOMEM ||
                errno == ERANGE)
                throw IoError(path + ": cannot look up the account of uid " + std::to_string(uid) + ": " +
                              std::strerror(errno));
            throw IoError(path + ": refused: the path passes through an entry of uid " + std::to_string(uid) +
                          ", which has no account");
        }
        Profile account;
        account.file = path;
        account.uid = uid;
        account.gid = entry->pw_gid;
        account.account = entry->pw_name ? entry->pw_name : "";
        accounts.push_back(std::move(account));
    }
    if (accounts.size() > 1) throw IoError(path + ": refused: the path passes through entries of " + Listed(accounts));
    if (accounts.empty())
        work();  // root's own way: root's own choice
    else
        AsProfileOwner(accounts.front(), work);
}

}  // namespace lumaset::cli
