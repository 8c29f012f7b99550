/*
 * Looks for known game files in a folder and readies one candidate path for the core's load call.
 * inspectGameFolder reports which files are there, resolves the RTP folder from the INI text and
 * lists the paths to try, in order. prepareContent takes one candidate, changes to the game folder
 * and fills the libretro record. Both touch process-wide state: the first may set RPG_RTP_PATH,
 * the second the working directory.
 */
#include "runtime/GameFolder.h"

#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/RtpEntry.h"

#include <array>

namespace vivo {

namespace {

// Spellings are listed one by one because a case-sensitive file system treats them as different
// files; the first that exists is taken.
constexpr std::array kDatabaseNames = {"RPG_RT.ldb", "RPG_RT.LDB", "rpg_rt.ldb"};
constexpr std::array kArchiveNames = {"game.easyrpg", "game.EASYRPG", "game.zip",
                                      "game.ZIP",     "game.lzh",     "game.LZH"};

// The first name that exists in the folder, joined to it.
std::optional<std::string> firstExisting(const std::string& folder, const auto& names) {
    for (const char* name : names) {
        std::string path = fs::appendPathComponent(folder, name);
        if (fs::exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

// The INI text as UTF-8, else as code page 1252; none when it cannot be read
// or holds nothing.
std::optional<std::string> readIniText(const std::string& iniPath) {
    fs::ReadResult utf8 = fs::readUtf8(iniPath);
    const bool readAsUtf8 = utf8.text.has_value();
    std::optional<std::string> text =
        readAsUtf8 ? std::move(utf8.text) : fs::readWindows1252(iniPath).text;
    if (!text || text->empty()) {
        // The UTF-8 error is logged only when code page 1252 gave nothing either; a file that
        // reads as empty UTF-8 passes silently.
        if (!readAsUtf8) {
            systemLog("[VivoZizEzererev][iOS] RPG_RT.ini read error: " + utf8.error);
        }
        return std::nullopt;
    }
    return text;
}

// For the entry "Std" this tries Std, rtp/Std and then plain rtp inside the game folder, so a
// directory named rtp serves even when nothing bears the entry's name.
std::optional<std::string> rtpFolderFor(const std::string& gameFolder, const std::string& entry) {
    for (const std::string& path : {fs::appendPathComponent(gameFolder, entry),
                                    fs::appendPathComponent(gameFolder, "rtp/" + entry),
                                    fs::appendPathComponent(gameFolder, "rtp")}) {
        if (fs::isDirectory(path)) {
            return path;
        }
    }
    return std::nullopt;
}

void resolveRtp(const std::string& gameFolder, const std::string& iniPath,
                GameFolderInspection& inspection) {
    const std::optional<std::string> text = readIniText(iniPath);
    if (!text) {
        return;
    }
    const std::string entry = rtpEntryOf(*text);
    if (entry.empty()) {
        return;
    }
    // Recorded before the search, so the caller sees the entry even when no folder is found for
    // it.
    inspection.rtpEntry = entry;
    if (const auto folder = rtpFolderFor(gameFolder, entry)) {
        inspection.rtpResolvedPath = *folder;
        env::setVariable("RPG_RTP_PATH", *folder);
    }
}

} // namespace

bool gameFolderExists(const std::string& gamePath) {
    return fs::isDirectory(gamePath);
}

GameFolderInspection inspectGameFolder(const std::string& gameFolder) {
    GameFolderInspection inspection;
    std::optional<std::string> primary = firstExisting(gameFolder, kDatabaseNames);
    if (!primary) {
        primary = firstExisting(gameFolder, kArchiveNames);
    }
    inspection.hasGameLdb = primary.has_value();
    inspection.hasGameLmt =
        firstExisting(gameFolder, std::array{"RPG_RT.lmt", "RPG_RT.LMT"}).has_value();
    const std::optional<std::string> iniPath =
        firstExisting(gameFolder, std::array{"RPG_RT.ini", "RPG_RT.INI"});
    inspection.hasGameIni = iniPath.has_value();
    if (iniPath) {
        resolveRtp(gameFolder, *iniPath, inspection);
    }
    // The file found goes first, with the folder itself as the second choice.
    if (inspection.hasGameLdb) {
        inspection.candidates = {*primary, gameFolder};
    } else {
        inspection.candidates = {gameFolder};
    }
    return inspection;
}

// The record only borrows: path points into candidate and data into loadedContentData, so both
// must stay alive and unchanged for as long as the record is used.
PreparedContent prepareContent(const std::string& gameFolder, const std::string& candidate,
                               bool coreNeedFullpath,
                               std::optional<std::vector<unsigned char>>& loadedContentData,
                               retro_game_info& record) {
    PreparedContent prepared;
    prepared.chdirErrno = env::changeDirectory(gameFolder);
    record = retro_game_info{};
    record.path = candidate.c_str();
    loadedContentData.reset();
    // A directory, an unreadable or empty file, or a core that wants the full path leaves data
    // null and size 0, so the record carries the path alone.
    if (!coreNeedFullpath && !fs::isDirectory(candidate)) {
        std::optional<std::vector<unsigned char>> bytes = fs::readBytes(candidate);
        if (bytes && !bytes->empty()) {
            loadedContentData = std::move(bytes);
            record.data = loadedContentData->data();
            record.size = loadedContentData->size();
        }
    }
    prepared.lastContentPath = fs::lastPathComponent(candidate);
    return prepared;
}

} // namespace vivo
