// lumaset-cli's entry on Windows (main.cpp runs it).
#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "apply.h"
#include "command_line.h"
#include "utf16.h"

// The wide command line: file names with any characters, passed on in UTF-8.
int wmain(int argc, wchar_t **argv) {
    // A library beside the tool, in a share or a download folder that others
    // can write to, is never loaded: only the system folder is searched.
    // Looked up at run time, since Vista without its update lacks the call.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI *)(DWORD);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (proc) {
        SetDefaultDllDirectoriesFn setDefaultDllDirectories;
        std::memcpy(&setDefaultDllDirectories, &proc, sizeof proc);
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg;
        if (!lumaset::utf16::toUtf8(std::wstring_view(argv[i]), &arg))
            return lumaset::cli::Usage("argument " + std::to_string(i) + " is not valid Unicode");
        args.push_back(std::move(arg));
    }
    return lumaset::cli::RunCommandLine(args);
}
