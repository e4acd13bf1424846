// A module entry for the real-runtime test, linked with the JNI adapter
// natively: it reports what each call of the runtime interface gives, one
// "name=value" line each, for the test to compare with the runtime's own
// values. Arguments: LOGO_FILE (where the logo's bytes go) EXIT_CODE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime_api.h"

extern "C" __attribute__((visibility("default"))) void runtimeMain(const RuntimeApi *api, int argc, char **argv) {
    if (argc != 2) {
        std::printf("usage: LOGO_FILE EXIT_CODE\n");
        return;
    }
    for (const char *name : {"java.version", "java.home", "file.separator", "no.such.property"}) {
        const char *value = api->getProperty(name);
        std::printf("%s=%s\n", name, value ? value : "(none)");
    }

    void *data = nullptr;
    size_t size = 0;
    if (api->readResource("com/corvane/lumaset/lock.gif", &data, &size) == 0) {
        std::FILE *out = std::fopen(argv[0], "wb");
        bool written = out && std::fwrite(data, 1, size, out) == size;
        if (out && std::fclose(out) != 0) written = false;
        std::printf("logo=%s\n", written ? "written" : "not written");
        api->freeBuffer(data);
    } else {
        std::printf("logo=%s\n", api->lastError());
    }
    std::printf("missing resource=%d\n", api->readResource("com/corvane/lumaset/none.gif", &data, &size));

    const std::string deployJar = std::string(api->getProperty("java.home")) + "/lib/deploy.jar";
    RuntimeClass *config = api->loadClass(deployJar.c_str(), "com.sun.deploy.config.Config");
    void *method = config ? api->getMethod(config, "getUserHome") : nullptr;
    if (method) {
        auto getUserHome = reinterpret_cast<RuntimeTextMethod>(method);
        char small[8];
        char home[1024];
        const long needed = getUserHome(small, sizeof small);
        const long length = getUserHome(home, sizeof home);
        std::printf("getUserHome=%s\n", length >= 0 ? home : api->lastError());
        std::printf("getUserHome length=%ld, with a small buffer %ld and \"%s\"\n", length, needed, small);
    } else {
        std::printf("getUserHome=%s\n", api->lastError());
    }
    if (!api->loadClass(deployJar.c_str(), "com.sun.deploy.config.Missing"))
        std::printf("missing class: %s\n", api->lastError());
    if (config && !api->getMethod(config, "noSuchMethod")) std::printf("missing method: %s\n", api->lastError());

    std::fflush(stdout);
    api->exitProcess(std::atoi(argv[1]));
    std::printf("exitProcess returned\n");
}
