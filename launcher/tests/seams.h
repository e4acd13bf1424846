// Replacements that the test build of the operations calls instead of the
// system's, to reach failures Wine cannot produce.
#pragma once

#include <windows.h>

#include <stdio.h>

#include "c_file.h"

char *testStrdup(const char *text);
DWORD testGetTempPath(DWORD capacity, LPWSTR buffer);
DWORD testGetModuleFileName(HMODULE module, LPWSTR buffer, DWORD capacity);
LONG testRegQueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
int testFclose(FILE *stream);
lumaset::utf16::File testOpenFile(const wchar_t *path, const wchar_t *mode);
