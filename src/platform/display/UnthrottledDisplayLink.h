#pragma once

#include "platform/display/DisplayLink.h"

namespace vivo {

// Links that tick on every turn of the main loop, back to back, with no
// waiting: for measuring, where pacing would only hide the cost of a tick.
DisplayLink::Factory unthrottledDisplayLinkFactory();

} // namespace vivo
