#pragma once

#include <string>
#include <string_view>

namespace vivo {

// Whether an "[Input]" section of the INI text holds a line for the key.
bool iniHasInputKey(const std::string& text, const std::string& key);

// The text in which the first "[Input]" section binds the key to the value:
// an existing line of the key is replaced, a missing one goes to the end of
// that section, and a text without the section gets one at its end.
std::string iniSetInputKey(const std::string& text, const std::string& key,
                           const std::string& value);

// The text with every ensured binding that no "[Input]" section holds added,
// exactly as adding them one after the other with iniSetInputKey would; the
// text unchanged when none is missing. One pass, whatever the text's size.
std::string ensureInputBindings(std::string_view text);

// Makes sure "easyrpg-player/config.ini" in the game folder exists and binds
// the player's actions the host relies on, adding only the missing keys. A
// file whose text cannot be read, and anything at that path that is not a
// regular file, is left as it is, so the user's settings are never lost; an
// "easyrpg-player" that is a link is not followed, so no file elsewhere is
// written. Nothing happens for an empty game path.
void ensurePlayerConfig(const std::string& gamePath);

} // namespace vivo
