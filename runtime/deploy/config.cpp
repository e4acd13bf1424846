// The module of com.sun.deploy.config.Config in the deployment library:
// getUserHome gives the user's deployment folder, in UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

#include "runtime_api.h"
#include "user_home.h"

extern "C" __declspec(dllexport) long getUserHome(char *buf, size_t size) {
    std::string home;
    if (!lumaset::deploy::userHome(&home)) return -1;
    if (buf && size > 0) std::snprintf(buf, size, "%s", home.c_str());
    return static_cast<long>(home.size());
}

// Fails to compile if the export drifts from the interface's signature.
[[maybe_unused]] static constexpr RuntimeTextMethod kGetUserHome = &getUserHome;
