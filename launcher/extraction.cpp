// Extraction of the payload archive to a temporary file, and the start of
// the Java runtime on it.
#include "launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>

// Tests replace these to reach failures that Wine cannot produce.
#ifndef LAUNCHER_STRDUP
#define LAUNCHER_STRDUP strdup
#endif
#ifndef LAUNCHER_GET_TEMP_PATH
#define LAUNCHER_GET_TEMP_PATH GetTempPathA
#endif
#ifndef LAUNCHER_FCLOSE
#define LAUNCHER_FCLOSE fclose
#endif
#ifndef LAUNCHER_REG_QUERY_VALUE
#define LAUNCHER_REG_QUERY_VALUE RegQueryValueExA
#endif

namespace {

struct OutputFile {
    FILE* stream;
    ~OutputFile() { if (stream != NULL) fclose(stream); }
};

struct RegistryKey {
    HKEY handle;
    ~RegistryKey() { if (handle != NULL) RegCloseKey(handle); }
};

void copyBytes(FILE* source, FILE* target, int32_t size)
{
    char block[4096];
    while (size > 0) {
        size_t got = fread(block, 1, sizeof block, source);
        // Tested first: bytes read before a failure are not written.
        if (ferror(source))
            throw "File read error in \"storeJarToTemporaryFile\"";
        if (got == 0)
            throw "Premature end of file in \"storeMSIToTemporaryFile\"";
        if (got > (size_t)size)
            got = (size_t)size;
        if (fwrite(block, 1, got, target) != got)
            throw "File write error in \"storeMSIToTemporaryFile\"";
        size -= (int32_t)got;
    }
}

}  // namespace

char* storeJarToTemporaryFile(FILE* source, int32_t size)
{
    char directory[4096];
    DWORD length = LAUNCHER_GET_TEMP_PATH(sizeof directory, directory);
    // A longer path comes back as the length it would need, not as a path.
    if (length == 0 || length >= sizeof directory)
        throw "Unable to obtain path for temporary files";
    char name[MAX_PATH];
    if (GetTempFileNameA(directory, "jar", 0, name) == 0)
        throw "Unable to obtain temporary file name";
    // The system created the file: remove it again on any failure below.
    try {
        OutputFile output = {fopen(name, "wb")};
        if (output.stream == NULL)
            throw "Unable to create temporary file";
        copyBytes(source, output.stream, size);
        // The last block reaches the file only at the close: its failure is a write error too.
        FILE* stream = output.stream;
        output.stream = NULL;
        if (LAUNCHER_FCLOSE(stream) != 0)
            throw "File write error in \"storeMSIToTemporaryFile\"";
    } catch (const char*) {
        remove(name);
        throw;
    }
    char* copy = LAUNCHER_STRDUP(name);
    if (copy == NULL) {
        remove(name);
        throw "Unable to obtain temporary file name";
    }
    return copy;
}

void runJar(const char* path, bool interactive)
{
    // Room for the longest path GetTempFileNameA gives, in quotes, and " silent".
    char parameters[MAX_PATH + 32];
    // The runtime splits its parameters at blanks (temp folders under
    // "Documents and Settings"), so such a path goes in quotes.
    const char* quote = strchr(path, ' ') != NULL ? "\"" : "";
    int length = snprintf(parameters, sizeof parameters, interactive ? "-jar %s%s%s" : "-jar %s%s%s silent",
                          quote, path, quote);
    if (length < 0 || (size_t)length >= sizeof parameters)
        throw "Unable to execute Java Runtime";

    char runtime[MAX_PATH];
    findJavaw(runtime, sizeof runtime);
    if (runtime[0] == '\0')
        throw "Unable to execute Java Runtime";

    SHELLEXECUTEINFOA start;
    memset(&start, 0, sizeof start);
    start.cbSize = sizeof start;
    // No box of the shell's own: the launcher's message is the one the user sees.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    start.hwnd = NULL;
    start.lpVerb = "open";
    start.lpFile = runtime;
    start.lpParameters = parameters;
    start.lpDirectory = NULL;
    start.nShow = SW_SHOW;
    start.hInstApp = 0;
    if (!ShellExecuteExA(&start))
        throw "Unable to execute Java Runtime";
    // A start through the shell may hand back no process; then there is nothing to wait on.
    if (start.hProcess != NULL) {
        WaitForSingleObject(start.hProcess, INFINITE);
        CloseHandle(start.hProcess);
    }
}

namespace {

const char* const runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6";

// JavaHome of the 1.6 runtime in one registry view (VIEW: 0 for the
// process's own, or KEY_WOW64_32KEY / KEY_WOW64_64KEY); false when the view
// has no usable value: none, not REG_SZ, or not a terminated text in HOME.
bool readJavaHome(REGSAM view, char* home, DWORD capacity)
{
    RegistryKey key = {NULL};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, runtimeKey, 0, KEY_QUERY_VALUE | view, &key.handle) != ERROR_SUCCESS) {
        key.handle = NULL;
        return false;
    }
    memset(home, 0, capacity);
    DWORD type = 0;
    DWORD size = capacity;
    if (LAUNCHER_REG_QUERY_VALUE(key.handle, "JavaHome", NULL, &type, (BYTE*)home, &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return false;
    // A value that fills the buffer without a terminator is no usable text.
    return memchr(home, '\0', capacity) != NULL;
}

// The registry view of the other bitness, or 0 where there is none (32-bit Windows).
REGSAM otherRegistryView()
{
    if (sizeof(void*) == 8)
        return KEY_WOW64_32KEY;
    // Looked up at run time: the oldest systems the launcher runs on lack it.
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn isWow64Process =
        (IsWow64ProcessFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    BOOL wow64 = FALSE;
    if (isWow64Process == NULL || !isWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        return 0;
    return KEY_WOW64_64KEY;
}

// An absolute folder: "X:\..." or a UNC "\\server\...". A relative entry of
// PATH ("." or "bin") would name a folder below the current one.
bool isAbsoluteFolder(const char* folder, size_t length)
{
    if (length >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/'))
        return true;
    return length >= 2 && (folder[0] == '\\' || folder[0] == '/') && (folder[1] == '\\' || folder[1] == '/');
}

// True when FOLDER (LENGTH characters, maybe quoted) holds a file javaw.exe;
// its full path is then in BUFFER.
bool javawIn(const char* folder, size_t length, char* buffer, unsigned capacity)
{
    if (length >= 2 && folder[0] == '"' && folder[length - 1] == '"') {
        folder += 1;
        length -= 2;
    }
    if (!isAbsoluteFolder(folder, length) || length > MAX_PATH)
        return false;
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        --length;
    char candidate[MAX_PATH];
    int written = snprintf(candidate, sizeof candidate, "%.*s\\javaw.exe", (int)length, folder);
    if (written < 0 || (size_t)written >= sizeof candidate || (unsigned)written >= capacity)
        return false;
    DWORD attributes = GetFileAttributesA(candidate);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    memcpy(buffer, candidate, (size_t)written + 1);
    return true;
}

// javaw.exe in the system folders, then in the folders of PATH, where runtime
// installers put it; never in the current folder nor in the launcher's own
// folder, which the system's search for a bare name would try first. By hand
// because SearchPath either includes those folders or takes PATH's relative
// entries as they stand.
bool searchSystemFoldersAndPath(char* buffer, unsigned capacity)
{
    char windows[MAX_PATH];
    char folder[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH && javawIn(folder, length, buffer, capacity))
        return true;
    length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length > 0 && length < sizeof windows) {
        // The 16-bit system folder, then the Windows folder, as the system searches them.
        snprintf(folder, sizeof folder, "%s\\system", windows);
        if (javawIn(folder, strlen(folder), buffer, capacity) || javawIn(windows, length, buffer, capacity))
            return true;
    }
    // The longest environment variable the system keeps.
    char path[32768];
    length = GetEnvironmentVariableA("PATH", path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return false;
    const char* entry = path;
    while (*entry != '\0') {
        const char* end = strchr(entry, ';');
        size_t size = end != NULL ? (size_t)(end - entry) : strlen(entry);
        if (javawIn(entry, size, buffer, capacity))
            return true;
        entry += end != NULL ? size + 1 : size;
    }
    return false;
}

}  // namespace

void findJavaw(char* buffer, unsigned capacity)
{
    if (buffer == NULL || capacity == 0)
        return;
    buffer[0] = '\0';
    // The launcher's own registry view first, then the other bitness's
    // (a runtime of either bitness runs the payload).
    char home[MAX_PATH];
    REGSAM other = otherRegistryView();
    if (readJavaHome(0, home, sizeof home) || (other != 0 && readJavaHome(other, home, sizeof home))) {
        snprintf(buffer, capacity, "%s\\bin\\javaw.exe", home);
        buffer[capacity - 1] = '\0';
        return;
    }
    if (!searchSystemFoldersAndPath(buffer, capacity))
        buffer[0] = '\0';
}
