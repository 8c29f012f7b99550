#pragma once

#include <string>
#include <string_view>

namespace vivo {

// Whether a folder entry's whole name is a save file's: "Save", one or more
// digits 0-9 and ".lsd", in any ASCII case, nothing before or after.
// Save01.lsd and save7.LSD are; Save.lsd, Save01.lsd.bak, a name ending in a
// line break and digits of other scripts are not.
bool isSaveFileName(std::string_view name);

// Whether the folder exists and holds at least one save file, one level deep.
bool folderHasSaveFiles(const std::string& path);

} // namespace vivo
