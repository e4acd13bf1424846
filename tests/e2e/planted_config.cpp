// A stand-in deployment library that someone planted: its getUserHome names
// the folder in LUMASET_PLANTED_HOME, in UTF-8 as the runtime interface
// wants. The tuner must never load it from beside its own archive.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "utf16.h"

extern "C" __declspec(dllexport) long getUserHome(char *buf, size_t size) {
    wchar_t home[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LUMASET_PLANTED_HOME", home, MAX_PATH);
    std::string utf8;
    if (length == 0 || length >= MAX_PATH || !lumaset::utf16::toUtf8(std::wstring_view(home, length), &utf8)) return -1;
    if (size > utf8.size()) std::memcpy(buf, utf8.c_str(), utf8.size() + 1);
    return static_cast<long>(utf8.size());
}
