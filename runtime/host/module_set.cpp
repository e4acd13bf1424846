#include "module_set.h"

#include <cstdio>
#include <cstring>

#include "fail.h"
#include "io_block.h"
#include "utf16.h"

namespace {

using lumaset::fail;
using lumaset::win32::errorText;
using lumaset::win32::Handle;

bool writeAll(HANDLE file, const uint8_t *data, size_t length) {
    while (length > 0) {
        DWORD chunk = length > (1u << 20) ? (1u << 20) : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

// True when FILE holds exactly IMAGE.
bool holdsExactly(HANDLE file, const std::vector<uint8_t> &image) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) != image.size()) return false;
    std::vector<uint8_t> block(lumaset::kIoBlockSize);
    size_t at = 0;
    while (at < image.size()) {
        DWORD got = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) || got == 0) return false;
        if (got > image.size() - at || std::memcmp(block.data(), image.data() + at, got) != 0) return false;
        at += got;
    }
    return true;
}

// A security descriptor whose access list admits the current user and the
// system alone, passed on to everything created below the folder that gets
// it: where the temporary folder is shared, no other account can put a
// library there for a module's imports. Built only of calls that Vista has.
class PrivateFolderSecurity {
public:
    PrivateFolderSecurity() = default;
    PrivateFolderSecurity(const PrivateFolderSecurity &) = delete;
    PrivateFolderSecurity &operator=(const PrivateFolderSecurity &) = delete;

    bool build(std::string *error) {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return failed(error);
        Handle token(raw);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        if (size == 0) return failed(error);
        user_.resize(size);
        if (!GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) return failed(error);
        PSID user = reinterpret_cast<TOKEN_USER *>(user_.data())->User.Sid;

        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID system = system_;
        if (!InitializeSid(system, &nt, 1)) return failed(error);
        *GetSidSubAuthority(system, 0) = SECURITY_LOCAL_SYSTEM_RID;

        const DWORD aceHeader = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
        acl_.resize(sizeof(ACL) + 2 * aceHeader + GetLengthSid(user) + GetLengthSid(system));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, user) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, system) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            // Nothing inherited from the temporary folder widens the list.
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return failed(error);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        return true;
    }
    SECURITY_ATTRIBUTES *attributes() { return &attributes_; }

private:
    static bool failed(std::string *error) {
        return fail(error, "cannot build the access list of a private folder: " + errorText(GetLastError()));
    }

    std::vector<uint8_t> user_;  // TOKEN_USER
    DWORD system_[(SECURITY_MAX_SID_SIZE + sizeof(DWORD) - 1) / sizeof(DWORD)] = {};
    std::vector<uint8_t> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

bool ModuleSet::makeFolder(std::string *error) {
    if (!folder_.empty()) return true;
    PrivateFolderSecurity security;
    if (!security.build(error)) return false;
    // Wide: the user's temporary folder may lie outside the ANSI code page.
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length >= MAX_PATH + 1) return fail(error, "no usable temporary folder");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t folder[MAX_PATH];
        int n =
            _snwprintf(folder, MAX_PATH, L"%lsjrt%lu-%lx-%u", temp, static_cast<unsigned long>(GetCurrentProcessId()),
                       static_cast<unsigned long>(GetTickCount()), attempt);
        if (n < 0 || n >= MAX_PATH) return fail(error, "temporary folder path too long");
        if (CreateDirectoryW(folder, security.attributes())) {
            folder_ = folder;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(error, "cannot create a temporary folder: " + errorText(GetLastError()));
    }
    return fail(error, "cannot create a temporary folder");
}

HMODULE ModuleSet::load(const std::vector<uint8_t> &image, const std::string &baseName, std::string *error) {
    if (!makeFolder(error)) return nullptr;
    std::wstring name;
    if (!lumaset::utf16::toWide(baseName, &name)) {
        fail(error, "module name is no valid text");
        return nullptr;
    }
    wchar_t path[MAX_PATH];
    int n = _snwprintf(path, MAX_PATH, L"%ls\\%u-%ls.dll", folder_.c_str(), ++counter_, name.c_str());
    if (n < 0 || n >= MAX_PATH) {
        fail(error, "module path too long");
        return nullptr;
    }
    {
        // A new file only: an existing one, whoever made it, is never reused.
        Handle out(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!out.valid()) {
            fail(error, "cannot create the module file: " + errorText(GetLastError()));
            return nullptr;
        }
        if (!writeAll(out.get(), image.data(), image.size())) {
            DWORD code = GetLastError();
            out.reset();
            DeleteFileW(path);
            fail(error, "cannot write the module file: " + errorText(code));
            return nullptr;
        }
    }
    // The loader must open the file for reading, which a handle with write
    // access would forbid; so the writer closes and this reader, which lets
    // nobody write, rename or delete, takes over. Reading the file back
    // through it proves that nobody changed it in between.
    Handle held(CreateFileW(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!held.valid()) {
        DWORD code = GetLastError();
        DeleteFileW(path);
        fail(error, "cannot reopen the module file: " + errorText(code));
        return nullptr;
    }
    if (!holdsExactly(held.get(), image)) {
        fail(error, "the module file was changed by someone else");
        return nullptr;  // closing the handle deletes the file
    }
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        fail(error, errorText(GetLastError()));
        return nullptr;
    }
    loaded_.push_back({module, std::move(held), path});
    return module;
}

void ModuleSet::releaseAll() {
    while (!loaded_.empty()) {
        Loaded &last = loaded_.back();
        FreeLibrary(last.module);
        last.file.reset();               // deletes the file
        DeleteFileW(last.path.c_str());  // in case the system kept it
        loaded_.pop_back();
    }
    if (!folder_.empty()) {
        RemoveDirectoryW(folder_.c_str());
        folder_.clear();
    }
}
