#include "saves/SaveFileName.h"

#include "platform/fs/FolderListing.h"
#include "platform/fs/Paths.h"
#include "platform/regex/Regex.h"

#include <algorithm>

namespace vivo {

bool isSaveFileName(const std::string& name) {
    static const Regex saveFile(R"((?i)^Save\d+\.lsd$)");
    return !name.empty() && saveFile.matches(name);
}

bool folderHasSaveFiles(const std::string& path) {
    if (path.empty() || !fs::isDirectory(path)) {
        return false;
    }
    const auto names = fs::folderEntryNames(path);
    return std::any_of(names.begin(), names.end(), isSaveFileName);
}

} // namespace vivo
