// Stands in for javaw.exe in the launcher's tests: records how it was started
// and a copy of the archive it was given, then exits with the code the test
// chose. LUMASET_PROBE_OUT names the record; LUMASET_PROBE_EXIT the exit code.
// Every name is taken and used wide; the record is UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "c_file.h"
#include "utf16.h"

namespace {

using lumaset::utf16::File;
using lumaset::utf16::openFile;

std::string utf8(const wchar_t *text) {
    std::string converted;
    return lumaset::utf16::toUtf8(std::wstring_view(text), &converted) ? converted : "<not valid text>";
}

// Copies the archive to RECORD.jar; false when it cannot be read.
bool copyArchive(const wchar_t *archive, const std::wstring &record) {
    File in = openFile(archive, L"rb");
    File out = openFile((record + L".jar").c_str(), L"wb");
    if (!in || !out) return false;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in.get())) > 0)
        if (fwrite(block, 1, got, out.get()) != got) return false;
    return ferror(in.get()) == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t record[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LUMASET_PROBE_OUT", record, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        File out = openFile(record, L"wb");
        if (out) {
            wchar_t module[MAX_PATH * 2] = L"";
            GetModuleFileNameW(NULL, module, MAX_PATH * 2);
            wchar_t directory[MAX_PATH * 2] = L"";
            GetCurrentDirectoryW(MAX_PATH * 2, directory);
            int argc = 0;
            wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
            fprintf(out.get(), "module=%s\ncmdline=%s\ncwd=%s\nargc=%d\n", utf8(module).c_str(),
                    utf8(GetCommandLineW()).c_str(), utf8(directory).c_str(), argv != NULL ? argc : 0);
            for (int i = 1; argv != NULL && i < argc; ++i)
                fprintf(out.get(), "arg%d=%s\n", i, utf8(argv[i]).c_str());
            if (argv != NULL && argc > 2 && wcscmp(argv[1], L"-jar") == 0)
                fprintf(out.get(), "archive-copied=%d\n", copyArchive(argv[2], record) ? 1 : 0);
            LocalFree(argv);
        }
    }
    wchar_t code[32];
    length = GetEnvironmentVariableW(L"LUMASET_PROBE_EXIT", code, 32);
    return length > 0 && length < 32 ? (int)wcstoul(code, NULL, 0) : 0;
}
