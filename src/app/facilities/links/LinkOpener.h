#pragma once

#include <optional>
#include <string>

namespace vivo {

// Hands links to the desktop's opener (xdg-open), started directly with an
// argument vector: no shell ever sees the link. The variable VIVO_URL_OPENER
// may name another program to start the same way (tests record what it got).
namespace linkOpener {

// True for an http, https or mailto link with no control characters.
bool isAllowed(const std::string& url);
// True for an http or https link with no control characters.
bool isWebLink(const std::string& url);
// Starts the opener with the link as its only argument; answers none once it
// started, else why it could not. The opener is reaped in the background.
std::optional<std::string> open(const std::string& url);

} // namespace linkOpener

} // namespace vivo
