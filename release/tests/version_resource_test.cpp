// The version resource of every delivered file of this build, read back as
// Windows reads it for a file's properties and for inventory tools
// (GetFileVersionInfoW, VerQueryValueW): the project version in numbers and
// text, the product name, the maker's fields (one value for every file, the
// other architecture's module too), and each file's own description and
// name. The containers keep the launcher's icon group beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::utf8;
using testsupport::wide;

// The top of the build tree, two folders above this test.
std::string buildDirectory() {
    std::string self = testsupport::modulePath();
    return self.substr(0, self.rfind('\\')) + "\\..\\..";
}

// The whole version resource of PATH; empty when it has none.
std::vector<BYTE> versionInfo(const std::string &path) {
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// A value of the US English, Unicode string table; "<none>" when it is missing.
std::string stringValue(std::vector<BYTE> &block, const char *name) {
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + wide(name);
    LPVOID value = NULL;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || value == NULL) return "<none>";
    return utf8(static_cast<const wchar_t *>(value));
}

bool hasIconGroup(const std::string &path) {
    HMODULE module = LoadLibraryExW(wide(path).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) return false;
    const bool found = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */) != NULL;
    FreeLibrary(module);
    return found;
}

TEST(VersionResource, EveryDeliveredFileCarriesTheProjectVersionAndItsOwnName) {
    const bool is64 = sizeof(void *) == 8;
    const char *const ownModule = is64 ? "Lumaset-x64.dll" : "Lumaset-x86.dll";
    const char *const otherModule = is64 ? "Lumaset-x86.dll" : "Lumaset-x64.dll";
    const struct {
        std::string path;  // in the build tree
        std::string description;
        std::string fileName;
        bool launcher;  // a container: it keeps the launcher's icon group
    } files[] = {
        {"lumaset.exe", "Lumaset: sets the Java 2D switches", "lumaset.exe", true},
        {"lumaset-interactive.exe", "Lumaset: Java 2D settings window", "lumaset-interactive.exe", true},
        {"tools\\lumaset-cli\\lumaset-cli.exe",
         is64 ? "Lumaset command-line tool (64-bit)" : "Lumaset command-line tool",
         is64 ? "lumaset-cli-x64.exe" : "lumaset-cli.exe", false},
        {"tuner\\Lumaset.dll", "Lumaset application module", ownModule, false},
        {"other-arch\\tuner\\Lumaset.dll", "Lumaset application module", otherModule, false},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.path);
        const std::string path = buildDirectory() + "\\" + file.path;
        std::vector<BYTE> block = versionInfo(path);
        ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();

        VS_FIXEDFILEINFO *fixed = NULL;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID *>(&fixed), &length));
        ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
        EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
        const DWORD ms = MAKELONG(LUMASET_VERSION_MINOR, LUMASET_VERSION_MAJOR);
        const DWORD ls = MAKELONG(LUMASET_VERSION_TWEAK, LUMASET_VERSION_PATCH);
        EXPECT_EQ(ms, fixed->dwFileVersionMS);
        EXPECT_EQ(ls, fixed->dwFileVersionLS);
        EXPECT_EQ(ms, fixed->dwProductVersionMS);
        EXPECT_EQ(ls, fixed->dwProductVersionLS);
        const bool dll = file.fileName.compare(file.fileName.size() - 4, 4, ".dll") == 0;
        EXPECT_EQ(DWORD(dll ? VFT_DLL : VFT_APP), fixed->dwFileType);

        DWORD *translation = NULL;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                   reinterpret_cast<LPVOID *>(&translation), &length));
        ASSERT_EQ(4u, length);
        EXPECT_EQ(MAKELONG(0x0409, 1200), *translation);

        EXPECT_EQ(LUMASET_VERSION, stringValue(block, "FileVersion"));
        EXPECT_EQ(LUMASET_VERSION, stringValue(block, "ProductVersion"));
        EXPECT_EQ("Lumaset", stringValue(block, "ProductName"));
        EXPECT_EQ(LUMASET_COMPANY_NAME, stringValue(block, "CompanyName"));
        EXPECT_EQ(LUMASET_COPYRIGHT, stringValue(block, "LegalCopyright"));
        EXPECT_EQ(file.description, stringValue(block, "FileDescription"));
        EXPECT_EQ(file.fileName, stringValue(block, "OriginalFilename"));
        EXPECT_EQ(file.fileName.substr(0, file.fileName.rfind('.')), stringValue(block, "InternalName"));
        if (file.launcher) {
            EXPECT_TRUE(hasIconGroup(path));
        }
    }
}

}  // namespace
