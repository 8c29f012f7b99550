#pragma once

#include <string>

namespace vivo {

// Whether a folder entry's whole name is a save file's, "^Save\d+\.lsd$"
// without regard to case: Save01.lsd and save7.LSD are, Save.lsd and
// Save01.lsd.bak are not.
bool isSaveFileName(const std::string& name);

// Whether the folder exists and holds at least one save file, one level deep.
bool folderHasSaveFiles(const std::string& path);

} // namespace vivo
