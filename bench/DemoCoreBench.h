#pragma once

// What benchmarks that drive the demo core share: where it and its game are,
// and a display link that leaves the stepping to the benchmark.
#include "platform/display/DisplayLink.h"

#include <string>

namespace vivo::bench {

inline const std::string kDemoCore =
    std::string(VIVO_APP_DIR) + "/Frameworks/LibretroCore.framework/LibretroCore";
inline const std::string kDemoGame = std::string(VIVO_EXAMPLES_DIR) + "/demo-game";

// Never ticks on its own: the benchmark steps the frames itself.
class IdleLink : public DisplayLink {
  public:
    void invalidate() override {}
};

} // namespace vivo::bench
