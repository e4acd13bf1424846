// The main object's side of the settings window: its logo comes from the
// application's archive, through the runtime, from beside the main class.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Lumaset.h"
#include "Runtime.h"
#include "files.h"

using testsupport::readFile;

namespace {

// A runtime that holds lock.gif at the class's folder of the archive.
std::string g_logo;
int g_freed = 0;

int readResource(const char *path, void **data, size_t *size) {
    if (std::string(path) != "com/corvane/lumaset/lock.gif") return -1;
    *data = new char[g_logo.size()];
    std::copy(g_logo.begin(), g_logo.end(), static_cast<char *>(*data));
    *size = g_logo.size();
    return 0;
}
void freeBuffer(void *data) {
    delete[] static_cast<char *>(data);
    ++g_freed;
}
const char *lastError() { return "no such entry"; }

}  // namespace

TEST(SettingsWindow, LogoComesFromTheArchiveBesideTheClass) {
    g_logo = readFile("lock.gif");
    ASSERT_FALSE(g_logo.empty());
    // The tuner keeps the runtime it is given: this one lives as long as the process.
    static RuntimeApi runtime{};
    runtime.version = RUNTIME_API_VERSION;
    runtime.readResource = readResource;
    runtime.freeBuffer = freeBuffer;
    runtime.lastError = lastError;
    lumaset::setRuntime(&runtime);

    ui::Image logo = Lumaset::getImageFromJar(Lumaset::CLASS_NAME, "lock.gif");
    EXPECT_EQ(logo.width(), 102);
    EXPECT_EQ(logo.height(), 32);
    EXPECT_EQ(g_freed, 1);

    try {
        Lumaset::getImageFromJar(Lumaset::CLASS_NAME, "missing.gif");
        ADD_FAILURE() << "a missing resource must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("com/corvane/lumaset/missing.gif"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no such entry"), std::string::npos) << e.what();
    }
}
