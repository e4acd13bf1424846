// Extraction of the payload archive to a temporary file, and the start of
// the Java runtime on it. Paths are UTF-8 here and wide at every system call,
// so that a user whose folders lie outside the ANSI code page is served too.
#include "launcher.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "utf16.h"
#include "win32.h"

// Tests replace these to reach failures that Wine cannot produce.
#ifndef LAUNCHER_STRDUP
#define LAUNCHER_STRDUP strdup
#endif
#ifndef LAUNCHER_GET_TEMP_PATH
#define LAUNCHER_GET_TEMP_PATH GetTempPathW
#endif
#ifndef LAUNCHER_FCLOSE
#define LAUNCHER_FCLOSE lumaset::utf16::FileCloser()
#endif
#ifndef LAUNCHER_REG_QUERY_VALUE
#define LAUNCHER_REG_QUERY_VALUE RegQueryValueExW
#endif

namespace {

// Removes the file named NAME when its scope is left, unless NAME was set to
// NULL to keep it: the only catch stays in WinMain.
struct RemovedUnlessKept {
    const wchar_t *name;
    ~RemovedUnlessKept() {
        if (name != NULL) _wremove(name);
    }
};

void copyBytes(FILE *source, FILE *target, int32_t size) {
    char block[4096];
    while (size > 0) {
        size_t got = fread(block, 1, sizeof block, source);
        // Tested first: bytes read before a failure are not written.
        if (ferror(source)) throw "File read error in \"storeJarToTemporaryFile\"";
        if (got == 0) throw "Premature end of file in \"storeMSIToTemporaryFile\"";
        if (got > (size_t)size) got = (size_t)size;
        if (fwrite(block, 1, got, target) != got) throw "File write error in \"storeMSIToTemporaryFile\"";
        size -= (int32_t)got;
    }
}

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

}  // namespace

char *storeJarToTemporaryFile(FILE *source, int32_t size) {
    const DWORD capacity = 4096;
    wchar_t directory[capacity];
    DWORD length = LAUNCHER_GET_TEMP_PATH(capacity, directory);
    // A longer path comes back as the length it would need, not as a path.
    if (length == 0 || length >= capacity) throw "Unable to obtain path for temporary files";
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory, L"jar", 0, name) == 0) throw "Unable to obtain temporary file name";
    // The system created the file: remove it again on any failure below.
    RemovedUnlessKept created = {name};
    {
        lumaset::utf16::File output = lumaset::utf16::openFile(name, L"wb");
        if (!output) throw "Unable to create temporary file";
        copyBytes(source, output.get(), size);
        // The last block reaches the file only at the close: its failure is a write error too.
        if (LAUNCHER_FCLOSE(output.release()) != 0) throw "File write error in \"storeMSIToTemporaryFile\"";
    }
    // Every UTF-16 unit takes at most three bytes in UTF-8.
    char utf8[MAX_PATH * 3];
    char *copy = lumaset::utf16::toUtf8(name, utf8, sizeof utf8) ? LAUNCHER_STRDUP(utf8) : NULL;
    if (copy == NULL) throw "Unable to obtain temporary file name";
    created.name = NULL;
    return copy;
}

void removeTemporaryFile(const char *path) {
    wchar_t name[MAX_PATH];
    if (lumaset::utf16::toWide(path, name, MAX_PATH)) _wremove(name);
}

void runJar(const char *path, bool interactive) {
    // Room for the longest path GetTempFileNameW gives, in quotes, and " silent".
    const int capacity = MAX_PATH + 32;
    wchar_t parameters[capacity];
    wchar_t widePath[capacity];
    if (!lumaset::utf16::toWide(path, widePath, capacity)) throw "Unable to execute Java Runtime";
    // The runtime splits its parameters at blanks (temp folders under
    // "Documents and Settings"); the path always goes in quotes, which no
    // path can hold, so that none is ever split.
    // Gives -1, or the capacity without a terminator, when the text does not fit.
    int length = _snwprintf(parameters, capacity, interactive ? L"-jar \"%ls\"" : L"-jar \"%ls\" silent", widePath);
    if (length < 0 || length >= capacity) throw "Unable to execute Java Runtime";

    // UTF-8 of a path of MAX_PATH - 1 UTF-16 units.
    char runtime[MAX_PATH * 3];
    findJavaw(runtime, sizeof runtime);
    wchar_t wideRuntime[MAX_PATH];
    if (runtime[0] == '\0' || !lumaset::utf16::toWide(runtime, wideRuntime, MAX_PATH))
        throw "Unable to execute Java Runtime";
    // The runtime starts in its own bin folder, never in the user's current
    // one (often Downloads), from which a runtime of that age loads libraries.
    wchar_t binFolder[MAX_PATH];
    wcscpy(binFolder, wideRuntime);
    wchar_t *lastSeparator = wcsrchr(binFolder, L'\\');
    if (lastSeparator == NULL) throw "Unable to execute Java Runtime";
    lastSeparator[lastSeparator == binFolder + 2 && binFolder[1] == L':' ? 1 : 0] = L'\0';

    SHELLEXECUTEINFOW start;
    memset(&start, 0, sizeof start);
    start.cbSize = sizeof start;
    // No box of the shell's own: the launcher's message is the one the user sees.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    start.hwnd = NULL;
    start.lpVerb = L"open";
    start.lpFile = wideRuntime;
    start.lpParameters = parameters;
    start.lpDirectory = binFolder;
    start.nShow = SW_SHOW;
    start.hInstApp = 0;
    // The shell may call into COM on this thread. The thread leaves its
    // apartment again before the wait below: a single-threaded apartment
    // must not block without pumping messages.
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const BOOL started = ShellExecuteExW(&start);
    if (SUCCEEDED(com)) CoUninitialize();
    if (!started) throw "Unable to execute Java Runtime";
    // A start through the shell may hand back no process; then there is nothing to wait on.
    if (start.hProcess != NULL) {
        WaitForSingleObject(start.hProcess, INFINITE);
        CloseHandle(start.hProcess);
    }
}

namespace {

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
