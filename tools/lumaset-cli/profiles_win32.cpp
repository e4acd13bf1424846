// The profiles listed under ProfileList, each with its deployment folder as
// the runtime's deployment library names it.
#include "profiles.h"

#include "ByteStreams.h"
#include "profile_walk_win32.h"
#include "profiles_win32.h"
#include "user_home.h"
#include "utf16.h"
#include "win32.h"
#include "win32_files.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace lumaset::cli {

using utf16::Utf8;

namespace {

// The key opened under HKEY_LOCAL_MACHINE; the next line spells the same key as messages print it,
// so the two must name the same key.
const wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char kProfileListName[] = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The expanded ProfileImagePath of the profile key NAME; false with *problem
// set when it cannot be had, false with *problem empty when it has none.
bool ProfilePath(HKEY list, const std::wstring &name, std::wstring *path, std::string *problem) {
    // Prefix of every problem line for this profile key, so each message says which subkey it is
    // about.
    const std::string where = std::string(kProfileListName) + "\\" + Utf8(name);
    lumaset::win32::RegistryKey profile;
    // The 64-bit view again: a subkey opened without it is redirected for a
    // 32-bit program.
    LSTATUS status = profile.open(list, name.c_str(), KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    if (status != ERROR_SUCCESS) {
        *problem = where + ": cannot open: " + lumaset::win32::errorText(status);
        return false;
    }
    DWORD type = 0, size = 0;
    // This first query passes no buffer, so it only learns the type and the size in bytes; a
    // missing value is no problem, and the caller skips the key silently.
    status = RegQueryValueExW(profile.get(), L"ProfileImagePath", nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return false;  // a key that names no folder
    // One character beyond the reported size is kept: a stored string need not end in a null, and
    // the spare null stops the find below inside the buffer. For example, 40 bytes give 21
    // characters.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Asks for at most the bytes the first query reported; if the value grew in between, the
        // second query fails with ERROR_MORE_DATA and is reported as unreadable.
        size = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
        status = RegQueryValueExW(profile.get(), L"ProfileImagePath", nullptr, &type,
                                  reinterpret_cast<BYTE *>(&value[0]), &size);
    } else if (status == ERROR_SUCCESS) {
        *problem = where + ": ProfileImagePath is not a string";
        return false;
    }
    if (status != ERROR_SUCCESS) {
        *problem = where + ": cannot read ProfileImagePath: " + lumaset::win32::errorText(status);
        return false;
    }
    // Cuts at the first null or at the bytes actually written, whichever comes first: 40 bytes
    // with no null leave 20 characters.
    value.resize(std::min<size_t>(value.find(L'\0'), size / sizeof(wchar_t)));
    // An empty path is treated like a missing value: no profile and no problem.
    if (value.empty()) return false;
    // Windows itself stores it as REG_EXPAND_SZ (%SystemDrive%\Users\name).
    const DWORD needed = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    std::wstring expanded(needed, L'\0');
    if (needed == 0 || ExpandEnvironmentStringsW(value.c_str(), &expanded[0], needed) == 0) {
        *problem = where + ": cannot expand ProfileImagePath: " + lumaset::win32::errorText(GetLastError());
        return false;
    }
    // Drops the terminating null so the path holds only the expanded text.
    expanded.resize(expanded.find(L'\0'));
    *path = expanded;
    return true;
}

}  // namespace

AllUsersFiles ListAllUsersFiles() {
    AllUsersFiles all;
    lumaset::win32::RegistryKey list;
    // KEY_WOW64_64KEY makes a 32-bit build read the same list as a 64-bit one.
    const LSTATUS status = list.open(HKEY_LOCAL_MACHINE, kProfileList, KEY_READ | KEY_WOW64_64KEY);
    if (status != ERROR_SUCCESS)
        throw IoError(std::string(kProfileListName) + ": cannot open: " + lumaset::win32::errorText(status));
    // Failing to enumerate throws and ends the whole list, unlike a single profile's trouble,
    // which is collected in problems and skipped.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];  // a key name has at most 255 characters
        // Goes in as the buffer's size in characters and comes back as the name's length without
        // its null.
        DWORD length = 256;
        const LSTATUS next = RegEnumKeyExW(list.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (next == ERROR_NO_MORE_ITEMS) break;
        if (next != ERROR_SUCCESS)
            throw IoError(std::string(kProfileListName) + ": cannot list: " + lumaset::win32::errorText(next));
        std::wstring path;
        std::string problem;
        if (ProfilePath(list.get(), std::wstring(name, length), &path, &problem)) {
            Profile profile;
            // A path that does not convert to UTF-8 becomes a problem line rather than a profile.
            if (lumaset::utf16::toUtf8(std::wstring_view(path), &profile.folder)) {
                profile.file = deploy::profileHome(profile.folder) + "\\deployment.properties";
                profile.below = deploy::profileHomeBelow();
                all.profiles.push_back(std::move(profile));
            } else {
                all.problems.push_back(std::string(kProfileListName) + "\\" + Utf8(name) +
                                       ": ProfileImagePath is no valid UTF-16");
            }
        } else if (!problem.empty()) {
            all.problems.push_back(problem);
        }
    }
    // Sorting by the bytes of file puts equal files next to each other, so unique keeps only one
    // profile per file.
    std::sort(all.profiles.begin(), all.profiles.end(),
              [](const Profile &a, const Profile &b) { return a.file < b.file; });
    all.profiles.erase(std::unique(all.profiles.begin(), all.profiles.end(),
                                   [](const Profile &a, const Profile &b) { return a.file == b.file; }),
                       all.profiles.end());
    return all;
}

const char kAllUsersHelp[] =
    "--all-users  works on every profile's file instead: the profiles listed under\n"
    "       HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList (the 64-bit\n"
    "       view; ProfileImagePath with its environment variables expanded), each\n"
    "       with AppData\\LocalLow\\Sun\\Java\\Deployment\\deployment.properties\n"
    "       (Application Data\\Sun\\Java\\Deployment where the system has no LocalLow).\n"
    "       Each is reached from its profile folder through no link that the\n"
    "       profile's user made; a profile with one is refused, with its line.\n";

// Empty, so the help adds nothing on Windows about how FILE is reached.
const char kNamedFileHelp[] = "";

// The running user's own deployment folder; on false, *path is left untouched.
bool DefaultFile(std::string *path) {
    std::string folder;
    if (!lumaset::deploy::userHome(&folder)) return false;
    *path = folder + "\\deployment.properties";
    return true;
}

// Through handles that nothing the profile's user made can redirect, and
// replaced in the folder held since (profile_walk_win32.cpp).
int OnReachedFile(const std::string &path, SettingsFile::Access access, const FileCommand &command) {
    // OpenNamedFile chooses by the run's rights between the walk by handle and a plain open; the
    // pointer keeps the file held until command returns.
    const std::unique_ptr<SettingsFile> file = OpenNamedFile(path, access);
    return command(*file);
}

int OnReachedFile(const Profile &profile, SettingsFile::Access access, const FileCommand &command) {
    // A refusal arrives as IoError from the walk and goes to the caller, which reports it and
    // moves on.
    const std::unique_ptr<SettingsFile> file = OpenProfileFile(profile, access);
    return command(*file);
}

bool RefuseRedirectionsOfStandardUsers(const std::function<bool(int, void *, size_t)> &call) {
    // PROCESS_MITIGATION_POLICY's ProcessRedirectionTrustPolicy and the
    // EnforceRedirectionTrust bit of its flags (Windows 10 2004 SDK).
    const int kRedirectionTrustPolicy = 16;
    DWORD flags = 1;
    // A test's call gets the same policy number and flag word the system would get, and its result
    // is returned as is.
    if (call) return call(kRedirectionTrustPolicy, &flags, sizeof flags);
    // Looked up at run time, so the tool still runs where kernel32 lacks the function; there the
    // result is false.
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessMitigationPolicy");
    if (!proc) return false;
    using SetPolicy = BOOL(WINAPI *)(int, PVOID, SIZE_T);
    SetPolicy set;
    // memcpy moves the address into the function pointer type without a cast between the two
    // pointer types.
    std::memcpy(&set, &proc, sizeof proc);
    return set(kRedirectionTrustPolicy, &flags, sizeof flags) != 0;
}

// The result is dropped: where the mitigation is not to be had, the checks of each profile's walk
// still apply.
void RefuseRedirectionsOfUsers() { RefuseRedirectionsOfStandardUsers(); }

}  // namespace lumaset::cli
