// Folders and files by UTF-8 names, opened through the wide calls so that
// tests can use names outside the ANSI code page.
#include "testsupport.h"

#include "utf16.h"

namespace testsupport {

// Converts through lumaset::utf16::toWide; what a malformed UTF-8 input yields is that function's
// behaviour, and the result is not checked here.
std::wstring wide(const std::string &utf8) {
    std::wstring out;
    lumaset::utf16::toWide(utf8, &out);
    return out;
}

std::string utf8(const std::wstring &text) {
    std::string out;
    lumaset::utf16::toUtf8(text, &out);
    return out;
}

// GetTempPathW returns 0 on failure and, when the buffer is too small, the size it needs, which
// exceeds MAX_PATH; both give an empty string. On success the path keeps its closing backslash.
std::string tempFolder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return length == 0 || length > MAX_PATH ? std::string() : utf8(std::wstring(temp, length));
}

// GetModuleFileNameW returns MAX_PATH when it truncates, so a length of MAX_PATH or more is
// treated like failure and gives "".
std::string modulePath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : utf8(std::wstring(path, length));
}

bool exists(const std::string &path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
bool makeFolder(const std::string &path) { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }
bool copyFile(const std::string &from, const std::string &to) {
    return CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE) != 0;
}
bool removeFile(const std::string &path) { return DeleteFileW(wide(path).c_str()) != 0; }
bool removeFolder(const std::string &path) { return RemoveDirectoryW(wide(path).c_str()) != 0; }

// When the folder does not fit, GetCurrentDirectoryW returns the size it needs, counting the
// terminator, so any length of MAX_PATH or more means "".
std::string currentFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, path);
    return length == 0 || length >= MAX_PATH ? std::string() : utf8(std::wstring(path, length));
}

bool setCurrentFolder(const std::string &path) { return SetCurrentDirectoryW(wide(path).c_str()) != 0; }

std::optional<std::string> environmentVariable(const std::string &name) {
    const std::wstring key = wide(name);
    // The first call, with no buffer, returns the size needed including the terminator; 0 is taken
    // as "not set".
    DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(key.c_str(), &value[0], size);
    // The second call returns the length without the terminator; a value that grew between the two
    // calls makes it reach SIZE, and none is returned.
    if (length >= size) return std::nullopt;
    value.resize(length);
    return utf8(value);
}

void setEnvironmentVariable(const std::string &name, const std::optional<std::string> &value) {
    // A null value makes SetEnvironmentVariableW delete the variable.
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

std::vector<std::string> filesIn(const std::string &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // A missing folder or a failed search yields an empty list.
    HANDLE search = FindFirstFileW(wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = utf8(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void removeTree(const std::string &folder) {
    // A test's scratch folder lies in the temporary folder; refuse anything else.
    std::wstring temp = wide(tempFolder());
    std::wstring target = wide(folder);
    // FOLDER must be strictly longer than the temporary folder and begin with it, ignoring case.
    // Since tempFolder ends in a backslash, only folders inside it pass: with "C:\Temp\",
    // "C:\Temp\run" is removed, while "C:\Temp" and "C:\Tempx" are refused. An empty temporary
    // folder refuses everything.
    if (temp.empty() || target.size() <= temp.size() ||
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, target.c_str(), static_cast<int>(temp.size()), temp.c_str(),
                       static_cast<int>(temp.size())) != CSTR_EQUAL) {
        return;
    }
    for (const std::string &name : filesIn(folder)) {
        std::wstring path = wide(folder + "\\" + name);
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Each recursive call checks the guard again.
            removeTree(folder + "\\" + name);
        } else {
            // A read-only file cannot be deleted, so its attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    // Failures are ignored; the folder goes only if everything below it went.
    RemoveDirectoryW(target.c_str());
}

std::string freshTempFolder(const std::string &name) {
    std::string temp = tempFolder();
    if (temp.empty()) return "";
    // TEMP already ends in a backslash, so this is a child of it.
    std::string folder = temp + name;
    removeTree(folder);
    // If the old tree could not be removed, makeFolder fails and "" is returned.
    return makeFolder(folder) ? folder : "";
}

}  // namespace testsupport
