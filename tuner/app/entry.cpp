// The entry of the tuner's module (Lumaset.dll): it hands the runtime
// interface to the tuner and lets nothing escape. The module has two hosts,
// which both call this entry and then dispatch window messages until the
// tuner's windows are gone (message_pump.h):
//   - the stand-in javaw.exe (runtime/host) calls it directly;
//   - a real Java runtime loads the module from the archive's main class
//     (java/), whose native method gives it the interface over JNI
//     (runtime/jni/jni_runtime.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include "Lumaset.h"
#include "Runtime.h"

// The module's entry, called on the runtime's main thread.
extern "C" __declspec(dllexport) void runtimeMain(const RuntimeApi *api, int argc, char **argv) {
    lumaset::runGuarded("Lumaset.main", [&] {
        if (!api || api->version < RUNTIME_API_VERSION) {
            std::fprintf(stderr, "Lumaset: started without a usable runtime interface\n");
            return;
        }
        lumaset::setRuntime(api);
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i)
            args.emplace_back(argv[i] ? argv[i] : "");
        Lumaset::main(args);
    });
    std::fflush(nullptr);
}
