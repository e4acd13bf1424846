#include "user_home.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "utf16.h"

namespace lumaset::deploy {

namespace {

// FOLDERID_LocalAppDataLow, defined here so that no GUID library is needed.
const GUID kLocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

using GetKnownFolderPathFn = HRESULT(WINAPI *)(REFGUID, DWORD, HANDLE, PWSTR *);

struct TaskMemory {
    PWSTR text = nullptr;
    ~TaskMemory() { CoTaskMemFree(text); }
};

bool localAppDataLow(GetKnownFolderPathFn getKnownFolderPath, std::string *path) {
    TaskMemory wide;
    if (FAILED(getKnownFolderPath(kLocalAppDataLow, 0, nullptr, &wide.text)) || !wide.text || !wide.text[0])
        return false;
    return utf16::toUtf8(std::wstring_view(wide.text), path);
}

bool roamingAppData(std::string *path) {
    wchar_t buffer[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) return false;
    return utf16::toUtf8(std::wstring_view(buffer), path);
}

// Known folders exist from Windows Vista on, the oldest system the images run
// on; still looked up at run time, so that the runtime's rule for a system
// without them (Roaming, as on XP) stays whole.
FARPROC knownFolderFunction() {
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    return shell ? GetProcAddress(shell, "SHGetKnownFolderPath") : nullptr;
}

}  // namespace

bool userHome(std::string *utf8) {
    std::string base;
    FARPROC proc = knownFolderFunction();
    if (proc) {
        GetKnownFolderPathFn getKnownFolderPath;
        std::memcpy(&getKnownFolderPath, &proc, sizeof proc);
        if (!localAppDataLow(getKnownFolderPath, &base)) return false;
    } else if (!roamingAppData(&base)) {
        return false;
    }
    *utf8 = base + "\\Sun\\Java\\Deployment";
    return true;
}

std::vector<std::string> profileHomeBelow() {
    if (knownFolderFunction()) return {"AppData", "LocalLow", "Sun", "Java", "Deployment"};
    return {"Application Data", "Sun", "Java", "Deployment"};
}

std::string profileHome(const std::string &profile) {
    std::string home = profile;
    if (!home.empty() && (home.back() == '\\' || home.back() == '/')) home.pop_back();
    for (const std::string &folder : profileHomeBelow())
        home += "\\" + folder;
    return home;
}

}  // namespace lumaset::deploy
