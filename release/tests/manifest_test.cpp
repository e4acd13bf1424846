// The application manifest of every delivered executable, and the tuner
// module's own, read back from their resources as the loader and the
// module's windows find them.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::wide;

// The top of the build tree, two folders above this test.
std::string buildDirectory() {
    std::string self = testsupport::modulePath();
    return self.substr(0, self.rfind('\\')) + "\\..\\..";
}

// The text of manifest resource ID of PATH; "<none>" when it has none.
std::string manifest(const std::string &path, int id) {
    HMODULE module = LoadLibraryExW(wide(path).c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) return "<not loaded>";
    std::string text = "<none>";
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
        const void *bytes = LockResource(LoadResource(module, found));
        if (bytes) text.assign(static_cast<const char *>(bytes), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

bool holds(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char kCommonControls6[] = "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"";

TEST(Manifest, EveryExecutableAsksForItsOwnRightsStylesDpiAndLongPaths) {
    const std::string other = sizeof(void *) == 8 ? "x86" : "x64";
    const char *const images[] = {
        "lumaset.exe",
        "lumaset-interactive.exe",
        "tools\\lumaset-cli\\lumaset-cli.exe",
        "runtime-home\\bin\\javaw.exe",
    };
    std::vector<std::string> paths(std::begin(images), std::end(images));
    paths.push_back("runtime-home-" + other + "\\bin\\javaw.exe");
    const char *const expected[] = {
        // asInvoker: no elevation, and no VirtualStore for a denied write.
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        // Vista, 7, 8, 8.1, 10 and 11.
        "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
        ">true</longPathAware>",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">true/pm</dpiAware>",
        kCommonControls6,
    };
    for (const std::string &image : paths) {
        SCOPED_TRACE(image);
        const std::string text = manifest(buildDirectory() + "\\" + image, 1);
        for (const char *part : expected)
            EXPECT_TRUE(holds(text, part)) << part << "\nnot in:\n" << text;
    }
}

TEST(Manifest, TheModuleCarriesItsOwnForItsWindowsAndNoProcessManifest) {
    for (const char *image : {"tuner\\Lumaset.dll", "other-arch\\tuner\\Lumaset.dll"}) {
        SCOPED_TRACE(image);
        const std::string path = buildDirectory() + "\\" + image;
        const std::string text = manifest(path, 2);
        EXPECT_TRUE(holds(text, kCommonControls6)) << text;
        EXPECT_EQ(manifest(path, 1), "<none>");
    }
}

}  // namespace
