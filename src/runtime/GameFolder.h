#pragma once

#include "libretro/libretro.h"

#include <optional>
#include <string>
#include <vector>

namespace vivo {

// True when the game folder exists and is a folder.
bool gameFolderExists(const std::string& gamePath);

// What the game folder holds and which paths to offer the core, in order.
struct GameFolderInspection {
    std::vector<std::string> candidates;
    bool hasGameLdb = false;
    bool hasGameLmt = false;
    bool hasGameIni = false;
    std::string rtpEntry = "-";
    std::string rtpResolvedPath = "-";
};

// Looks for the database or a game archive, notes the map tree and INI
// file, and resolves the RTP folder named in the INI file. When that folder
// exists it also becomes the process's RPG_RTP_PATH, which the core reads.
GameFolderInspection inspectGameFolder(const std::string& gameFolder);

struct PreparedContent {
    int chdirErrno = 0; // 0 when the working directory is now the game folder
    std::string lastContentPath;
};

// Makes the game folder the working directory and fills the load record for
// one candidate. The record points into `candidate` and `loadedContentData`,
// so both must outlive the core's use of it. The candidate's bytes are read
// only when the core does not need a full path and the candidate is a file.
PreparedContent prepareContent(const std::string& gameFolder, const std::string& candidate,
                               bool coreNeedFullpath,
                               std::optional<std::vector<unsigned char>>& loadedContentData,
                               retro_game_info& record);

} // namespace vivo
