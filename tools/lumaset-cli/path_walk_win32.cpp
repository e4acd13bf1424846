// The walk by handle: prefixes, identities, links followed by hand.
#include "path_walk_win32.h"

#include "ByteStreams.h"
#include "nt_options.h"
#include "utf16.h"
#include "win32.h"

#include <sddl.h>
#include <aclapi.h>

#include <cstring>

namespace lumaset::cli {

using platform::HeldFolder;
using utf16::Utf8;
using Held = std::shared_ptr<const HeldFolder>;

namespace {

bool StartsWith(const std::wstring &text, const wchar_t *prefix) {
    const size_t length = std::wcslen(prefix);
    return text.size() >= length && CompareStringOrdinal(text.c_str(), static_cast<int>(length), prefix,
                                                         static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

bool IsDrive(const std::wstring &text) {
    return text.size() >= 2 && text[1] == L':' &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
           (text.size() == 2 || text[2] == L'\\');
}

// REST, after a volume's root, as its names; false when one is . or ..
bool Names(const std::wstring &rest, std::vector<std::wstring> *names) {
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.find(L'\\', at);
        if (end == std::wstring::npos) end = rest.size();
        const std::wstring name = rest.substr(at, end - at);
        if (name == L"." || name == L"..") return false;
        if (!name.empty()) names->push_back(name);
        at = end + 1;
    }
    return true;
}

// The SID of the run's own account, as text.
std::string RunAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    lumaset::win32::Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    wchar_t *text = nullptr;
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text))
        return "";
    const std::string sid = Utf8(text);
    LocalFree(text);
    return sid;
}

// The owner of the file open as HANDLE, as a SID's text; empty when it cannot be read.
std::string OwnerOf(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return "";
    wchar_t *text = nullptr;
    std::string sid;
    if (owner && ConvertSidToStringSidW(owner, &text)) {
        sid = Utf8(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sid;
}

const ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Walker {
public:
    Walker(const HandleWalkPolicy &policy, const platform::Seams &seams, const std::string &shown)
        : policy_(policy), seams_(seams), shown_(shown) {}

    // The folder that the first COUNT names of WHERE lead to, held; empty
    // when one is missing. From CONFINEDFROM on every entry is a profile's.
    Held Folder(const PathPrefix &where, size_t count, size_t confinedFrom) {
        Held folder = Root(where);
        for (size_t i = 0; folder && i < count; ++i)
            folder = Step(folder, where.names[i], i >= confinedFrom);
        return folder;
    }

    // The settings file that PATH names.
    std::unique_ptr<SettingsFile> File(const std::wstring &path, SettingsFile::Access access) {
        const PathPrefix where = Checked(ParsePath(path));
        if (where.names.empty()) refuse("names no file");
        Held folder = Folder(where, where.names.size() - 1, policy_.confinedFrom);
        const std::wstring &name = where.names.back();
        if (folder && !folder->confined()) {
            // Outside a profile the file itself may be a link.
            std::wstring target;
            if (FileLink(*folder, name, &target)) return File(target, access);
        }
        auto file = platform::SettingsFileIn(folder, Utf8(name), shown_, access, seams_);
        if (folder && !folder->confined() && !file->Missing()) {
            // Opened by the system, which follows a link put there since.
            const HANDLE opened = platform::OpenedHandle(*file);
            std::wstring final;
            if (!platform::FinalPath(opened, &final) || !InFolder(final, *folder))
                refuse(Utf8(name) + " changed while it was walked");
            platform::HandleFacts facts;
            if (policy_.othersMayWrite && policy_.othersMayWrite(folder->handle()) &&
                platform::FactsOf(seams_, opened, &facts) && facts.links > 1)
                refuse(Utf8(name) + " has " + std::to_string(facts.links) +
                       " names (a hard link in a folder others may write)");
        }
        return file;
    }

    [[noreturn]] void refuse(const std::string &why) const { throw IoError(shown_ + ": refused: " + why); }

private:
    // A final path (FinalPath: no \\?\, \\server for \\?\UNC\server), parsed
    // as it is: it is absolute already, and a drive's root stays the root.
    PathPrefix Parsed(const std::wstring &final) const {
        PathPrefix where = ParsePath(final.compare(0, 2, L"\\\\") == 0 ? final : L"\\\\?\\" + final);
        return Checked(where);
    }

    // WHERE, refused unless a path on a local volume.
    PathPrefix Checked(const PathPrefix &where) const {
        switch (where.kind) {
            case PathPrefix::Kind::kVolume:
                return where;
            case PathPrefix::Kind::kRemote:
                refuse("a file on a remote volume, whose owners are the server's");
            case PathPrefix::Kind::kDevice:
                refuse("a device, not a file on a disk");
            case PathPrefix::Kind::kDots:
                refuse("a \\\\?\\ path with . or .. among its names");
        }
        refuse("a device, not a file on a disk");
    }

    // The held folder FOLDER marked confined when it is one of the policy's.
    Held Mark(std::shared_ptr<HeldFolder> folder) const {
        FileIdentity identity;
        if (!folder->confined() && !policy_.confining.empty() && IdentityOf(folder->handle(), &identity))
            for (const FileIdentity &confining : policy_.confining)
                if (confining == identity) folder->Confine();
        return folder;
    }

    // The root of WHERE's volume, held. A drive letter may stand for a folder
    // (subst): that folder is then reached again from the root of the volume
    // it is on, through whatever profile it lies in.
    Held Root(const PathPrefix &where) {
        lumaset::win32::Handle handle;
        const DWORD error =
            platform::OpenIn(nullptr, where.root, platform::kFolderAccess | READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE, &handle, seams_);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return nullptr;
        if (error != ERROR_SUCCESS) platform::FailOpen(shown_, "cannot open the root of its volume", error);
        std::wstring rootFinal;
        if (!platform::FolderFinalPath(handle.get(), &rootFinal))
            platform::Fail(shown_, "cannot tell where the root of its volume is", GetLastError());
        auto root = std::make_shared<HeldFolder>(std::move(handle), std::move(rootFinal));
        const PathPrefix final = Parsed(root->final());
        if (final.names.empty()) return Mark(root);
        return Again(*root, final);
    }

    // The folder REACHED (its handle) is at WHERE: reached again from the
    // root of its volume, name by name, and the same folder at the end.
    Held Again(const HeldFolder &reached, const PathPrefix &where) {
        if (++links_ > kMaxLinks) refuse("more than " + std::to_string(kMaxLinks) + " links on the way");
        Held again = Folder(where, where.names.size(), static_cast<size_t>(-1));
        FileIdentity was, is;
        if (!again || !IdentityOf(reached.handle(), &was) || !IdentityOf(again->handle(), &is) || !(was == is))
            refuse(Utf8(reached.final()) + " changed while it was walked");
        return again;
    }

    // Whether PATH (a final path) is an entry of FOLDER.
    static bool InFolder(const std::wstring &path, const HeldFolder &folder) {
        const size_t slash = path.find_last_of(L'\\');
        return slash != std::wstring::npos && platform::SamePath(path.substr(0, slash), folder.final());
    }

    // Whether ENTRY, NAME opened in the unconfined FOLDER without following
    // a link, is one: Windows shows a link on its handle, Wine on its path
    // (a folder) or, as Wine follows it all the same, in a final path
    // outside FOLDER (a file too).
    bool IsLink(const HeldFolder &folder, const std::wstring &name, HANDLE entry) const {
        const std::string shown = Utf8(name);
        platform::HandleFacts facts;
        if (!platform::FactsOf(seams_, entry, &facts))
            platform::Fail(shown_, ("cannot read what " + shown + " is").c_str(), GetLastError());
        const DWORD byPath = GetFileAttributesW(folder.PathOf(name).c_str());
        std::wstring where;
        if (!platform::FinalPath(entry, &where))
            platform::Fail(shown_, ("cannot tell where " + shown + " is").c_str(), GetLastError());
        return (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
               (byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) ||
               !InFolder(where, folder);
    }

    // The link NAME in FOLDER whose owner is OWNER, followed where the
    // policy allows (else refused): the path it leads to.
    void MayFollow(const std::wstring &name, const std::string &owner) {
        if (!policy_.mayFollow || !policy_.mayFollow(owner))
            refuse(Utf8(name) + " is a link that " + owner +
                   " made, not an administrator, the system or this run's account");
        if (++links_ > kMaxLinks) refuse("more than " + std::to_string(kMaxLinks) + " links on the way");
    }

    // The link ENTRY (NAME in FOLDER, opened without following it) followed
    // by the system: where it leads, and that open in FOLLOWED.
    void Target(const HeldFolder &folder, const std::wstring &name, HANDLE entry, bool directory, std::wstring *target,
                lumaset::win32::Handle *followed) {
        const std::string shown = Utf8(name);
        const std::string owner = OwnerOf(entry);
        if (owner.empty()) platform::Fail(shown_, ("cannot read the owner of " + shown).c_str(), GetLastError());
        MayFollow(name, owner);
        // A folder opened as it is held, in case it is held from here on.
        const DWORD opened =
            directory ? folder.Open(name, platform::kFolderAccess | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    FILE_OPEN, FILE_DIRECTORY_FILE, shown_, seams_, followed)
                      : folder.Open(name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, shown_, seams_, followed);
        if (opened != ERROR_SUCCESS) platform::FailOpen(shown_, ("cannot follow " + shown).c_str(), opened);
        if (!platform::FinalPath(followed->get(), target))
            platform::Fail(shown_, ("cannot tell where " + shown + " leads").c_str(), GetLastError());
    }

    // Whether NAME, the file in the unconfined FOLDER, is a link the policy
    // follows (else refused), and the path it leads to.
    bool FileLink(const HeldFolder &folder, const std::wstring &name, std::wstring *target) {
        if (SeamLink(name)) {
            MayFollow(name, seams_.link.owner);
            *target = seams_.link.target;
            return true;
        }
        lumaset::win32::Handle entry;
        const DWORD error = folder.Open(name, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, FILE_OPEN,
                                        FILE_OPEN_REPARSE_POINT, shown_, seams_, &entry);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        if (error != ERROR_SUCCESS) platform::FailOpen(shown_, ("cannot open " + Utf8(name)).c_str(), error);
        if (!IsLink(folder, name, entry.get())) return false;
        lumaset::win32::Handle followed;
        Target(folder, name, entry.get(), false, target, &followed);
        // A reparse point that leads nowhere else (a cloud or deduplicated
        // file of a trusted owner) is the file itself.
        return !platform::SamePath(*target, folder.final() + L"\\" + name);
    }

    bool SeamLink(const std::wstring &name) const {
        return !seams_.link.name.empty() && platform::SamePath(seams_.link.name, name);
    }

    // The folder at TARGET, where a link led, walked from its volume's root;
    // the same as FOLLOWED (when valid) at the end.
    Held Followed(const std::wstring &name, const std::wstring &target, const lumaset::win32::Handle &followed) {
        const PathPrefix where = Parsed(target);
        Held again = Folder(where, where.names.size(), static_cast<size_t>(-1));
        if (!again || !followed.valid()) return again;
        FileIdentity was, is;
        if (!IdentityOf(followed.get(), &was) || !IdentityOf(again->handle(), &is) || !(was == is))
            refuse(Utf8(name) + " changed while it was walked");
        return again;
    }

    // NAME in FOLDER, held; empty when it is missing.
    Held Step(const Held &folder, const std::wstring &name, bool confineHere) {
        DWORD error = ERROR_SUCCESS;
        if (folder->confined() || confineHere) return platform::HoldIn(folder, name, true, shown_, seams_, &error);
        if (SeamLink(name)) {
            MayFollow(name, seams_.link.owner);
            return Followed(name, seams_.link.target, lumaset::win32::Handle());
        }
        // Held as every folder is, and READ_CONTROL for a link's owner.
        lumaset::win32::Handle entry;
        error = folder->Open(name, platform::kFolderAccess | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, shown_, seams_, &entry);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return nullptr;
        if (error != ERROR_SUCCESS) platform::FailOpen(shown_, "cannot open", error);
        if (IsLink(*folder, name, entry.get())) {
            std::wstring target;
            lumaset::win32::Handle followed;
            Target(*folder, name, entry.get(), true, &target, &followed);
            // A reparse point that the system names by its own path (a
            // volume mounted in a folder, a cloud folder) is held as the
            // system opened it: walked again, it would lead there again.
            if (!platform::SamePath(target, folder->final() + L"\\" + name)) return Followed(name, target, followed);
            entry = std::move(followed);
        }
        // Its long name, for the checks of its entries.
        std::wstring final;
        if (!platform::FolderFinalPath(entry.get(), &final))
            platform::Fail(shown_, ("cannot tell where " + Utf8(name) + " is").c_str(), GetLastError());
        return Mark(std::make_shared<HeldFolder>(std::move(entry), std::move(final), folder));
    }

    const HandleWalkPolicy &policy_;
    const platform::Seams &seams_;
    const std::string shown_;
    int links_ = 0;
};

}  // namespace

PathPrefix ParsePath(const std::wstring &path) {
    PathPrefix where;
    std::wstring full = path;
    if (!StartsWith(path, L"\\\\?\\") && !StartsWith(path, L"\\??\\") && !platform::FullPathName(path, &full))
        return where;  // no path at all: nothing on a disk
    std::wstring rest;
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\??\\") || StartsWith(full, L"\\\\.\\")) {
        rest = full.substr(4);
        if (StartsWith(rest, L"UNC\\") || CompareStringOrdinal(rest.c_str(), -1, L"UNC", -1, TRUE) == CSTR_EQUAL) {
            where.kind = PathPrefix::Kind::kRemote;
            return where;
        }
        if (IsDrive(rest)) {
            where.root = L"\\??\\" + rest.substr(0, 2) + L"\\";
            rest = rest.substr(2);
        } else if (StartsWith(rest, L"Volume{")) {
            const size_t slash = rest.find(L'\\');
            where.root = L"\\??\\" + rest.substr(0, slash) + L"\\";
            rest = slash == std::wstring::npos ? L"" : rest.substr(slash);
        } else {
            return where;  // a device: \\.\pipe\..., \\?\GLOBALROOT\...
        }
    } else if (StartsWith(full, L"\\\\")) {
        where.kind = PathPrefix::Kind::kRemote;
        return where;
    } else if (IsDrive(full)) {
        where.root = L"\\??\\" + full.substr(0, 2) + L"\\";
        rest = full.substr(2);
    } else {
        return where;
    }
    where.kind = Names(rest, &where.names) ? PathPrefix::Kind::kVolume : PathPrefix::Kind::kDots;
    return where;
}

bool FileIdentity::operator==(const FileIdentity &other) const {
    return volume == other.volume && std::memcmp(id, other.id, sizeof id) == 0;
}

bool IdentityOf(HANDLE handle, FileIdentity *identity) {
    // FILE_ID_INFO and FileIdInfo (Windows 8), which the headers for the
    // oldest system the tool runs on leave out.
    struct {
        ULONGLONG VolumeSerialNumber;
        unsigned char FileId[16];
    } info;
    const auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    if (GetFileInformationByHandleEx(handle, kFileIdInfo, &info, sizeof info)) {
        identity->volume = info.VolumeSerialNumber;
        static_assert(sizeof info.FileId == sizeof identity->id, "a 128-bit file ID");
        std::memcpy(identity->id, info.FileId, sizeof identity->id);
        return true;
    }
    // Before Windows 8: the volume's serial number and the file's index
    // (FileInternalInformation); a false match only makes a walk stricter.
    BY_HANDLE_FILE_INFORMATION basic;
    platform::HandleFacts facts;
    if (!GetFileInformationByHandle(handle, &basic) || !platform::FactsOf(handle, &facts)) return false;
    identity->volume = basic.dwVolumeSerialNumber;
    std::memset(identity->id, 0, sizeof identity->id);
    std::memcpy(identity->id, &facts.id, sizeof facts.id);
    return true;
}

std::unique_ptr<SettingsFile> WalkToFileAt(const std::string &path, const std::string &shown,
                                           const HandleWalkPolicy &policy, SettingsFile::Access access,
                                           const platform::Seams &seams) {
    return Walker(policy, seams, shown).File(utf16::Wide<IoError>(path), access);
}

std::vector<FileIdentity> ProfileIdentities(const std::string &profile, const std::vector<std::string> &below,
                                            const HandleWalkPolicy &policy, const platform::Seams &seams) {
    std::vector<FileIdentity> identities;
    try {
        Walker walker(policy, seams, profile);
        const PathPrefix where = ParsePath(utf16::Wide<IoError>(profile));
        if (where.kind != PathPrefix::Kind::kVolume) return identities;
        Held folder = walker.Folder(where, where.names.size(), static_cast<size_t>(-1));
        for (size_t step = 0; folder; ++step) {
            FileIdentity identity;
            if (!IdentityOf(folder->handle(), &identity)) break;
            identities.push_back(identity);
            if (step == below.size()) break;
            // As far as no link: what lies behind one is not the profile's.
            const std::wstring name = utf16::Wide<IoError>(below[step]);
            DWORD error = ERROR_SUCCESS;
            auto next = platform::HoldIn(folder, name, false, profile, seams, &error);
            // By its attributes alone: Wine names a folder by the drive
            // letter that stands for it, if one does.
            platform::HandleFacts facts;
            const DWORD byPath = next ? GetFileAttributesW(folder->PathOf(name).c_str()) : 0;
            if (!next || !platform::FactsOf(seams, next->handle(), &facts) ||
                (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || byPath == INVALID_FILE_ATTRIBUTES ||
                (byPath & FILE_ATTRIBUTE_REPARSE_POINT))
                break;
            folder = next;
        }
    } catch (const IoError &) {
        // A profile the walk cannot reach confines nothing: its files are
        // not reached either.
    }
    return identities;
}

bool OthersMayWrite(HANDLE folder) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return true;
    const ACCESS_MASK kWrite = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                               GENERIC_WRITE | GENERIC_ALL;
    bool others = list == nullptr;  // no list: everyone may do everything
    for (DWORD index = 0; list && !others && index < list->AceCount; ++index) {
        void *entry = nullptr;
        if (!GetAce(list, index, &entry)) {
            others = true;
            break;
        }
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // An entry only for what is created inside (CREATOR OWNER) gives nothing here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        if (!(allowed->Mask & kWrite)) continue;
        wchar_t *text = nullptr;
        if (!ConvertSidToStringSidW(const_cast<DWORD *>(&allowed->SidStart), &text)) {
            others = true;
            break;
        }
        others = !TrustedOwner(Utf8(text));
        LocalFree(text);
    }
    LocalFree(descriptor);
    return others;
}

HandleWalkPolicy PrivilegedPolicy() {
    HandleWalkPolicy policy;
    policy.mayFollow = TrustedOwner;
    policy.othersMayWrite = OthersMayWrite;
    return policy;
}

bool TrustedOwner(const std::string &sid) {
    static const char *const kTrusted[] = {
        "S-1-5-32-544",                                                    // Administrators
        "S-1-5-18",                                                        // the system account
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
    };
    for (const char *trusted : kTrusted)
        if (sid == trusted) return true;
    static const std::string self = RunAccount();
    return !self.empty() && sid == self;
}

}  // namespace lumaset::cli
