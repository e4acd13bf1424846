// The search for the runtime's javaw.exe: the registry's JavaHome in either
// view, then the system folders and PATH. Read wide, handed back in UTF-8.
#include "launcher.h"

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include "utf16.h"
#include "win32.h"

// Tests replace this to reach failures that Wine cannot produce.
#ifndef LAUNCHER_REG_QUERY_VALUE
#define LAUNCHER_REG_QUERY_VALUE RegQueryValueExW
#endif

namespace {

// TEXT copied into BUFFER, cut after at most CAPACITY - 1 bytes where a
// character begins, so that a cut never leaves half a character behind.
void copyCut(char *buffer, unsigned capacity, const char *text) {
    size_t length = strlen(text);
    size_t kept = length < capacity ? length : capacity - 1;
    while (kept > 0 && kept < length && ((unsigned char)text[kept] & 0xC0) == 0x80)
        --kept;
    memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

const wchar_t *const runtimeKey = L"SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";

// JavaHome of the 1.6 runtime in one registry view (VIEW: 0 for the
// process's own, or KEY_WOW64_32KEY / KEY_WOW64_64KEY); false when the view
// has no usable value: none, not REG_SZ, or not a terminated text in the
// CAPACITY characters of HOME.
bool readJavaHome(REGSAM view, wchar_t *home, DWORD capacity) {
    lumaset::win32::RegistryKey key;
    if (key.open(HKEY_LOCAL_MACHINE, runtimeKey, KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return false;
    memset(home, 0, capacity * sizeof(wchar_t));
    DWORD type = 0;
    DWORD size = capacity * sizeof(wchar_t);
    if (LAUNCHER_REG_QUERY_VALUE(key.get(), L"JavaHome", NULL, &type, (BYTE *)home, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // A value that fills the buffer without a terminator is no usable text.
    return wmemchr(home, L'\0', capacity) != NULL;
}

// The registry view of the other bitness, or 0 where there is none (32-bit Windows).
REGSAM otherRegistryView() {
    if (sizeof(void *) == 8) return KEY_WOW64_32KEY;
    // Looked up at run time: the oldest systems the launcher runs on lack it.
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn isWow64Process =
        (IsWow64ProcessFn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    BOOL wow64 = FALSE;
    if (isWow64Process == NULL || !isWow64Process(GetCurrentProcess(), &wow64) || !wow64) return 0;
    return KEY_WOW64_64KEY;
}

// An absolute folder: "X:\..." or a UNC "\\server\...". A relative entry of
// PATH ("." or "bin") would name a folder below the current one.
bool isAbsoluteFolder(const wchar_t *folder, size_t length) {
    if (length >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) return true;
    return length >= 2 && (folder[0] == L'\\' || folder[0] == L'/') && (folder[1] == L'\\' || folder[1] == L'/');
}

// True when FOLDER (LENGTH characters, maybe quoted) holds a file javaw.exe
// whose full path fits BUFFER (CAPACITY bytes) in UTF-8; it is then there.
bool javawIn(const wchar_t *folder, size_t length, char *buffer, unsigned capacity) {
    if (length >= 2 && folder[0] == L'"' && folder[length - 1] == L'"') {
        folder += 1;
        length -= 2;
    }
    if (!isAbsoluteFolder(folder, length) || length > MAX_PATH) return false;
    while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/'))
        --length;
    wchar_t candidate[MAX_PATH];
    int written = _snwprintf(candidate, MAX_PATH, L"%.*ls\\javaw.exe", (int)length, folder);
    if (written < 0 || written >= MAX_PATH) return false;
    DWORD attributes = GetFileAttributesW(candidate);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    // A path that does not fit is not cut to another one.
    char utf8[MAX_PATH * 3];
    if (!lumaset::utf16::toUtf8(candidate, utf8, sizeof utf8) || strlen(utf8) >= capacity) return false;
    memcpy(buffer, utf8, strlen(utf8) + 1);
    return true;
}

// javaw.exe in the system folders, then in the folders of PATH, where runtime
// installers put it; never in the current folder nor in the launcher's own
// folder, which the system's search for a bare name would try first. By hand
// because SearchPath either includes those folders or takes PATH's relative
// entries as they stand.
bool searchSystemFoldersAndPath(char *buffer, unsigned capacity) {
    wchar_t windows[MAX_PATH];
    wchar_t folder[MAX_PATH + 16];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH && javawIn(folder, length, buffer, capacity)) return true;
    length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        // The 16-bit system folder, then the Windows folder, as the system searches them.
        _snwprintf(folder, MAX_PATH + 16, L"%ls\\system", windows);
        folder[MAX_PATH + 15] = L'\0';
        if (javawIn(folder, wcslen(folder), buffer, capacity) || javawIn(windows, length, buffer, capacity))
            return true;
    }
    // The longest environment variable the system keeps.
    wchar_t path[32768];
    length = GetEnvironmentVariableW(L"PATH", path, 32768);
    if (length == 0 || length >= 32768) return false;
    const wchar_t *entry = path;
    while (*entry != L'\0') {
        const wchar_t *end = wcschr(entry, L';');
        size_t size = end != NULL ? (size_t)(end - entry) : wcslen(entry);
        if (javawIn(entry, size, buffer, capacity)) return true;
        entry += end != NULL ? size + 1 : size;
    }
    return false;
}

}  // namespace

void findJavaw(char *buffer, unsigned capacity) {
    if (buffer == NULL || capacity == 0) return;
    buffer[0] = '\0';
    // The launcher's own registry view first, then the other bitness's
    // (a runtime of either bitness runs the payload). Read wide: a runtime
    // installed under a folder outside the ANSI code page is found too.
    wchar_t home[MAX_PATH];
    REGSAM other = otherRegistryView();
    if (readJavaHome(0, home, MAX_PATH) || (other != 0 && readJavaHome(other, home, MAX_PATH))) {
        wchar_t composed[MAX_PATH];
        int written = _snwprintf(composed, MAX_PATH, L"%ls\\bin\\javaw.exe", home);
        if (written >= 0 && written < MAX_PATH) {
            char utf8[MAX_PATH * 3];
            if (lumaset::utf16::toUtf8(composed, utf8, sizeof utf8)) copyCut(buffer, capacity, utf8);
            return;
        }
        // A composed path that does not fit is never cut to another file's
        // (the images promise long paths): as with a value too long for its
        // buffer, the runtime is searched for as if none were registered.
    }
    if (!searchSystemFoldersAndPath(buffer, capacity)) buffer[0] = '\0';
}
