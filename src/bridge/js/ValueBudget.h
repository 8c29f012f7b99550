#pragma once

#include "bridge/js/CrossingLimits.h"

#include <cstdint>
#include <string>

namespace vivo::js {

// Counts what one value crossing the bridge has carried so far, so a walk can
// stop as soon as the value proves too large. `what` names the value in the
// refusal ("the arguments", "the result").
class ValueBudget {
  public:
    ValueBudget(ValueLimits limits, std::string what) : limits_(limits), what_(std::move(what)) {}

    // Throws ValueRefused (E_TOO_LARGE) once the totals pass the limits.
    void spend(uint64_t elements, uint64_t bytes);

  private:
    ValueLimits limits_;
    std::string what_;
    uint64_t elements_ = 0;
    uint64_t bytes_ = 0;
};

} // namespace vivo::js
