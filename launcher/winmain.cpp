// Entry point and the one failure channel: any operation raises a constant
// text, caught here, shown in a box, then everything that exists is cleaned up.
#include "launcher.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "c_file.h"

namespace {

// Libraries loaded from here on come from the system folder only, never from
// the launcher's folder (Downloads) or the current one. Looked up at run
// time: systems without the update that brings it lack the function.
void restrictLibrarySearch() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    SetDefaultDllDirectoriesFn setDefaultDllDirectories = (SetDefaultDllDirectoriesFn)(void *)GetProcAddress(
        GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (setDefaultDllDirectories != NULL) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    restrictLibrarySearch();
    lumaset::utf16::File module;
    char *temporaryName = NULL;
    bool interactive = false;
    int result = 0;
    try {
        module.reset(openModuleFile());
        locateArchive(module.get(), &interactive);
        int32_t size = getArchiveSize(module.get());
        temporaryName = storeJarToTemporaryFile(module.get(), size);
        runJar(temporaryName, interactive);
    } catch (const char *message) {
        // Shown before the clean-up: the temporary file still exists meanwhile.
        // Caption and texts are kept exactly: docs/kept-on-purpose.md.
        MessageBoxA(NULL, message, "Error", MB_OK | MB_ICONERROR);
        result = -1;
    }
    module.reset();
    if (temporaryName != NULL) {
        removeTemporaryFile(temporaryName);
        free(temporaryName);
    }
    return result;
}
