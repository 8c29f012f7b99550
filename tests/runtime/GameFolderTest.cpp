/*
 * Builds small game folders on disk and checks how the runtime inspects one and prepares a content
 * candidate for the core. Inspection lists the candidates, reports which key files exist and reads
 * the RTP entry of the INI; a folder found for that entry is also put into RPG_RTP_PATH.
 * Preparation changes the working directory, fills the libretro load record and, where the core
 * takes data, loads the bytes that the record points to. The layout and INI tables rebuild the
 * folder for each row, because the fixture makes a new one per test, not per row.
 */
#include "runtime/GameFolder.h"

#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

const char* const kReadErrorPrefix = "[VivoZizEzererev][iOS] RPG_RT.ini read error: ";

// A fresh game folder per test; the working directory and RPG_RTP_PATH are
// put back afterwards because both belong to the whole process.
class GameFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything that can fail, because GoogleTest runs TearDown even after a fatal
        // failure in SetUp.
        savedCwd_ = stdfs::current_path();
        savedRtp_ = vivo::env::variable("RPG_RTP_PATH");
        // mkdtemp writes the letters it chose over the X's, so it needs a modifiable string.
        std::string pattern = (stdfs::temp_directory_path() / "vivo-gamefolder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Links are resolved here, so that root_ can be compared with current_path() after a
        // change of directory.
        root_ = stdfs::canonical(pattern).string();
    }

    void TearDown() override {
        // Leaves the folder before it is removed, since a test may have ended inside it.
        stdfs::current_path(savedCwd_);
        // An unset variable and an empty one are different states, so a variable that was absent
        // is removed again.
        if (savedRtp_) {
            ::setenv("RPG_RTP_PATH", savedRtp_->c_str(), 1);
        } else {
            ::unsetenv("RPG_RTP_PATH");
        }
        stdfs::remove_all(root_);
    }

    // An empty name means the folder itself; the tables use it for the candidate that is the whole
    // game folder.
    std::string path(const std::string& name) const {
        return name.empty() ? root_ : vivo::fs::appendPathComponent(root_, name);
    }

    // An output stream does not create folders, so the parents come first. Binary mode keeps the
    // line endings of the INI rows as written.
    void writeFile(const std::string& name, const std::string& bytes) const {
        stdfs::create_directories(stdfs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    void makeFolder(const std::string& name) const { stdfs::create_directories(path(name)); }

    std::string root_;

  private:
    stdfs::path savedCwd_;
    std::optional<std::string> savedRtp_;
};

// Searching backwards from position 0 can match only at the start, so this keeps the lines that
// begin with the prefix, in their order.
std::vector<std::string> readErrorLines(const vivo::ScopedLogCapture& capture) {
    std::vector<std::string> found;
    for (const std::string& line : capture.lines()) {
        if (line.rfind(kReadErrorPrefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

struct Layout {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    std::vector<std::string> folders;
    // The order counts: the database, or failing that the first archive found, comes before the
    // folder itself.
    std::vector<std::string> candidates; // names inside the folder; "" is the folder
    bool hasGameLdb;
    bool hasGameLmt;
    bool hasGameIni;
    std::string rtpEntry;
    std::string rtpFolder; // name inside the folder, "-" when none is found
};

// The rows fix how an RTP entry is resolved: a folder of that name, then the same name under rtp,
// then rtp itself. With RTP=2003 and only rtp/2000 on disk, 2003 and rtp/2003 both miss and rtp is
// the result. Without an entry no folder is looked for, so such rows give "-" although an rtp
// folder exists. An empty value takes the next line's text: RTP= followed by Foo=1 gives Foo=1,
// for which there is no folder.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> table = {
        {"database and archive offer only the database",
         {{"RPG_RT.ldb", "db"}, {"game.zip", "zip"}, {"RPG_RT.lmt", "lmt"}},
         {},
         {"RPG_RT.ldb", ""},
         true,
         true,
         false,
         "-",
         "-"},
        {"archive alone counts as the database",
         {{"game.zip", "zip"}},
         {},
         {"game.zip", ""},
         true,
         false,
         false,
         "-",
         "-"},
        {"archive names are tried in order",
         {{"game.lzh", "lzh"}, {"game.ZIP", "zip"}, {"game.easyrpg", "e"}},
         {},
         {"game.easyrpg", ""},
         true,
         false,
         false,
         "-",
         "-"},
        {"maps and map tree only",
         {{"Map0001.lmu", "map"}, {"RPG_RT.lmt", "lmt"}},
         {},
         {""},
         false,
         true,
         false,
         "-",
         "-"},
        {"database entry that is a folder",
         {},
         {"RPG_RT.ldb"},
         {"RPG_RT.ldb", ""},
         true,
         false,
         false,
         "-",
         "-"},
        {"upper-case names",
         {{"RPG_RT.LDB", "db"}, {"RPG_RT.LMT", "lmt"}, {"RPG_RT.INI", "RTP=Base\n"}},
         {"Base"},
         {"RPG_RT.LDB", ""},
         true,
         true,
         true,
         "Base",
         "Base"},
        {"lower-case database name",
         {{"rpg_rt.ldb", "db"}},
         {},
         {"rpg_rt.ldb", ""},
         true,
         false,
         false,
         "-",
         "-"},
        {"empty folder", {}, {}, {""}, false, false, false, "-", "-"},
        {"lower-case key with blanks around the value",
         {{"RPG_RT.ini", "[RPG_RT]\nrtp = Base \n"}},
         {"Base"},
         {""},
         false,
         false,
         true,
         "Base",
         "Base"},
        {"empty value runs over the line break",
         {{"RPG_RT.ini", "[RPG_RT]\nRTP=\nFoo=1\n"}},
         {},
         {""},
         false,
         false,
         true,
         "Foo=1",
         "-"},
        {"entry resolved under rtp/",
         {{"RPG_RT.ini", "RTP=2000\r\n"}},
         {"rtp/2000"},
         {""},
         false,
         false,
         true,
         "2000",
         "rtp/2000"},
        {"entry falls back to the rtp folder",
         {{"RPG_RT.ini", "RTP=2003\n"}},
         {"rtp/2000"},
         {""},
         false,
         false,
         true,
         "2003",
         "rtp"},
        {"entry folder comes before rtp/<entry>",
         {{"RPG_RT.ini", "RTP=Base\n"}},
         {"Base", "rtp/Base"},
         {""},
         false,
         false,
         true,
         "Base",
         "Base"},
        {"entry that names a file finds no folder",
         {{"RPG_RT.ini", "RTP=Base\n"}, {"Base", "not a folder"}},
         {},
         {""},
         false,
         false,
         true,
         "Base",
         "-"},
        {"first RTP line wins and RPG_RT.ini comes before RPG_RT.INI",
         {{"RPG_RT.ini", "RTP=First\nRTP=Second\n"}, {"RPG_RT.INI", "RTP=Second\n"}},
         {"First", "Second"},
         {""},
         false,
         false,
         true,
         "First",
         "First"},
        {"code page 1252 INI",
         {{"RPG_RT.ini", "[RPG_RT]\r\nRTP=Caf\xe9\r\n"}},
         {"Caf\u00e9"},
         {""},
         false,
         false,
         true,
         "Caf\u00e9",
         "Caf\u00e9"},
        {"empty INI", {{"RPG_RT.ini", ""}}, {"rtp"}, {""}, false, false, true, "-", "-"},
        {"INI without an RTP line",
         {{"RPG_RT.ini", "[RPG_RT]\nFullPackageFlag=1\n"}},
         {"rtp"},
         {""},
         false,
         false,
         true,
         "-",
         "-"},
        {"RTP line with only blanks",
         {{"RPG_RT.ini", "RTP=   "}},
         {"rtp"},
         {""},
         false,
         false,
         true,
         "-",
         "-"},
        // Shapes that made the line pattern give up or backtrack for seconds.
        {"value followed by 5000 blanks and more",
         {{"RPG_RT.ini", "[RPG_RT]\nRTP=2000" + std::string(5000, ' ') + "x"}},
         {"rtp"},
         {""},
         false,
         false,
         true,
         "2000" + std::string(5000, ' ') + "x",
         "rtp"},
        {"100 KB of line breaks without an RTP line",
         {{"RPG_RT.ini", "[RPG_RT]" + std::string(100 * 1024, '\n')}},
         {"rtp"},
         {""},
         false,
         false,
         true,
         "-",
         "-"},
    };
    return table;
}

TEST_F(GameFolderTest, InspectionOfFolderLayouts) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        // Files of the previous row would change this row's candidates and flags, so the folder
        // starts empty each time.
        stdfs::remove_all(root_);
        stdfs::create_directory(root_);
        for (const auto& [name, bytes] : layout.files) {
            writeFile(name, bytes);
        }
        for (const auto& name : layout.folders) {
            makeFolder(name);
        }
        // A value left by an earlier run stays unless a folder is found.
        vivo::env::setVariable("RPG_RTP_PATH", "/earlier/run/rtp");
        vivo::ScopedLogCapture capture;

        const vivo::GameFolderInspection inspection = vivo::inspectGameFolder(root_);

        std::vector<std::string> expected;
        for (const auto& name : layout.candidates) {
            expected.push_back(path(name));
        }
        EXPECT_EQ(inspection.candidates, expected);
        EXPECT_EQ(inspection.hasGameLdb, layout.hasGameLdb);
        EXPECT_EQ(inspection.hasGameLmt, layout.hasGameLmt);
        EXPECT_EQ(inspection.hasGameIni, layout.hasGameIni);
        EXPECT_EQ(inspection.rtpEntry, layout.rtpEntry);
        const bool found = layout.rtpFolder != "-";
        EXPECT_EQ(inspection.rtpResolvedPath, found ? path(layout.rtpFolder) : "-");
        EXPECT_EQ(vivo::env::variable("RPG_RTP_PATH"),
                  found ? path(layout.rtpFolder) : "/earlier/run/rtp");
        // Missing, empty and odd INI contents are ordinary cases, so none of the rows may log a
        // read error.
        EXPECT_TRUE(readErrorLines(capture).empty());
    }
}

TEST_F(GameFolderTest, UnreadableIniIsLoggedAndSkipped) {
    // A folder with the INI's name exists but cannot be read as text, so the flag is true while no
    // entry comes out.
    makeFolder("RPG_RT.ini");
    // Present to show that the rtp fallback is not used when no entry could be read.
    makeFolder("rtp");
    vivo::env::setVariable("RPG_RTP_PATH", "/earlier/run/rtp");
    vivo::ScopedLogCapture capture;

    const vivo::GameFolderInspection inspection = vivo::inspectGameFolder(root_);

    EXPECT_TRUE(inspection.hasGameIni);
    EXPECT_EQ(inspection.rtpEntry, "-");
    EXPECT_EQ(inspection.rtpResolvedPath, "-");
    EXPECT_EQ(vivo::env::variable("RPG_RTP_PATH"), "/earlier/run/rtp");
    const std::vector<std::string> lines = readErrorLines(capture);
    ASSERT_EQ(lines.size(), 1u);
    // The wording after the prefix is left open; there just has to be some.
    EXPECT_GT(lines[0].size(), std::string(kReadErrorPrefix).size()) << "message missing";
}

// A FIFO would block the start, /dev/zero would fill the memory, and a huge
// file is no settings file: each is logged and the start goes on.
TEST_F(GameFolderTest, IniThatIsNoSettingsFileIsLoggedAndSkipped) {
    struct Case {
        const char* name;
        std::string error; // after the INI file's path
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"FIFO", " is not a regular file",
         [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"link to /dev/zero", " is not a regular file",
         [](const std::string& at) { stdfs::create_symlink("/dev/zero", at); }},
        {"larger than the cap",
         " is larger than " + std::to_string(vivo::fs::kMaxTextFileBytes) + " bytes",
         [](const std::string& at) {
             // The unnamed stream is closed at the end of this statement, so its text is written
             // before the file is resized. One byte over the cap is enough for the file to be
             // refused, although it begins with a usable entry.
             std::ofstream(at) << "RTP=Base\n";
             // Sparse: the size without the disk space.
             stdfs::resize_file(at, vivo::fs::kMaxTextFileBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link itself and not what it points to, so the row with /dev/zero leaves the
        // device alone.
        stdfs::remove_all(root_);
        stdfs::create_directory(root_);
        // Both folders exist, so an entry read from the oversized file or a fallback to rtp would
        // show as a path instead of a dash.
        makeFolder("rtp");
        makeFolder("Base");
        c.make(path("RPG_RT.ini"));
        vivo::env::setVariable("RPG_RTP_PATH", "/earlier/run/rtp");
        vivo::ScopedLogCapture capture;

        const vivo::GameFolderInspection inspection = vivo::inspectGameFolder(root_);

        EXPECT_TRUE(inspection.hasGameIni);
        EXPECT_EQ(inspection.rtpEntry, "-");
        EXPECT_EQ(inspection.rtpResolvedPath, "-");
        EXPECT_EQ(vivo::env::variable("RPG_RTP_PATH"), "/earlier/run/rtp");
        // The whole line is compared here: prefix, full path, then the reason. Equality of the
        // lists also rules out a second line.
        EXPECT_EQ(readErrorLines(capture),
                  std::vector<std::string>{kReadErrorPrefix + path("RPG_RT.ini") + c.error});
    }
}

TEST_F(GameFolderTest, GameFolderCheck) {
    writeFile("file", "x");
    makeFolder("game");
    EXPECT_TRUE(vivo::gameFolderExists(path("game")));
    EXPECT_FALSE(vivo::gameFolderExists(path("missing")));
    // Existing is not enough: a plain file is refused, as is an empty path.
    EXPECT_FALSE(vivo::gameFolderExists(path("file")));
    EXPECT_FALSE(vivo::gameFolderExists(""));
}

TEST_F(GameFolderTest, ContentBytesOnlyForFilesWhenTheCoreTakesData) {
    writeFile("RPG_RT.ldb", "LcfDataBase");
    writeFile("empty.ldb", "");
    makeFolder("folder.ldb");
    // The link's target does not exist, so the name is in the folder but there is nothing to read
    // behind it.
    stdfs::create_symlink(path("gone"), path("dangling.ldb"));
    struct Case {
        const char* candidate;
        bool coreNeedFullpath;
        // An empty file counts as no data: the record gets null and 0, and loaded is left without
        // a value.
        const char* bytes; // nullptr: no data handed over
    } cases[] = {
        {"RPG_RT.ldb", false, "LcfDataBase"}, {"RPG_RT.ldb", true, nullptr},
        {"empty.ldb", false, nullptr},        {"dangling.ldb", false, nullptr},
        {"folder.ldb", false, nullptr},       {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + (c.coreNeedFullpath ? " fullpath" : " data"));
        const std::string candidate = path(c.candidate);
        // Bytes of an earlier candidate must never leak into this record.
        std::optional<std::vector<unsigned char>> loaded = std::vector<unsigned char>{1, 2, 3};
        // The fields start with stale values, so one that preparation did not set would be
        // noticed.
        retro_game_info record{"stale", loaded->data(), loaded->size(), "stale meta"};

        const vivo::PreparedContent prepared =
            vivo::prepareContent(root_, candidate, c.coreNeedFullpath, loaded, record);

        // Both sides are char pointers, so this compares addresses: the record borrows the
        // candidate's text, and the candidate must outlive the record.
        EXPECT_EQ(record.path, candidate.c_str());
        EXPECT_EQ(record.meta, nullptr);
        EXPECT_EQ(prepared.lastContentPath, vivo::fs::lastPathComponent(candidate));
        if (c.bytes) {
            const std::string expected(c.bytes);
            ASSERT_TRUE(loaded.has_value());
            EXPECT_EQ(std::string(loaded->begin(), loaded->end()), expected);
            // The bytes belong to loaded and the record just points at them, so loaded has to stay
            // unchanged for as long as the record is used.
            EXPECT_EQ(record.data, loaded->data());
            EXPECT_EQ(record.size, expected.size());
        } else {
            EXPECT_FALSE(loaded.has_value());
            EXPECT_EQ(record.data, nullptr);
            EXPECT_EQ(record.size, 0u);
        }
    }
}

TEST_F(GameFolderTest, EveryCandidateRunsInTheGameFolder) {
    writeFile("game/RPG_RT.ldb", "db");
    makeFolder("elsewhere");
    const std::string gameFolder = path("game");
    // The record points into the candidate, as the core's load record does.
    const std::vector<std::string> candidates = {path("game/RPG_RT.ldb"), gameFolder};
    // Shared by both passes: the first loads the two bytes of "db", the second is a folder and has
    // to clear them.
    std::optional<std::vector<unsigned char>> loaded;
    retro_game_info record{};

    // Taken by reference, because record.path is compared with candidates[1] after the loop; a
    // copy's text would be gone by then.
    for (const std::string& candidate : candidates) {
        SCOPED_TRACE(candidate);
        // Moves away before each pass, so each candidate has to bring about the change of
        // directory by itself.
        stdfs::current_path(path("elsewhere"));
        const vivo::PreparedContent prepared =
            vivo::prepareContent(gameFolder, candidate, false, loaded, record);
        EXPECT_EQ(prepared.chdirErrno, 0);
        EXPECT_EQ(stdfs::current_path().string(), gameFolder);
    }
    EXPECT_EQ(record.path, candidates[1].c_str());
    EXPECT_EQ(record.data, nullptr) << "the database's bytes outlived its attempt";
    EXPECT_FALSE(loaded.has_value());
    EXPECT_EQ(record.size, 0u);
}

TEST_F(GameFolderTest, FailedChangeOfDirectoryIsRecordedAndPreparationGoesOn) {
    writeFile("RPG_RT.ldb", "db");
    // A known starting point, so the check below can show that the failed change left the
    // directory as it was.
    stdfs::current_path(root_);
    const std::string candidate = path("RPG_RT.ldb");
    std::optional<std::vector<unsigned char>> loaded;
    retro_game_info record{};

    const vivo::PreparedContent prepared =
        vivo::prepareContent(path("missing"), candidate, false, loaded, record);

    EXPECT_EQ(prepared.chdirErrno, ENOENT);
    EXPECT_EQ(stdfs::current_path().string(), root_);
    EXPECT_EQ(record.path, candidate.c_str());
    // These are the two bytes of "db": the file is read by its full path, which does not depend on
    // the working directory.
    EXPECT_EQ(record.size, 2u);
    EXPECT_EQ(prepared.lastContentPath, "RPG_RT.ldb");
}

} // namespace
