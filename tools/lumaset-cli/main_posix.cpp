// lumaset-cli's entry natively (main.cpp runs it).
#include <string>
#include <vector>

#include "command_line.h"

int main(int argc, char **argv) {
    return lumaset::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
