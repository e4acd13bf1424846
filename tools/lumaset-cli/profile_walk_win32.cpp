// The walk to a profile's settings file, and to a privileged run's FILE.
#include "profile_walk_win32.h"

#include "ByteStreams.h"
#include "path_walk_win32.h"
#include "profiles.h"
#include "utf16.h"

#include <windows.h>

namespace lumaset::cli {

namespace {

// PATH in full as the system spells it: without \\?\, absolute, with its
// forward slashes, dots and short names gone, as far as it exists.
std::wstring FullPath(std::wstring path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\" + path.substr(7);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    std::wstring full;
    if (!platform::FullPathName(path, &full)) return path;
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    // The long names of as much of the path as exists; the rest as given.
    for (size_t end = full.size();;) {
        const std::wstring head = full.substr(0, end);
        const DWORD size = GetLongPathNameW(head.c_str(), nullptr, 0);
        if (size != 0) {
            std::wstring longer(size, L'\0');
            const DWORD got = GetLongPathNameW(head.c_str(), &longer[0], size);
            if (got != 0 && got < size) {
                longer.resize(got);
                return longer + full.substr(end);
            }
        }
        const size_t slash = end == 0 ? std::wstring::npos : full.find_last_of(L'\\', end - 1);
        if (slash == std::wstring::npos || slash < 3) return full;
        end = slash;
    }
}

// Whether the run holds the administrators' rights (the system account does).
bool Privileged() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    const bool known = CheckTokenMembership(nullptr, administrators, &member) != 0;
    FreeSid(administrators);
    return known && member;
}

}  // namespace

std::unique_ptr<SettingsFile> WalkToFile(const std::string &profile, const std::vector<std::string> &below,
                                         const std::string &name, const std::string &shown, SettingsFile::Access access,
                                         const platform::Seams &seams) {
    std::string path = profile;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    // The way to the profile folder is the system's, and an administrator's
    // link on it (a moved C:\Users) is followed; the profile folder itself
    // is its user's to replace by a link, and so is everything below it.
    const PathPrefix where = ParsePath(utf16::Wide<IoError>(path));
    HandleWalkPolicy policy = PrivilegedPolicy();
    policy.confinedFrom = where.names.empty() ? 0 : where.names.size() - 1;
    for (const std::string &step : below)
        path += "\\" + step;
    return WalkToFileAt(path + "\\" + name, shown, policy, access, seams);
}

bool InsideProfile(const std::string &path, const std::string &profile, std::vector<std::string> *below,
                   std::string *name) {
    const std::wstring file = FullPath(utf16::Wide<IoError>(path)), folder = FullPath(utf16::Wide<IoError>(profile));
    if (folder.empty() || file.size() <= folder.size() + 1 || file[folder.size()] != L'\\' ||
        CompareStringOrdinal(file.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    std::vector<std::string> steps;
    for (size_t at = folder.size() + 1; at <= file.size();) {
        size_t end = file.find(L'\\', at);
        if (end == std::wstring::npos) end = file.size();
        if (end > at) steps.push_back(utf16::Utf8(file.substr(at, end - at)));
        at = end + 1;
    }
    if (steps.empty()) return false;
    *name = steps.back();
    steps.pop_back();
    *below = std::move(steps);
    return true;
}

std::unique_ptr<SettingsFile> OpenProfileFile(const Profile &profile, SettingsFile::Access access) {
    return WalkToFile(profile.folder, profile.below, "deployment.properties", profile.file, access);
}

std::unique_ptr<SettingsFile> OpenNamedFile(const std::string &path, SettingsFile::Access access) {
    // An administrator who names one user's file is in that user's folders
    // just the same as a run over every profile: the FILE is walked from the
    // root of its volume, and confined from the first folder that is a
    // profile's, however it is spelt.
    if (Privileged()) {
        RefuseRedirectionsOfStandardUsers();
        HandleWalkPolicy policy = PrivilegedPolicy();
        std::vector<FileIdentity> confining;
        for (const Profile &profile : ListAllUsersFiles().profiles) {
            const std::vector<FileIdentity> identities = ProfileIdentities(profile.folder, profile.below, policy);
            confining.insert(confining.end(), identities.begin(), identities.end());
        }
        policy.confining = std::move(confining);
        return WalkToFileAt(path, path, policy, access);
    }
    return std::make_unique<SettingsFile>(path, access);
}

}  // namespace lumaset::cli
