// Every profile's deployment.properties on the machine, for runs as the
// system account or root: Windows from the ProfileList in HKLM (its 64-bit
// view, also from the 32-bit tool), natively from the password database.
#pragma once

#include <string>
#include <vector>

namespace lumaset::cli {

struct AllUsersFiles {
    std::vector<std::string> files;     // sorted by their bytes, each once
    std::vector<std::string> problems;  // profiles whose folder could not be read, one message each
};

// Throws IoError when the list of profiles itself cannot be read.
AllUsersFiles ListAllUsersFiles();

}  // namespace lumaset::cli
