// Zipping a folder and unzipping an archive without letting any entry land
// outside the target folder.
#include "app/facilities/zip/ZipArchive.h"

#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/FolderWalk.h"
#include "support/FolderChain.h"
#include "support/TempDir.h"
#include "support/ZipFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using vivo::test::writeZipFile;
using vivo::zip::ExtractionLimits;

// A file that cannot be opened reads as "", so a missing file fails a comparison with expected
// contents.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Bytes no run of deflate shrinks much, so a test controls the ratio.
std::string scrambled(size_t size) {
    // The generator starts from the same state on each call, so scrambled(1000) gives the same
    // bytes when it is called again for the comparison. The top byte of the state is used because
    // the low bits of such a generator repeat in short cycles.
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Rewrites the uncompressed size that the local and central headers of the
// entry `name` declare, as a hostile archive would.
void declareSize(const std::string& zipPath, const std::string& name, uint32_t size) {
    std::string bytes = contents(zipPath);
    // Finds the header by its signature, then by the name stored `nameAt` bytes further on, and
    // stops at the first match. The name is compared only over its own length, so it must not be
    // the beginning of an earlier entry's name.
    const auto patch = [&](const std::string& signature, size_t sizeAt, size_t nameAt) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            if (bytes.compare(at + nameAt, name.size(), name) == 0) {
                for (size_t index = 0; index < 4; ++index) {
                    // Zip numbers are little-endian: a size of 100 is written as 64 00 00 00 in
                    // hexadecimal.
                    bytes[at + sizeAt + index] = static_cast<char>(size >> (8 * index));
                }
                return;
            }
        }
        ADD_FAILURE() << "no header for " << name;
    };
    // In a local header the uncompressed size is at offset 22 and the name at 30; in a central
    // directory header they are at 24 and 46. Both are changed so that the two headers agree on
    // the false size.
    patch(std::string("PK\x03\x04", 4), 22, 30);
    patch(std::string("PK\x01\x02", 4), 24, 46);
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << bytes;
}

// Rewrites the compressed size the central directory declares for the entry
// `name`, leaving the data and the local header as they are.
void declareCompressedSize(const std::string& zipPath, const std::string& name, uint32_t size) {
    std::string bytes = contents(zipPath);
    const std::string signature("PK\x01\x02", 4);
    for (auto at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 1)) {
        // Same search as in declareSize, but only in the central directory, where the compressed
        // size is at offset 20.
        if (bytes.compare(at + 46, name.size(), name) == 0) {
            for (size_t index = 0; index < 4; ++index) {
                bytes[at + 20 + index] = static_cast<char>(size >> (8 * index));
            }
            std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << bytes;
            return;
        }
    }
    ADD_FAILURE() << "no central header for " << name;
}

// Gives relative paths, folders included, without a trailing slash. The iterator lists links
// without descending into them and has no fixed order, hence the sort before comparing.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(std::filesystem::relative(item.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ZipArchiveTest : public testing::Test {
  protected:
    // Paths handed to the zip functions are built here, from the canonical temporary folder;
    // set-up and checks mostly use tmp.join.
    std::string path(const std::string& name) const {
        return FileAccess::canonical(tmp.path()) + "/" + name;
    }
    // Answers "" on success. `lastMessage` is set only by a failure, so after a success it still
    // holds the text of an earlier one.
    std::string failureOf(const std::string& zipPath, const std::string& target,
                          const ExtractionLimits& limits = {}) const {
        try {
            vivo::zip::unzipSafely(zipPath, target, limits);
        } catch (const FileFailure& failure) {
            lastMessage = failure.what();
            return failure.code();
        }
        return "";
    }

    vivo::test::TempDir tmp;
    mutable std::string lastMessage;
};

TEST_F(ZipArchiveTest, AFolderRoundTripsWithItsSubfoldersAndBytesButNotItsLinks) {
    // The length is given because the data starts with a NUL, at which a C string would already
    // end.
    const std::string binary("\0\x01\xFF\x80zip", 7);
    tmp.write("source/top.txt", "top");
    tmp.write("source/saves/Save01.lsd", binary);
    tmp.mkdir("source/empty");
    tmp.write("outside/secret", "secret");
    std::filesystem::create_symlink(tmp.join("outside/secret"), tmp.join("source/link"));
    std::filesystem::create_directory_symlink(tmp.join("outside"), tmp.join("source/out"));

    vivo::zip::zipFolder(path("source"), path("backup.zip"));
    const auto names = vivo::zip::unzipSafely(path("backup.zip"), path("restored"));

    // Folders are entries of their own, marked by a trailing slash. Without one, the folder
    // "empty" would be lost, as no file below it implies it.
    EXPECT_EQ(names, (std::vector<std::string>{"empty/", "saves/", "saves/Save01.lsd", "top.txt"}));
    EXPECT_EQ(contents(tmp.join("restored/top.txt")), "top");
    EXPECT_EQ(contents(tmp.join("restored/saves/Save01.lsd")), binary);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.join("restored/empty")));
    EXPECT_FALSE(std::filesystem::exists(tmp.join("restored/link")));
    EXPECT_FALSE(std::filesystem::exists(tmp.join("restored/out")));
}

TEST_F(ZipArchiveTest, AnArchiveInsideItsOwnFolderAndAnEmptyFolderZipCleanly) {
    tmp.write("source/a.txt", "a");
    vivo::zip::zipFolder(path("source"), path("source/self.zip"));
    // The second run finds the first archive already inside the folder, so it has to leave out its
    // own output; otherwise self.zip would be listed below.
    vivo::zip::zipFolder(path("source"), path("source/self.zip"));
    EXPECT_EQ(vivo::zip::unzipSafely(path("source/self.zip"), path("again")),
              std::vector<std::string>{"a.txt"});

    tmp.mkdir("nothing");
    vivo::zip::zipFolder(path("nothing"), path("nothing.zip"));
    EXPECT_TRUE(vivo::zip::unzipSafely(path("nothing.zip"), path("fromNothing")).empty());
}

TEST_F(ZipArchiveTest, AnyUnsafeEntryRejectsTheWholeArchiveBeforeAnythingIsWritten) {
    tmp.mkdir("target/sub");
    std::filesystem::create_directory_symlink(tmp.join("outside"), tmp.join("target/out"));
    tmp.mkdir("outside");
    // A good entry comes first in each archive, so a check made entry by entry while writing would
    // leave ok.txt behind. "sub/../../evil" comes down to "../evil", "sub/../" to the target
    // folder itself, and "ok.txt/evil" needs the file before it to be a folder.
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
        {"onto a link in the target", {{"ok.txt", "ok"}, {"out", "evil"}}},
        {"the target itself", {{"ok.txt", "ok"}, {"sub/../", ""}}},
        {"file used as folder", {{"ok.txt", "ok"}, {"ok.txt/evil", "evil"}}},
    };
    for (const auto& item : cases) {
        writeZipFile(tmp.join("unsafe.zip"), item.entries);
        EXPECT_EQ(failureOf(path("unsafe.zip"), path("target")), "E_ZIP_UNSAFE") << item.what;
        EXPECT_FALSE(std::filesystem::exists(tmp.join("target/ok.txt"))) << item.what;
        // This is where "../evil" would land, seen from the target.
        EXPECT_FALSE(std::filesystem::exists(tmp.join("evil"))) << item.what;
        EXPECT_TRUE(std::filesystem::is_empty(tmp.join("outside"))) << item.what;
    }
}

TEST_F(ZipArchiveTest, NamesThatStayInsideAfterDotsAreExtracted) {
    // The returned names are the normalised ones: "a/../b.txt" is reported as b.txt and
    // "./c//d.txt" as c/d.txt.
    writeZipFile(tmp.join("dots.zip"), {{"a/../b.txt", "b"}, {"./c//d.txt", "d"}});
    EXPECT_EQ(vivo::zip::unzipSafely(path("dots.zip"), path("target")),
              (std::vector<std::string>{"b.txt", "c/d.txt"}));
    EXPECT_EQ(contents(tmp.join("target/c/d.txt")), "d");
}

TEST_F(ZipArchiveTest, AMissingArchiveIsNotFoundAndAnotherFileIsInvalid) {
    EXPECT_EQ(failureOf(path("missing.zip"), path("target")), "E_NOT_FOUND");
    tmp.write("text.zip", "not an archive");
    EXPECT_EQ(failureOf(path("text.zip"), path("target")), "E_INVALID");
    // Neither failure may leave an empty target folder behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.join("target")));
    try {
        vivo::zip::zipFolder(path("missing"), path("out.zip"));
        ADD_FAILURE() << "zipped a missing folder";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.code(), "E_NOT_FOUND");
    }
}

// The values are low enough for a few short entries to reach them, so the tests can stand exactly
// at a limit or just past it.
ExtractionLimits smallLimits() {
    ExtractionLimits limits;
    limits.maxEntries = 3;
    limits.maxEntryBytes = 1000;
    limits.maxTotalBytes = 2000;
    limits.maxRatio = 10;
    limits.ratioFreeBytes = 100;
    limits.maxNameBytes = 40;
    limits.maxNameDepth = 4;
    return limits;
}

TEST_F(ZipArchiveTest, AnArchiveBeyondALimitIsTooLargeBeforeAnythingIsWritten) {
    // Makes a name with `levels` folders and a file, so nested(64) has 65 parts. nested(20000) is
    // 40001 bytes long and has to be refused for its length.
    const auto nested = [](int levels) {
        std::string name;
        for (int level = 0; level < levels; ++level) {
            name += "d/";
        }
        return name + "x";
    };
    // Most cases go just past one limit: 4 entries against 3, 1001 bytes against 1000, 2 + 999 +
    // 1000 = 2001 against 2000, a name of 41 bytes against 40, five levels against four. Scrambled
    // data keeps the compression ratio from being the reason in the size cases.
    const struct {
        const char* what;
        std::vector<vivo::test::ZipEntry> entries;
        ExtractionLimits limits;
        const char* message;
    } cases[] = {
        {"too many entries",
         {{"ok.txt", "ok"}, {"b", "b"}, {"c", "c"}, {"d", "d"}},
         smallLimits(),
         "4 entries, over the limit of 3 entries"},
        {"an entry too large",
         {{"ok.txt", "ok"}, {"big", scrambled(1001)}},
         smallLimits(),
         "over the limit of 1000 bytes per entry"},
        {"too large in all",
         {{"ok.txt", "ok"}, {"b", scrambled(999)}, {"c", scrambled(1000)}},
         smallLimits(),
         "over the limit of 2000 bytes in all"},
        {"compressed too well",
         {{"ok.txt", "ok"}, {"zeros", std::string(1000, '\0')}},
         smallLimits(),
         "to 1 compression ratio"},
        {"a name too long",
         {{"ok.txt", "ok"}, {std::string(41, 'n'), "n"}},
         smallLimits(),
         "40 bytes"},
        {"a name too deep", {{"ok.txt", "ok"}, {"a/b/c/d/e", "e"}}, smallLimits(), "4 levels"},
        {"a very deep name under the defaults",
         {{"ok.txt", "ok"}, {nested(20000), "x"}},
         {},
         "1024 bytes"},
        {"deeper than the defaults", {{"ok.txt", "ok"}, {nested(64), "x"}}, {}, "64 levels"},
    };
    for (const auto& item : cases) {
        writeZipFile(tmp.join("large.zip"), item.entries);
        EXPECT_EQ(failureOf(path("large.zip"), path("target"), item.limits), "E_TOO_LARGE")
            << item.what;
        // The code is the same for each case, so the message is what shows that the intended limit
        // was hit and not another one.
        EXPECT_NE(lastMessage.find(item.message), std::string::npos)
            << item.what << ": " << lastMessage;
        EXPECT_FALSE(std::filesystem::exists(tmp.join("target"))) << item.what;
    }
}

TEST_F(ZipArchiveTest, AnArchiveRightAtTheLimitsIsExtracted) {
    // Everything sits exactly on its limit: three entries, 1000 bytes in the largest, 1000 + 990 +
    // 10 = 2000 in all, a name of 40 bytes and a path of four levels. The limits are therefore
    // inclusive.
    writeZipFile(tmp.join("full.zip"), {{"a/b/c/d", scrambled(1000)},
                                        {std::string(40, 'n'), scrambled(990)},
                                        {"z", std::string(10, 'z')}});
    EXPECT_EQ(vivo::zip::unzipSafely(path("full.zip"), path("target"), smallLimits()).size(), 3u);
    EXPECT_EQ(contents(tmp.join("target/a/b/c/d")), scrambled(1000));
}

TEST_F(ZipArchiveTest, DataBeyondItsDeclaredSizeStopsTheExtractionAndWhatWasMadeIsRemoved) {
    tmp.write("target/kept.txt", "kept");
    writeZipFile(tmp.join("liar.zip"),
                 {{"first/one.txt", "one"}, {"liar.bin", scrambled(300 * 1024)}});
    // The declared 100 bytes satisfy the checks made on the headers, so the excess can show only
    // while the 300 KiB are being unpacked. By then first/one.txt has been dealt with, and it has
    // to go again together with its folder.
    declareSize(tmp.join("liar.zip"), "liar.bin", 100);
    EXPECT_EQ(failureOf(path("liar.zip"), path("target")), "E_TOO_LARGE");
    EXPECT_NE(lastMessage.find("liar.bin"), std::string::npos) << lastMessage;
    EXPECT_EQ(namesIn(tmp.join("target")), std::vector<std::string>{"kept.txt"});
}

// Rewrites the CRC both headers of the entry `name` declare, so its data
// no longer matches it.
void breakCrc(const std::string& zipPath, const std::string& name) {
    std::string bytes = contents(zipPath);
    // Each tuple holds a signature, the offset of the CRC and the offset of the name: 14 and 30 in
    // the local header, 16 and 46 in the central one.
    for (const auto& [signature, crcAt, nameAt] :
         {std::tuple{std::string("PK\x03\x04", 4), 14, 30},
          std::tuple{std::string("PK\x01\x02", 4), 16, 46}}) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            if (bytes.compare(at + static_cast<size_t>(nameAt), name.size(), name) == 0) {
                // XOR with a value other than zero is certain to change the byte. Doing it twice
                // would restore the CRC, so this must be called once per archive.
                bytes[at + static_cast<size_t>(crcAt)] ^= 0x55;
            }
        }
    }
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << bytes;
}

// Whatever makes a later entry fail, while it is extracted or while the
// entries are put in place, the files an earlier entry would replace keep
// their old bytes and nothing of the extraction stays behind.
TEST_F(ZipArchiveTest, AnArchiveFailingAtALaterEntryLeavesTheTargetAsItWas) {
    // One byte longer than the 255 that common Linux file systems allow for a single name, yet
    // well within the 1024 bytes the default limits allow. It therefore gets past the archive's
    // checks and fails at the file system.
    const std::string longName(256, 'l');
    const struct {
        const char* what;
        std::string lastName;
        std::string lastData;
        // Changes the finished archive. It stays empty where the entry's name alone causes the
        // failure, and is tested for that before the call.
        std::function<void(const std::string&)> spoil;
        const char* code;
    } cases[] = {
        {"bad CRC", "last.bin", "the data of the last entry",
         [](const std::string& zip) { breakCrc(zip, "last.bin"); }, "E_IO"},
        {"more data than declared", "last.bin", scrambled(300 * 1024),
         [](const std::string& zip) { declareSize(zip, "last.bin", 100); }, "E_TOO_LARGE"},
        {"a name no folder holds", "sub/" + longName, "long", nullptr, "E_IO"},
        {"a folder in the last file's place", "taken", "file", nullptr, "E_INVALID"},
    };
    for (const auto& item : cases) {
        std::filesystem::remove_all(tmp.join("target"));
        tmp.write("target/a.txt", "old a");
        tmp.write("target/sub/b.txt", "old b");
        tmp.mkdir("target/taken");
        // The unusual mode is a marker: a file that had been replaced and then written anew would
        // probably have another one.
        ASSERT_EQ(::chmod(tmp.join("target/a.txt").c_str(), 0600), 0);
        // Before the failing entry come two that replace existing files and one that needs a new
        // folder, so undoing has to cover both kinds of change.
        writeZipFile(tmp.join("spoilt.zip"), {{"a.txt", "new a"},
                                              {"sub/b.txt", "new b"},
                                              {"fresh/new.txt", "new"},
                                              {item.lastName, item.lastData, false, ZIP_CM_STORE}});
        if (item.spoil) {
            item.spoil(tmp.join("spoilt.zip"));
        }
        EXPECT_EQ(failureOf(path("spoilt.zip"), path("target")), item.code)
            << item.what << ": " << lastMessage;
        EXPECT_EQ(contents(tmp.join("target/a.txt")), "old a") << item.what;
        EXPECT_EQ(contents(tmp.join("target/sub/b.txt")), "old b") << item.what;
        // The list shows that "fresh" is gone, that no temporary file remained and that the folder
        // "taken" still stands.
        EXPECT_EQ(namesIn(tmp.join("target")),
                  (std::vector<std::string>{"a.txt", "sub", "sub/b.txt", "taken"}))
            << item.what;
        struct stat status {};
        ASSERT_EQ(::stat(tmp.join("target/a.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << item.what;
    }
}

// A whole archive replaces what it names and keeps each replaced file's mode.
TEST_F(ZipArchiveTest, AWholeArchiveReplacesWhatItNamesAndLeavesTheRest) {
    tmp.write("target/a.txt", "old a");
    tmp.write("target/kept.txt", "kept");
    ASSERT_EQ(::chmod(tmp.join("target/a.txt").c_str(), 0600), 0);
    writeZipFile(tmp.join("good.zip"), {{"a.txt", "new a"}, {"sub/b.txt", "new b"}});
    EXPECT_EQ(failureOf(path("good.zip"), path("target")), "") << lastMessage;
    EXPECT_EQ(contents(tmp.join("target/a.txt")), "new a");
    EXPECT_EQ(contents(tmp.join("target/sub/b.txt")), "new b");
    EXPECT_EQ(namesIn(tmp.join("target")),
              (std::vector<std::string>{"a.txt", "kept.txt", "sub", "sub/b.txt"}));
    struct stat status {};
    ASSERT_EQ(::stat(tmp.join("target/a.txt").c_str(), &status), 0);
    // The contents are new, but the mode is still that of the file that was replaced.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ZipArchiveTest, ADirectoryOverstatingTheCompressedSizeIsCaughtOnTheBytesRead) {
    // Where the zip library lacks bzip2, the second case could not be set up, so the test stops
    // here with a clear reason.
    ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 0));
    // A lower ratio than the cases below really have, but still above the tenfold one that their
    // false directory entries claim.
    ExtractionLimits strict;
    strict.maxRatio = 100;
    strict.ratioFreeBytes = 100 * 1024;
    const struct {
        const char* what;
        zip_int32_t method;
        size_t size;
        ExtractionLimits limits;
    } cases[] = {
        {"deflate", ZIP_CM_DEFLATE, size_t{8} << 20, strict},
        {"bzip2 under the defaults", ZIP_CM_BZIP2, size_t{32} << 20, {}},
    };
    for (const auto& item : cases) {
        // The directory claims a tenth of the size compressed, well within
        // the ratio; the stored entry after it makes those bytes exist.
        const auto claimed = static_cast<uint32_t>(item.size / 10);
        writeZipFile(tmp.join("bomb.zip"),
                     {{"bomb", std::string(item.size, '\0'), false, item.method},
                      {"padding", scrambled(claimed), false, ZIP_CM_STORE}});
        declareCompressedSize(tmp.join("bomb.zip"), "bomb", claimed);
        EXPECT_EQ(failureOf(path("bomb.zip"), path("target"), item.limits), "E_TOO_LARGE")
            << item.what;
        // This wording shows that the refusal came from counting the bytes read, since the
        // directory's own figures give a harmless ratio.
        EXPECT_NE(lastMessage.find("compressed bytes read give"), std::string::npos)
            << item.what << ": " << lastMessage;
        EXPECT_FALSE(std::filesystem::exists(tmp.join("target"))) << item.what;
    }
}

TEST_F(ZipArchiveTest, FilesLargerThanAChunkRoundTrip) {
    // One MiB and seven bytes is an odd number, so reading in chunks of an even size has to end
    // with a partly filled one.
    const std::string large = scrambled(1024 * 1024 + 7);
    tmp.write("source/large.bin", large);
    vivo::zip::zipFolder(path("source"), path("large.zip"));
    vivo::zip::unzipSafely(path("large.zip"), path("target"));
    EXPECT_EQ(contents(tmp.join("target/large.bin")), large);
}

// Swaps `folder` with a link to `elsewhere` and back, as another process
// could, while `work` runs `runs` times.
template <typename Work>
void whileSwapping(const std::string& folder, const std::string& elsewhere, int runs, Work work) {
    // The link is made next to the folder because the exchange is a rename, which works only
    // within one file system. RENAME_EXCHANGE swaps both names in one step, so the path exists at
    // every moment, as the folder or as the link.
    const std::string link = folder + ".link";
    std::filesystem::create_directory_symlink(elsewhere, link);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        }
    });
    for (int run = 0; run < runs; ++run) {
        // Runs on the caller's thread. `work` has to catch the failures it expects: an exception
        // leaving it would skip the join below, and destroying a thread that was not joined ends
        // the process.
        work(run);
    }
    // Which of the two names holds the real folder at the end is left to chance, so callers check
    // `elsewhere` or their own results instead.
    done = true;
    swapper.join();
}

TEST_F(ZipArchiveTest, ExtractingNeverWritesThroughAFolderSwappedForALink) {
    // Files already there are replaced, not removed, when extracting fails:
    // one written through the link would stay outside.
    tmp.mkdir("target/inner/deeper");
    std::vector<vivo::test::ZipEntry> entries;
    for (int index = 0; index < 40; ++index) {
        const std::string name = "deeper/f" + std::to_string(index);
        // The same 40 names exist outside with other contents, so a write through the link would
        // change "original" to "evil".
        tmp.write("outside/" + name, "original");
        entries.push_back({"inner/" + name, "evil"});
    }
    writeZipFile(tmp.join("swap.zip"), entries);
    whileSwapping(tmp.join("target/inner"), tmp.join("outside"), 200, [&](int) {
        const auto code = failureOf(path("swap.zip"), path("target"));
        // Both outcomes are right, depending on what the path was when it was opened: the real
        // folder or the link.
        EXPECT_TRUE(code.empty() || code == "E_ZIP_UNSAFE") << code << ": " << lastMessage;
    });
    for (const auto& name : namesIn(tmp.join("outside/deeper"))) {
        EXPECT_EQ(contents(tmp.join("outside/deeper/" + name)), "original") << name;
    }
    // The number is compared too, so a file added or removed outside does not go unnoticed.
    EXPECT_EQ(namesIn(tmp.join("outside/deeper")).size(), entries.size());
}

TEST_F(ZipArchiveTest, ZippingNeverWritesTheArchiveThroughAFolderSwappedForALink) {
    tmp.write("source/note.txt", "mine");
    tmp.mkdir("target/inner");
    tmp.mkdir("outside");
    int written = 0;
    int refused = 0;
    whileSwapping(tmp.join("target/inner"), tmp.join("outside"), 300, [&](int) {
        try {
            vivo::zip::zipFolder(path("source"), path("target/inner/packed.zip"));
            ++written;
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.code(), "E_NOT_ALLOWED") << failure.what();
            ++refused;
        }
    });
    EXPECT_EQ(namesIn(tmp.join("outside")), std::vector<std::string>{});
    // Without both outcomes the swap was never met, and the empty folder outside would prove
    // nothing.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(ZipArchiveTest, UnzippingNeverReadsAnArchiveThroughAFolderSwappedForALink) {
    tmp.mkdir("source/inner");
    tmp.mkdir("outside");
    // Both archives have the same file name but hold different entries, so the name that gets
    // extracted tells which one was read.
    writeZipFile(tmp.join("source/inner/packed.zip"), {{"mine.txt", "mine"}});
    writeZipFile(tmp.join("outside/packed.zip"), {{"secret.txt", "secret"}});
    int read = 0;
    int refused = 0;
    whileSwapping(tmp.join("source/inner"), tmp.join("outside"), 300, [&](int run) {
        // A new target for each run keeps files of an earlier run out of the list compared below.
        const auto target = path("target" + std::to_string(run));
        const auto code = failureOf(path("source/inner/packed.zip"), target);
        if (code.empty()) {
            EXPECT_EQ(namesIn(target), std::vector<std::string>{"mine.txt"});
            ++read;
        } else {
            EXPECT_EQ(code, "E_NOT_ALLOWED") << lastMessage;
            ++refused;
        }
    });
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(ZipArchiveTest, AnArchiveThatIsNoRegularFileIsInvalidWithoutWaiting) {
    tmp.mkdir("folder.zip");
    // No writer has the FIFO open, so an ordinary open for reading would block until one came.
    ASSERT_EQ(::mkfifo(tmp.join("fifo.zip").c_str(), 0600), 0);
    for (const char* name : {"folder.zip", "fifo.zip"}) {
        auto unzipping =
            std::async(std::launch::async, [&] { return failureOf(path(name), path("target")); });
        if (unzipping.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A writer releases a reader stuck opening the FIFO.
            ::close(::open(tmp.join(name).c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << name << " kept the call waiting";
        }
        EXPECT_EQ(unzipping.get(), "E_INVALID") << name;
        EXPECT_FALSE(std::filesystem::exists(tmp.join("target"))) << name;
    }
}

TEST_F(ZipArchiveTest, ZippingATreeDeeperThanTheWalkGoesIsRefusedAndTheDeepestAllowedRoundTrips) {
    ExtractionLimits deepNames;
    // The default limits stop at 64 levels, so both are raised for the round trip; the extra level
    // leaves room for one name below the deepest folder.
    deepNames.maxNameDepth = vivo::files::kMaxFolderDepth + 1;
    deepNames.maxNameBytes = 4096;
    for (const size_t levels :
         {size_t{3000}, vivo::files::kMaxFolderDepth + 1, vivo::files::kMaxFolderDepth}) {
        vivo::test::makeFolderChain(tmp.join("deep"), levels);
        const bool allowed = levels <= vivo::files::kMaxFolderDepth;
        try {
            vivo::zip::zipFolder(path("deep"), path("deep.zip"));
            EXPECT_TRUE(allowed) << levels << " levels were zipped";
        } catch (const FileFailure& failure) {
            EXPECT_FALSE(allowed) << failure.what();
            EXPECT_EQ(failure.code(), "E_TOO_LARGE") << failure.what();
        }
        // A refused run must not leave a partial archive behind.
        EXPECT_EQ(std::filesystem::exists(tmp.join("deep.zip")), allowed) << levels;
        if (allowed) {
            const auto names = vivo::zip::unzipSafely(path("deep.zip"), path("target"), deepNames);
            // One entry for each level and one more besides.
            EXPECT_EQ(names.size(), levels + 1);
            EXPECT_EQ(vivo::test::folderChainDepth(tmp.join("target")), levels);
        }
        vivo::test::removeFolderChain(tmp.join("deep"));
        // The chain is taken down first because remove deletes only an empty folder. Removing
        // deep.zip is no error when the run was refused and it does not exist.
        std::filesystem::remove(tmp.join("deep"));
        std::filesystem::remove(tmp.join("deep.zip"));
    }
}

TEST_F(ZipArchiveTest, ZippingNeverPacksWhatAFolderSwappedForALinkLeadsTo) {
    tmp.write("source/inner/note.txt", "mine");
    // The same name as in source/inner, so following the link would pack "secret" under a path
    // that looks right.
    tmp.write("elsewhere/note.txt", "secret");
    whileSwapping(tmp.join("source/inner"), tmp.join("elsewhere"), 200, [&](int run) {
        const std::string zipPath = path("packed.zip");
        try {
            vivo::zip::zipFolder(path("source"), zipPath);
        } catch (const FileFailure& failure) {
            // A run that meets the swap may give up, but only with this code; there is then no
            // archive to look into.
            EXPECT_EQ(failure.code(), "E_IO") << failure.what();
            return;
        }
        const std::string target = path("unpacked" + std::to_string(run));
        for (const auto& name : vivo::zip::unzipSafely(zipPath, target)) {
            // The archive may lack the note if the link was met, but it must not hold the other
            // folder's bytes.
            EXPECT_NE(contents(target + "/" + name), "secret") << name;
        }
    });
}

} // namespace
