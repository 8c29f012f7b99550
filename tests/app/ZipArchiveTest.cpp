// Zipping a folder and unzipping an archive without letting any entry land
// outside the target folder.
#include "app/facilities/ZipArchive.h"

#include "app/facilities/FileAccess.h"
#include "support/TempDir.h"
#include "support/ZipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using vivo::test::writeZipFile;

// Reads in binary mode and through the stream buffer, so NUL bytes and line ends arrive unchanged
// for comparison.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class ZipArchiveTest : public testing::Test {
  protected:
    // Builds the paths handed to the zip functions on the canonical form of the temporary folder,
    // while the checks on the result use tmp.join.
    std::string path(const std::string& name) const {
        return FileAccess::canonical(tmp.path()) + "/" + name;
    }
    // Turns the outcome into a comparable string: the failure's code, or an empty string when the
    // archive was extracted. An exception of another type is not caught and fails the test.
    std::string failureOf(const std::string& zipPath, const std::string& target) const {
        try {
            vivo::zip::unzipSafely(zipPath, target);
        } catch (const FileFailure& failure) {
            return failure.code();
        }
        return "";
    }

    vivo::test::TempDir tmp;
};

TEST_F(ZipArchiveTest, AFolderRoundTripsWithItsSubfoldersAndBytesButNotItsLinks) {
    // The explicit length keeps the leading NUL; built from the bare literal, the string would end
    // there and be empty.
    const std::string binary("\0\x01\xFF\x80zip", 7);
    tmp.write("source/top.txt", "top");
    tmp.write("source/saves/Save01.lsd", binary);
    tmp.mkdir("source/empty");
    tmp.write("outside/secret", "secret");
    // One link to a file and one to a folder, both with targets that exist outside the source, so
    // the archive could have followed either.
    std::filesystem::create_symlink(tmp.join("outside/secret"), tmp.join("source/link"));
    std::filesystem::create_directory_symlink(tmp.join("outside"), tmp.join("source/out"));

    vivo::zip::zipFolder(path("source"), path("backup.zip"));
    const auto names = vivo::zip::unzipSafely(path("backup.zip"), path("restored"));

    // Folders are listed with a trailing slash, and the empty folder has an entry of its own,
    // without which it could not be restored.
    EXPECT_EQ(names, (std::vector<std::string>{"empty/", "saves/", "saves/Save01.lsd", "top.txt"}));
    EXPECT_EQ(contents(tmp.join("restored/top.txt")), "top");
    EXPECT_EQ(contents(tmp.join("restored/saves/Save01.lsd")), binary);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.join("restored/empty")));
    // exists() follows links, and both targets are still there, so a restored link would be
    // noticed as well as a restored copy.
    EXPECT_FALSE(std::filesystem::exists(tmp.join("restored/link")));
    EXPECT_FALSE(std::filesystem::exists(tmp.join("restored/out")));
}

TEST_F(ZipArchiveTest, AnArchiveInsideItsOwnFolderAndAnEmptyFolderZipCleanly) {
    tmp.write("source/a.txt", "a");
    vivo::zip::zipFolder(path("source"), path("source/self.zip"));
    // The second run finds self.zip already in the folder it packs. The list below holds only
    // a.txt, so neither the archive being written nor the one it replaces may become an entry.
    vivo::zip::zipFolder(path("source"), path("source/self.zip"));
    EXPECT_EQ(vivo::zip::unzipSafely(path("source/self.zip"), path("again")),
              std::vector<std::string>{"a.txt"});

    tmp.mkdir("nothing");
    vivo::zip::zipFolder(path("nothing"), path("nothing.zip"));
    EXPECT_TRUE(vivo::zip::unzipSafely(path("nothing.zip"), path("fromNothing")).empty());
}

TEST_F(ZipArchiveTest, AnyUnsafeEntryRejectsTheWholeArchiveBeforeAnythingIsWritten) {
    tmp.mkdir("target/sub");
    // The link is made before its target, which a symbolic link allows; the folder behind it
    // follows on the next line and must stay empty throughout.
    std::filesystem::create_directory_symlink(tmp.join("outside"), tmp.join("target/out"));
    tmp.mkdir("outside");
    // Each archive starts with a harmless ok.txt, so extracting entry by entry would write that
    // file before reaching the bad one. For example, sub/../../evil leaves sub, then the target,
    // and would end beside the target as evil.
    const struct {
        const char* what;
        std::vector<vivo::test::ZipEntry> entries;
    } cases[] = {
        {"parent escape", {{"ok.txt", "ok"}, {"../evil", "evil"}}},
        {"nested escape", {{"ok.txt", "ok"}, {"sub/../../evil", "evil"}}},
        {"absolute", {{"ok.txt", "ok"}, {"/tmp/evil", "evil"}}},
        {"backslash", {{"ok.txt", "ok"}, {"..\\evil", "evil"}}},
        {"link entry", {{"ok.txt", "ok"}, {"evil", "/etc/passwd", true}}},
        {"through a link in the target", {{"ok.txt", "ok"}, {"out/evil", "evil"}}},
        {"the target itself", {{"ok.txt", "ok"}, {"sub/../", ""}}},
        {"file used as folder", {{"ok.txt", "ok"}, {"ok.txt/evil", "evil"}}},
    };
    // All rows share one target folder, which works because a refusal leaves it as it was.
    for (const auto& item : cases) {
        writeZipFile(tmp.join("unsafe.zip"), item.entries);
        EXPECT_EQ(failureOf(path("unsafe.zip"), path("target")), "E_ZIP_UNSAFE") << item.what;
        EXPECT_FALSE(std::filesystem::exists(tmp.join("target/ok.txt"))) << item.what;
        // From the target folder, ../evil lands directly in the temporary folder, which is where
        // this looks.
        EXPECT_FALSE(std::filesystem::exists(tmp.join("evil"))) << item.what;
        EXPECT_TRUE(std::filesystem::is_empty(tmp.join("outside"))) << item.what;
    }
}

TEST_F(ZipArchiveTest, NamesThatStayInsideAfterDotsAreExtracted) {
    writeZipFile(tmp.join("dots.zip"), {{"a/../b.txt", "b"}, {"./c//d.txt", "d"}});
    // The returned names are the resolved ones: a/../b.txt becomes b.txt, and ./c//d.txt loses its
    // dot and the doubled slash.
    EXPECT_EQ(vivo::zip::unzipSafely(path("dots.zip"), path("target")),
              (std::vector<std::string>{"b.txt", "c/d.txt"}));
    EXPECT_EQ(contents(tmp.join("target/c/d.txt")), "d");
}

TEST_F(ZipArchiveTest, AMissingArchiveIsNotFoundAndAnotherFileIsInvalid) {
    EXPECT_EQ(failureOf(path("missing.zip"), path("target")), "E_NOT_FOUND");
    tmp.write("text.zip", "not an archive");
    EXPECT_EQ(failureOf(path("text.zip"), path("target")), "E_INVALID");
    // Checked after both failures: neither a missing archive nor an unreadable one may leave an
    // empty target folder behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.join("target")));
    try {
        vivo::zip::zipFolder(path("missing"), path("out.zip"));
        // Without this line, a call that throws nothing would let the test pass.
        ADD_FAILURE() << "zipped a missing folder";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.code(), "E_NOT_FOUND");
    }
}

} // namespace
