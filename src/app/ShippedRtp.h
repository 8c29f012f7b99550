#pragma once

#include "platform/bundle/AppBundle.h"

#include <optional>
#include <string>

namespace vivo {

// The run-time package the app ships in its resources ("rtp"), when the
// build put one there.
std::optional<std::string> shippedRtpFolder(const AppBundle& bundle);

// Points RPG_RTP_PATH at the shipped RTP so that every game the app plays
// finds the shared pictures, music and sounds it expects. An RTP the
// environment already names (non-empty) is the player's choice and stays;
// without a shipped RTP nothing changes. A game whose INI names an RTP
// folder of its own still replaces the value when it starts.
void offerShippedRtp(const AppBundle& bundle);

} // namespace vivo
