// The run's last line natively: no call of a native run is left behind.
#include "profile_loop.h"

namespace lumaset::cli {

std::string LeftBehindLine() { return ""; }

}  // namespace lumaset::cli
