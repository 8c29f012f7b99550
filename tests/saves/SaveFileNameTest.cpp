/*
 * Checks which names count as save files, whether a folder directly holds one, and how fractional
 * seconds become whole milliseconds. The name and rounding checks walk tables of cases; the folder
 * check builds a small tree in a temporary folder.
 */
#include "saves/SaveFileName.h"
#include "saves/SaveFingerprint.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vivo::test {
namespace {

TEST(SaveFileName, WholeNameMatchesWithoutRegardToCase) {
    struct Case {
        // A std::string instead of a character pointer, so the last row can carry a zero byte as
        // its eleventh character.
        std::string name;
        bool save;
    } cases[] = {
        {"Save01.lsd", true},
        {"save7.LSD", true},
        {"SAVE123.Lsd", true},
        {"Save.lsd", false},
        {"Save01.lsd.bak", false},
        {"Save05.lsd.tmp", false},
        {"QuickSave01.lsd", false},
        {"Save1a.lsd", false},
        {"Save01lsd", false},
        {" Save01.lsd", false},
        {"notes.txt", false},
        {"", false},
        {"Save0.lsd", true},
        {"sAvE9876543210.lSd", true},
        // ASCII only, and nothing after the name: no final line break, no
        // digits of other scripts, no letter that merely folds to "s".
        {"Save01.lsd\n", false},
        {"Save01.lsd\r", false},
        {"Save\u0661.lsd", false},
        {"Save\uff11.lsd", false},
        {"\u017fave01.lsd", false},
        {"Save01.l\u017fd", false},
        {"Save01.lsd ", false},
        {std::string("Save01.lsd\0", 11), false},
    };
    for (const auto& c : cases) {
        // Printed in quotes, so a failing row with a blank or line break at either end can be told
        // from its neighbours.
        EXPECT_EQ(isSaveFileName(c.name), c.save) << '"' << c.name << '"';
    }
}

TEST(SaveFileName, FolderHasSaveFilesLooksOneLevelDeep) {
    TempDir root;
    root.write("with/Save03.lsd", "x");
    root.write("without/notes.txt", "x");
    root.write("nested/inner/Save01.lsd", "x");
    const std::string file = root.write("Save09.lsd", "x");

    EXPECT_TRUE(folderHasSaveFiles(root.join("with")));
    EXPECT_FALSE(folderHasSaveFiles(root.join("without")));
    // The only save sits in `inner`, so true here would mean that the search went deeper.
    EXPECT_FALSE(folderHasSaveFiles(root.join("nested")));
    EXPECT_FALSE(folderHasSaveFiles(root.join("missing")));
    EXPECT_FALSE(folderHasSaveFiles(file)); // a save file itself is no folder
    EXPECT_FALSE(folderHasSaveFiles(""));
}

// 0.0625 s is exactly 62.5 ms, a true tie that gives 63 where rounding to even would give 62;
// 0.0615234375 s is 61.52 ms and goes up to 62 as usual.
TEST(SaveFingerprint, MillisecondsRoundHalvesAwayFromZero) {
    struct Case {
        double seconds;
        int64_t milliseconds;
    } cases[] = {
        {0.0625, 63},
        {-0.0625, -63},
        {0.0615234375, 62},
        {0.06103515625, 61},
        {1700000000.123, 1700000000123},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(millisecondsFromSeconds(c.seconds), c.milliseconds) << c.seconds;
    }
}

} // namespace
} // namespace vivo::test
