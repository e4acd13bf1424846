// javaw.exe: the runtime host. `javaw -jar ARCHIVE [ARG...]` loads the
// native module that the archive's manifest names as its main class and
// calls its entry with the program arguments and the runtime interface
// (runtime_api.h). It knows nothing of the application it runs. Its command
// line and every path reach it wide; inside and across the interface they
// are UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "c_file.h"
#include "manifest.h"
#include "message_pump.h"
#include "module_set.h"
#include "runtime_api.h"
#include "runtime_buffer.h"
#include "runtime_guard.h"
#include "utf16.h"
#include "zip_archive.h"

struct RuntimeClass {
    HMODULE module;
    std::string name;
};

namespace {

// The one runtime of this process: the C interface carries no context.
struct Runtime {
    std::string home;
    std::string version;
    bool hasVersion = false;
    archive::ZipArchive application;
    ModuleSet modules;
    std::map<std::string, std::unique_ptr<RuntimeClass>> classes;
    std::recursive_mutex mutex;
};
Runtime *runtime;

using lumaset::currentFailure;
using lumaset::lastError;
using lumaset::setLastError;

// True when standard error reaches a file, pipe or console; a GUI program
// started from the desktop or by another GUI program has none.
bool standardErrorIsRead() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(error) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The failure line in a box, for a host whose standard error nobody reads.
// The line is UTF-8 (it may name a path): shown through the wide call.
void showFailureBox(const char *text) noexcept {
    std::wstring wide;
    try {
        if (!lumaset::utf16::toWide(std::string("Error: ") + text, &wide)) wide = L"Error";
    } catch (...) {
        wide = L"Error: out of memory";
    }
    MessageBoxW(nullptr, wide.c_str(), L"Java Virtual Machine Launcher", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// One line on standard error for the host's own failures; where nobody
// would read that, the same line in a box.
int hostFailure(const char *text) {
    if (standardErrorIsRead()) {
        std::fprintf(stderr, "Error: %s\n", text);
        std::fflush(stderr);
    } else {
        showFailureBox(text);
    }
    return 1;
}
int hostFailure(const std::string &text) { return hostFailure(text.c_str()); }

std::string parentFolder(const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// java.home is the folder above the host's own folder (<home>\bin\javaw.exe).
std::string findHome() {
    wchar_t wide[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH + 1);
    std::string path;
    if (length == 0 || length >= MAX_PATH + 1 || !lumaset::utf16::toUtf8(std::wstring_view(wide, length), &path))
        return std::string();
    std::string bin = parentFolder(path);
    std::string home = parentFolder(bin);
    return home.empty() ? bin : home;
}

// JAVA_VERSION="..." in <home>\release, if the file and the line are there.
bool readVersion(const std::string &home, std::string *version) {
    lumaset::utf16::File file = lumaset::utf16::openFile(home + "\\release", "rb");
    if (!file) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::string key = "JAVA_VERSION=";
        if (text.compare(0, key.size(), key) != 0) continue;
        std::string value = text.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        *version = value;
        found = true;
    }
    return found;
}

std::string baseName(const std::string &className) {
    size_t dot = className.rfind('.');
    return dot == std::string::npos ? className : className.substr(dot + 1);
}

void *procAddress(HMODULE module, const char *name) {
    FARPROC proc = GetProcAddress(module, name);
    void *address;
    static_assert(sizeof address == sizeof proc, "code and data pointers differ");
    std::memcpy(&address, &proc, sizeof address);
    return address;
}

// The module of CLASS_NAME in ARCHIVE: the entry for the host's own
// architecture where the archive has one, otherwise the class's only entry.
bool readModule(const archive::ZipArchive &archive, const std::string &className, std::vector<uint8_t> *image,
                std::string *error) {
    std::string entry = archive::moduleEntryName(className, sizeof(void *) == 8 ? "x64" : "x86");
    if (!archive.find(entry)) entry = archive::moduleEntryName(className);
    return archive.read(entry, image, error);
}

// --- the runtime interface ---------------------------------------------------

const char *getProperty(const char *name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "java.home") == 0) return runtime->home.c_str();
    if (std::strcmp(name, "file.separator") == 0) return "\\";
    if (std::strcmp(name, "java.version") == 0) return runtime->hasVersion ? runtime->version.c_str() : nullptr;
    return nullptr;
}

int readResource(const char *path, void **data, size_t *size) {
    if (!path || !data || !size) {
        setLastError("readResource: null argument");
        return -1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    {
        std::lock_guard<std::recursive_mutex> lock(runtime->mutex);
        if (!runtime->application.read(path, &bytes, &error)) {
            setLastError(error);
            return -1;
        }
    }
    return lumaset::handOverResource(bytes, data, size);
}

RuntimeClass *loadClass(const char *archivePath, const char *className) {
    if (!archivePath || !className) {
        setLastError("loadClass: null argument");
        return nullptr;
    }
    if (!archive::isValidClassName(className)) {
        setLastError(std::string("invalid class name: ") + className);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(runtime->mutex);
    std::string key = std::string(archivePath) + '\n' + className;
    auto known = runtime->classes.find(key);
    if (known != runtime->classes.end()) return known->second.get();

    archive::ZipArchive library;
    std::string error;
    if (!archive::openArchiveFile(archivePath, &library, &error)) {
        setLastError(std::string(archivePath) + ": " + error);
        return nullptr;
    }
    std::vector<uint8_t> image;
    if (!readModule(library, className, &image, &error)) {
        setLastError(std::string("class ") + className + " not found in " + archivePath + ": " + error);
        return nullptr;
    }
    HMODULE module = runtime->modules.load(image, baseName(className), &error);
    if (!module) {
        setLastError(std::string("cannot load class ") + className + ": " + error);
        return nullptr;
    }
    auto cls = std::make_unique<RuntimeClass>(RuntimeClass{module, className});
    RuntimeClass *result = cls.get();
    runtime->classes.emplace(key, std::move(cls));
    return result;
}

void *getMethod(RuntimeClass *cls, const char *name) {
    if (!cls || !name) {
        setLastError("getMethod: null argument");
        return nullptr;
    }
    void *method = procAddress(cls->module, name);
    if (!method) setLastError("class " + cls->name + " has no method " + name);
    return method;
}

void releaseModules() {
    std::lock_guard<std::recursive_mutex> lock(runtime->mutex);
    runtime->modules.releaseAll();
}

[[noreturn]] void exitProcess(int code) {
    // A window procedure that ends the process again while its window is
    // being destroyed here skips straight to the end.
    static bool exiting = false;
    std::fflush(nullptr);
    if (!exiting) {
        exiting = true;
        lumaset::win32::destroyThreadWindows();
    }
    releaseModules();
    ExitProcess(static_cast<UINT>(code));
}

// An application that crashes ends with one line and the exception's code
// as its exit code, and its module files still go: no debugger dialog that
// would wait for a user, nothing left in the temporary folder.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *info) {
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    std::fprintf(stderr, "Error: the application ended with exception 0x%08lX\n", static_cast<unsigned long>(code));
    std::fflush(nullptr);
    // Another thread may hold the lock for good; its modules stay then.
    if (runtime->mutex.try_lock()) runtime->modules.releaseAll();
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

const RuntimeApi kApi = lumaset::hostApi<getProperty, readResource, loadClass, getMethod, exitProcess>();

// Everything up to the entry's call; the host's failures return their line.
int run(int argc, char **argv) {
    if (argc < 3 || std::strcmp(argv[1], "-jar") != 0) return hostFailure("usage: javaw -jar ARCHIVE [ARG...]");
    const std::string archivePath = argv[2];
    std::string error;
    std::wstring wideArchivePath;
    if (!lumaset::utf16::toWide(archivePath, &wideArchivePath) ||
        GetFileAttributesW(wideArchivePath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return hostFailure("Unable to access jarfile " + archivePath);
    if (!archive::openArchiveFile(archivePath, &runtime->application, &error))
        return hostFailure("Invalid or corrupt jarfile " + archivePath + ": " + error);
    std::vector<uint8_t> manifestBytes;
    if (!runtime->application.find(archive::kManifestPath)) return hostFailure("no manifest in " + archivePath);
    if (!runtime->application.read(archive::kManifestPath, &manifestBytes, &error))
        return hostFailure("Invalid or corrupt jarfile " + archivePath + ": " + error);
    archive::Manifest manifest;
    if (!manifest.parse(std::string(manifestBytes.begin(), manifestBytes.end()), &error))
        return hostFailure("Invalid or corrupt jarfile " + archivePath + ": " + error);
    const std::string *mainClass = manifest.find("Main-Class");
    if (!mainClass) return hostFailure("no main manifest attribute, in " + archivePath);
    if (!archive::isValidClassName(*mainClass)) return hostFailure("invalid Main-Class " + *mainClass);

    std::vector<uint8_t> image;
    if (!readModule(runtime->application, *mainClass, &image, &error))
        return hostFailure("Could not find or load main class " + *mainClass + ": " + error);
    HMODULE module = runtime->modules.load(image, baseName(*mainClass), &error);
    if (!module) return hostFailure("Could not load main class " + *mainClass + ": " + error);
    auto entry = reinterpret_cast<RuntimeMainFn>(procAddress(module, RUNTIME_MAIN_NAME));
    if (!entry) return hostFailure("Main class " + *mainClass + " has no entry " RUNTIME_MAIN_NAME);

    entry(&kApi, argc - 3, argv + 3);
    lumaset::win32::dispatchWhileWindowsExist();
    std::fflush(nullptr);
    lumaset::win32::destroyThreadWindows();
    return 0;
}

// For the tests: the folder the host was started in ("cwd=FOLDER", UTF-8),
// written to the file that LUMASET_HOST_REPORT names, when it names one.
void reportWorkingFolder() {
    wchar_t report[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LUMASET_HOST_REPORT", report, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    wchar_t folder[MAX_PATH * 2];
    length = GetCurrentDirectoryW(MAX_PATH * 2, folder);
    std::string text;
    if (length == 0 || length >= MAX_PATH * 2 || !lumaset::utf16::toUtf8(std::wstring_view(folder, length), &text))
        return;
    lumaset::utf16::File out = lumaset::utf16::openFile(report, L"wb");
    if (out) std::fprintf(out.get(), "cwd=%s\n", text.c_str());
}

// Every exception of the host's own work ends like its other failures.
// The arguments arrive wide and go on as UTF-8.
int guardedRun(int argc, wchar_t **wideArgv) {
    try {
        runtime->home = findHome();
        runtime->hasVersion = readVersion(runtime->home, &runtime->version);
        std::vector<std::string> arguments(static_cast<size_t>(argc));
        std::vector<char *> argv;
        for (int i = 0; i < argc; ++i) {
            if (!lumaset::utf16::toUtf8(std::wstring_view(wideArgv[i]), &arguments[i]))
                return hostFailure("argument " + std::to_string(i) + " is no valid text");
            argv.push_back(&arguments[i][0]);
        }
        argv.push_back(nullptr);
        return run(argc, argv.data());
    } catch (...) {
        return hostFailure(currentFailure());
    }
}

}  // namespace

// The wide entry (linked with -municode): arguments outside the ANSI code
// page arrive intact.
int wmain(int argc, wchar_t **wideArgv) {
    // No module, nor anything a module imports, comes from the current folder.
    SetDllDirectoryW(L"");
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    reportWorkingFolder();
    Runtime state;
    runtime = &state;
    int code = guardedRun(argc, wideArgv);
    releaseModules();
    return code;
}
