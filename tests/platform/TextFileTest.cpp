/*
 * Exercises the text file helpers in vivo::fs against real files in temporary folders: raw byte
 * reads, strict UTF-8 and Windows-1252 reads, the UTF-8 check and the atomic write. Each test that
 * touches the disk makes its own TempDir, so no state passes between tests. The two text readers
 * are held to one contract: a result carries either text or an error, and its missing flag is set
 * for an absent path but not for a path that exists and cannot be read. The write tests look at
 * the folder afterwards as well as the file, since a leftover temporary file would count as a
 * failure.
 */
#include "platform/fs/TextFile.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vivo::test::folderEntries;
using vivo::test::readFileBytes;
using vivo::test::TempDir;
using vivo::test::writeFileBytes;

TEST(TextFile, ReadBytesGivesEveryByteAndFailsForMissingFile) {
    TempDir folder;
    // The explicit length of 7 keeps the bytes after the NUL; built from the bare literal, the
    // string would end after "a". The carriage return and line feed would show up any newline
    // translation.
    const std::string bytes("a\0\xFF\r\n\x81z", 7);
    writeFileBytes(folder.join("data"), bytes);

    const auto read = vivo::fs::readBytes(folder.join("data"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
    EXPECT_FALSE(vivo::fs::readBytes(folder.join("absent")).has_value());
}

TEST(TextFile, IsValidUtf8) {
    struct Case {
        // A std::string rather than a char pointer, so that the case with a NUL inside keeps all
        // 10 of its bytes.
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {std::string("nul\0inside", 10), true},
        {"\xC3\xA9", true},          // é
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x8E\xAE", true},  // U+1F3AE
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC3", false},             // cut short
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // lone continuation byte
        {"a\xE9z", false},           // Windows-1252 é
        {"\xC0\x80", false},         // overlong NUL
        {"\xE0\x80\xAF", false},     // overlong slash
        {"\xF0\x80\x80\xAF", false}, // overlong slash
        {"\xED\xA0\x80", false},     // UTF-16 surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false}, // no such lead byte
        {"\xE2\x28\xA1", false},     // bad second byte
        {"\xF0\x9F\x8E\x28", false}, // bad last byte
    };
    // PrintToString escapes the bytes, so a failing case stays readable even when it is not valid
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::fs::isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

// Only the three bytes EF BB BF at the start are dropped; the CRLF must come through as it was
// written.
TEST(TextFile, ReadUtf8GivesTextWithoutByteOrderMark) {
    TempDir folder;
    writeFileBytes(folder.join("plain"), "caf\xC3\xA9\r\n");
    writeFileBytes(folder.join("marked"), "\xEF\xBB\xBF[Input]\n");

    EXPECT_EQ(vivo::fs::readUtf8(folder.join("plain")).text, "caf\xC3\xA9\r\n");
    EXPECT_EQ(vivo::fs::readUtf8(folder.join("marked")).text, "[Input]\n");
}

TEST(TextFile, ReadUtf8FailuresSayWhyAndWhetherTheFileIsMissing) {
    TempDir folder;
    // E9 opens a three-byte sequence that the end of the file cuts off. It follows "caf" at
    // offsets 0 to 2, hence the "offset 3" expected in the error.
    writeFileBytes(folder.join("latin"), "caf\xE9");
    std::filesystem::create_directory(folder.join("folder"));

    const auto invalid = vivo::fs::readUtf8(folder.join("latin"));
    EXPECT_FALSE(invalid.text.has_value());
    EXPECT_FALSE(invalid.missing);
    EXPECT_NE(invalid.error.find("not valid UTF-8"), std::string::npos) << invalid.error;
    EXPECT_NE(invalid.error.find("offset 3"), std::string::npos) << invalid.error;

    const auto missing = vivo::fs::readUtf8(folder.join("absent"));
    EXPECT_FALSE(missing.text.has_value());
    EXPECT_TRUE(missing.missing);
    EXPECT_NE(missing.error.find(folder.join("absent")), std::string::npos) << missing.error;

    // A folder is there but cannot be read as text, so it must give an error without being
    // reported as missing.
    const auto unreadable = vivo::fs::readUtf8(folder.join("folder"));
    EXPECT_FALSE(unreadable.text.has_value());
    EXPECT_FALSE(unreadable.missing);
    EXPECT_FALSE(unreadable.error.empty());
}

// Each byte becomes one code point, which is then written as UTF-8: E9 is U+00E9 and comes out as
// C3 A9. Bytes 80 to 9F go through the code page's own table instead, so 80 gives U+20AC.
TEST(TextFile, ReadWindows1252DecodesIntoUtf8) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"CANCEL=JOY_A\r\n", "CANCEL=JOY_A\r\n"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"}, // euro sign
        {"\x85", "\xE2\x80\xA6"}, // ellipsis, not a line break
        {"\x9F", "\xC5\xB8"},     // Y with diaeresis
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"\xC3\xA9", "\xC3\x83\xC2\xA9"}, // UTF-8 bytes read as code page text
    };
    TempDir folder;
    for (const auto& c : cases) {
        writeFileBytes(folder.join("text"), c.bytes);
        const auto read = vivo::fs::readWindows1252(folder.join("text"));
        // An empty optional equals no string, so the empty file passes only if the read succeeds
        // with empty text.
        EXPECT_EQ(read.text, c.text) << testing::PrintToString(c.bytes) << " " << read.error;
    }
}

TEST(TextFile, ReadWindows1252RejectsTheUndefinedBytes) {
    TempDir folder;
    for (const char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        // "ab" takes offsets 0 and 1, which puts the undefined byte at offset 2.
        writeFileBytes(folder.join("text"), std::string("ab") + undefined + "c");
        const auto read = vivo::fs::readWindows1252(folder.join("text"));
        EXPECT_FALSE(read.text.has_value());
        EXPECT_FALSE(read.missing);
        EXPECT_NE(read.error.find("offset 2"), std::string::npos) << read.error;
    }
    const auto missing = vivo::fs::readWindows1252(folder.join("absent"));
    EXPECT_FALSE(missing.text.has_value());
    EXPECT_TRUE(missing.missing);
}

// A FIFO would block the read and a device may never end: both fail at
// once, as a folder does.
TEST(TextFile, OnlyRegularFilesAreRead) {
    TempDir folder;
    ASSERT_EQ(::mkfifo(folder.join("fifo").c_str(), 0600), 0);
    // Links are followed by default, so this one is judged by the device it leads to and the error
    // speaks of a regular file, not of a link.
    std::filesystem::create_symlink("/dev/zero", folder.join("zero"));
    std::filesystem::create_directory(folder.join("folder"));

    for (const char* name : {"fifo", "zero", "folder"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.join(name);
        EXPECT_FALSE(vivo::fs::readBytes(path).has_value());
        for (const auto& read : {vivo::fs::readUtf8(path), vivo::fs::readWindows1252(path)}) {
            EXPECT_FALSE(read.text.has_value());
            EXPECT_FALSE(read.missing);
            EXPECT_EQ(read.error, path + " is not a regular file");
        }
    }
}

TEST(TextFile, TextBeyondTheSizeCapIsNotRead) {
    TempDir folder;
    const std::string path = folder.join("config.ini");
    // These 8 bytes are valid in both encodings, and truncate then extends the file with zeros to
    // one byte past the cap, so size is the only ground for refusal.
    writeFileBytes(path, "[Input]\n");
    // Sparse: the size without the disk space.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(vivo::fs::kMaxTextFileBytes + 1)), 0);

    for (const auto& read : {vivo::fs::readUtf8(path), vivo::fs::readWindows1252(path)}) {
        EXPECT_FALSE(read.text.has_value());
        EXPECT_FALSE(read.missing);
        EXPECT_EQ(read.error, path + " is larger than " +
                                  std::to_string(vivo::fs::kMaxTextFileBytes) + " bytes");
    }
}

TEST(TextFile, SymbolicLinksAreFollowedUnlessRefused) {
    TempDir folder;
    writeFileBytes(folder.join("target"), "CANCEL=JOY_A\n");
    std::filesystem::create_symlink(folder.join("target"), folder.join("link"));
    std::filesystem::create_symlink(folder.join("gone"), folder.join("dangling"));
    using vivo::fs::Symlinks;

    EXPECT_EQ(vivo::fs::readUtf8(folder.join("link")).text, "CANCEL=JOY_A\n");
    EXPECT_EQ(vivo::fs::readWindows1252(folder.join("link")).text, "CANCEL=JOY_A\n");
    // Followed, a dangling link leads to nothing and counts as missing. Refused, the link itself
    // is what was found, so the loop below expects missing to be false for it too.
    EXPECT_TRUE(vivo::fs::readUtf8(folder.join("dangling")).missing);
    for (const char* name : {"link", "dangling"}) {
        const std::string path = folder.join(name);
        for (const auto& read : {vivo::fs::readUtf8(path, Symlinks::refuse),
                                 vivo::fs::readWindows1252(path, Symlinks::refuse)}) {
            EXPECT_FALSE(read.text.has_value()) << name;
            EXPECT_FALSE(read.missing) << name;
            EXPECT_EQ(read.error, path + " is a symbolic link");
        }
    }
    // Refusing links must not get in the way of an ordinary file.
    EXPECT_EQ(vivo::fs::readUtf8(folder.join("target"), Symlinks::refuse).text, "CANCEL=JOY_A\n");
}

TEST(TextFile, WriteAtomicallyCreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir folder;
    const auto path = folder.join("config.ini");

    ASSERT_TRUE(vivo::fs::writeAtomically(path, "first"));
    EXPECT_EQ(readFileBytes(path), "first");
    ASSERT_TRUE(vivo::fs::writeAtomically(path, "second, longer"));
    EXPECT_EQ(readFileBytes(path), "second, longer");
    ASSERT_TRUE(vivo::fs::writeAtomically(path, ""));
    EXPECT_EQ(readFileBytes(path), "");

    // The exact listing proves that three writes left only the target behind.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"config.ini"});
}

TEST(TextFile, WriteAtomicallyKeepsThePermissionsOfTheReplacedFile) {
    TempDir folder;
    const auto path = folder.join("config.ini");
    writeFileBytes(path, "old");
    // Set with chmod because the mode given when a file is created is cut down by the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(vivo::fs::writeAtomically(path, "new"));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask strips the file type bits from st_mode and leaves the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFileBytes(path), "new");
}

TEST(TextFile, WriteAtomicallyFailsWithoutLeavingAnythingBehind) {
    TempDir folder;
    // The rename cannot put a file in place of a folder that holds something.
    const auto occupied = folder.join("config.ini");
    std::filesystem::create_directory(occupied);
    writeFileBytes(occupied + "/inside", "kept");

    EXPECT_FALSE(vivo::fs::writeAtomically(occupied, "new"));
    // Here the parent folder does not exist, so the write has nowhere to put a file; the listing
    // below also shows that the folder was not created.
    EXPECT_FALSE(vivo::fs::writeAtomically(folder.join("absent/config.ini"), "new"));

    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"config.ini"});
    EXPECT_EQ(readFileBytes(occupied + "/inside"), "kept");
}

} // namespace
