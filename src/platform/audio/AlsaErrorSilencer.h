#pragma once

namespace vivo {

// The ALSA library prints its own errors to stderr, line after line, when a
// machine has no sound card: a player without one needs one plain line
// instead. Hands ALSA (when present) a handler that drops them; call before
// SDL opens audio. Harmless without ALSA, and done once per process.
void silenceAlsaErrors();

} // namespace vivo
