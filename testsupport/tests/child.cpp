// A child for the runner and driver tests: prints, shows a box, or hangs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utf16.h"

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) {
        // The folder wide, printed in UTF-8 as the runner's paths are.
        wchar_t dir[MAX_PATH] = L"";
        GetCurrentDirectoryW(MAX_PATH, dir);
        std::string folder;
        lumaset::utf16::toUtf8(std::wstring_view(dir), &folder);
        const char *var = std::getenv("TESTSUPPORT_VAR");
        std::printf("dir=%s var=%s\n", folder.c_str(), var ? var : "(none)");
        std::fprintf(stderr, "to stderr\n");
        return static_cast<int>(std::strtol(argv[2], nullptr, 0));
    }
    if (argc >= 4 && std::strcmp(argv[1], "box") == 0) {
        return MessageBoxA(nullptr, argv[3], argv[2], MB_OKCANCEL);
    }
    for (;;)
        Sleep(1000);
}
