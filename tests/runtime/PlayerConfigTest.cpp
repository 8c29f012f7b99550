/*
 * Checks how missing input bindings get into `easyrpg-player/config.ini` under a game folder, and
 * when the file must stay as it is. Tests that go through the file prepare a temporary game
 * folder, call `ensurePlayerConfig` while a `ScopedLogCapture` holds the log, then compare bytes,
 * folder entries or log lines exactly. The text functions `iniHasInputKey`, `iniSetInputKey` and
 * `ensureInputBindings` are also tested on plain strings, and the last of them must agree with a
 * loop over the other two. Expected texts fix the order of the bindings as well as their values.
 */
#include "runtime/PlayerConfig.h"

#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/VivoZizEzererevRuntime.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using vivo::test::folderEntries;
using vivo::test::readFileBytes;
using vivo::test::TempDir;
using vivo::test::writeFileBytes;

// Every binding after CANCEL, as the host adds them.
const std::string kBindingsAfterCancel = "SHIFT=JOY_B,JOY_X\n"
                                         "DEBUG_MENU=JOY_LSTICK\n"
                                         "DEBUG_SAVE=JOY_RSTICK\n"
                                         "FAST_FORWARD_A=JOY_SHOULDER_LEFT\n"
                                         "FAST_FORWARD_B=JOY_SHOULDER_RIGHT\n"
                                         "SpeedModifierA=3\n"
                                         "SpeedModifierB=10\n"
                                         "DEBUG_ABORT_EVENT=";
// Ends without a line break, as `DEBUG_ABORT_EVENT=` is the last line. An expectation where
// another section follows therefore has to add its own "\n". The initializer needs
// kBindingsAfterCancel to be defined above it.
const std::string kAllBindings = "CANCEL=JOY_Y\n" + kBindingsAfterCancel;

// The log tests compare with this exact string, single slash included.
std::string configPath(const TempDir& game) {
    return game.path() + "/easyrpg-player/config.ini";
}

// Writes the file (none: leaves it absent), ensures it, answers what was written.
std::string ensured(const std::optional<std::string>& before) {
    TempDir game;
    // No value and an empty string are different starts: the first has neither folder nor file,
    // the second has a file of zero bytes.
    if (before) {
        // Made just for the write. When `before` is absent, the ensure has to create the folder
        // itself.
        std::filesystem::create_directory(game.path() + "/easyrpg-player");
        writeFileBytes(configPath(game), *before);
    }
    vivo::ScopedLogCapture quiet;
    vivo::ensurePlayerConfig(game.path());
    return readFileBytes(configPath(game));
}

// The leading line break follows from the rule for a new section: a blank line stands before
// `[Input]`, and an empty text already counts as one empty line. That line is kept, so the result
// is "\n[Input]\n" and the bindings.
TEST(PlayerConfig, NewFileHoldsTheInputSectionOnly) {
    // Written out in full, so a slip in the shared constants cannot hide here.
    const std::string expected = "\n"
                                 "[Input]\n"
                                 "CANCEL=JOY_Y\n"
                                 "SHIFT=JOY_B,JOY_X\n"
                                 "DEBUG_MENU=JOY_LSTICK\n"
                                 "DEBUG_SAVE=JOY_RSTICK\n"
                                 "FAST_FORWARD_A=JOY_SHOULDER_LEFT\n"
                                 "FAST_FORWARD_B=JOY_SHOULDER_RIGHT\n"
                                 "SpeedModifierA=3\n"
                                 "SpeedModifierB=10\n"
                                 "DEBUG_ABORT_EVENT=";
    EXPECT_EQ(ensured(std::nullopt), expected);
    EXPECT_EQ(ensured(""), expected);
}

// A key counts as present when its exact name, directly followed by "=", stands in a section
// headed exactly `[Input]`. That is why `CANCEL = JOY_A` stays and a second `CANCEL=JOY_Y` is
// added. Missing keys go to the end of the first `[Input]` section, after its blank lines; without
// such a section one is appended.
TEST(PlayerConfig, EnsureAddsOnlyMissingBindingsAndKeepsEverythingElse) {
    // Adding a key splits the text at each break character and joins it with "\n". CR and LF count
    // separately, so "[Input]\r\nCANCEL" becomes "[Input]\n\nCANCEL". With nothing missing, the
    // CRLF file keeps its bytes. Decoding is a separate matter: the Windows-1252 row with every
    // binding present still comes back as UTF-8, its 0xE9 as 0xC3 0xA9.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"present key keeps its value", "[Input]\nCANCEL=JOY_A",
         "[Input]\nCANCEL=JOY_A\n" + kBindingsAfterCancel},
        {"blank before the equals sign", "[Input]\nCANCEL = JOY_A",
         "[Input]\nCANCEL = JOY_A\n" + kAllBindings},
        {"key in other case", "[Input]\ncancel=JOY_A", "[Input]\ncancel=JOY_A\n" + kAllBindings},
        {"longer key with the same start", "[Input]\nCANCELX=JOY_A",
         "[Input]\nCANCELX=JOY_A\n" + kAllBindings},
        {"key in another section", "[Other]\nCANCEL=JOY_A",
         "[Other]\nCANCEL=JOY_A\n\n[Input]\n" + kAllBindings},
        {"header in other case", "[input]\nCANCEL=JOY_A",
         "[input]\nCANCEL=JOY_A\n\n[Input]\n" + kAllBindings},
        {"header with more inside the brackets", "[Input ]\nCANCEL=JOY_A",
         "[Input ]\nCANCEL=JOY_A\n\n[Input]\n" + kAllBindings},
        {"input section before another", "[Input]\nCANCEL=JOY_A\n[Video]\nFullscreen=1",
         "[Input]\nCANCEL=JOY_A\n" + kBindingsAfterCancel + "\n[Video]\nFullscreen=1"},
        {"blank lines stay at the end of the section", "[Input]\nCANCEL=JOY_A\n\n[Video]\n",
         "[Input]\nCANCEL=JOY_A\n\n" + kBindingsAfterCancel + "\n[Video]\n"},
        {"other section without final line break", "[Player]\nFont=1",
         "[Player]\nFont=1\n\n[Input]\n" + kAllBindings},
        {"other section with final line break", "[Player]\nFont=1\n",
         "[Player]\nFont=1\n\n[Input]\n" + kAllBindings},
        {"every binding present", "[Input]\n" + kAllBindings, "[Input]\n" + kAllBindings},
        {"missing keys go to the first of two input sections",
         "[Input]\nCANCEL=JOY_A\n[Video]\n[Input]\nSHIFT=JOY_A",
         "[Input]\nCANCEL=JOY_A\nDEBUG_MENU=JOY_LSTICK\nDEBUG_SAVE=JOY_RSTICK\n"
         "FAST_FORWARD_A=JOY_SHOULDER_LEFT\nFAST_FORWARD_B=JOY_SHOULDER_RIGHT\n"
         "SpeedModifierA=3\nSpeedModifierB=10\nDEBUG_ABORT_EVENT=\n[Video]\n[Input]\nSHIFT=JOY_A"},
        {"blanks around header and key", "  [Input]\t\n\tCANCEL=JOY_A  ",
         "  [Input]\t\n\tCANCEL=JOY_A  \n" + kBindingsAfterCancel},
        {"no-break spaces around the header", "\xC2\xA0[Input]\xC2\xA0\nCANCEL=JOY_A",
         "\xC2\xA0[Input]\xC2\xA0\nCANCEL=JOY_A\n" + kBindingsAfterCancel},
        {"carriage return pairs, binding missing", "[Input]\r\nCANCEL=JOY_A\r\n",
         "[Input]\n\nCANCEL=JOY_A\n\n\n" + kBindingsAfterCancel},
        {"carriage return pairs, nothing missing",
         "; mine\r\n[Input]\r\nCANCEL=JOY_A\r\nSHIFT=JOY_B,JOY_X\r\nDEBUG_MENU=JOY_LSTICK\r\n"
         "DEBUG_SAVE=JOY_RSTICK\r\nFAST_FORWARD_A=JOY_SHOULDER_LEFT\r\n"
         "FAST_FORWARD_B=JOY_SHOULDER_RIGHT\r\nSpeedModifierA=5\r\nSpeedModifierB=10\r\n"
         "DEBUG_ABORT_EVENT=\r\n",
         "; mine\r\n[Input]\r\nCANCEL=JOY_A\r\nSHIFT=JOY_B,JOY_X\r\nDEBUG_MENU=JOY_LSTICK\r\n"
         "DEBUG_SAVE=JOY_RSTICK\r\nFAST_FORWARD_A=JOY_SHOULDER_LEFT\r\n"
         "FAST_FORWARD_B=JOY_SHOULDER_RIGHT\r\nSpeedModifierA=5\r\nSpeedModifierB=10\r\n"
         "DEBUG_ABORT_EVENT=\r\n"},
        {"Unicode line and paragraph separators",
         "[Player]\xE2\x80\xA8[Input]\xE2\x80\xA9"
         "CANCEL=JOY_A\xC2\x85\v\f",
         "[Player]\n[Input]\nCANCEL=JOY_A\n\n\n\n" + kBindingsAfterCancel},
        {"Windows-1252 text comes back as UTF-8", "; caf\xE9 \x80\n[Input]\nCANCEL=JOY_A",
         "; caf\xC3\xA9 \xE2\x82\xAC\n[Input]\nCANCEL=JOY_A\n" + kBindingsAfterCancel},
        {"Windows-1252 text with nothing missing", "; \xE9\n[Input]\n" + kAllBindings,
         "; \xC3\xA9\n[Input]\n" + kAllBindings},
        {"byte order mark is dropped", "\xEF\xBB\xBF[Input]\nCANCEL=JOY_A",
         "[Input]\nCANCEL=JOY_A\n" + kBindingsAfterCancel},
    };
    // Each row gets a fresh game folder from `ensured`, so rows cannot affect one another.
    for (const auto& c : cases) {
        EXPECT_EQ(ensured(c.before), c.after) << c.name;
    }
}

// The first pass turns the CRLF after `[Input]` into two line feeds and adds eight bindings. The
// second finds all nine and must change nothing; otherwise the file would grow at every start.
TEST(PlayerConfig, EnsureIsStableOnceEveryBindingIsThere) {
    const auto once = ensured("[Player]\nFont=1\n[Input]\r\nCANCEL=JOY_A");
    EXPECT_EQ(ensured(once), once);
}

// Blanks before the key are ignored, but a blank between key and "=" is not. An empty value counts
// as present, a bare `CANCEL` does not. Any `[Input]` section may hold the key, so a second one
// after `[Video]` is searched too.
TEST(PlayerConfig, HasInputKey) {
    struct Case {
        const char* text;
        bool found;
    } cases[] = {
        {"", false},
        {"CANCEL=JOY_A", false},
        {"[Input]\nCANCEL=", true},
        {"[Input]\n\n  \n\tCANCEL=JOY_A", true},
        {"[Input]\nCANCEL =JOY_A", false},
        {"[Input]\nCANCEL", false},
        {"[Input]\n[Video]\nCANCEL=JOY_A", false},
        {"[Video]\n[Input]\nCANCEL=JOY_A\n[Audio]", true},
        {"[Input]\n[Video]\n[Input]\nCANCEL=JOY_A", true},
        {"[INPUT]\nCANCEL=JOY_A", false},
        {"[Input]\r\nCANCEL=JOY_A\r\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::iniHasInputKey(c.text, "CANCEL"), c.found) << c.text;
    }
}

// A replaced line is rewritten whole: "  CANCEL=JOY_A" loses its indent and becomes
// "CANCEL=JOY_Y". The same key under `[Other]` is not touched. For a new section, "[A]\n" already
// ends in an empty line and gets no further one, while "b" gets a blank line before `[Input]`.
TEST(PlayerConfig, SetInputKeyReplacesOrAddsTheLine) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "\n[Input]\nCANCEL=JOY_Y"},
        {"[A]\n", "[A]\n\n[Input]\nCANCEL=JOY_Y"},
        {"[Input]\n  CANCEL=JOY_A\nSHIFT=JOY_B", "[Input]\nCANCEL=JOY_Y\nSHIFT=JOY_B"},
        {"[Other]\nCANCEL=JOY_A\n[Input]\nSHIFT=JOY_B",
         "[Other]\nCANCEL=JOY_A\n[Input]\nSHIFT=JOY_B\nCANCEL=JOY_Y"},
        {"[Input]\nSHIFT=JOY_B\n[Other]\n", "[Input]\nSHIFT=JOY_B\nCANCEL=JOY_Y\n[Other]\n"},
        {"a\r\nb", "a\n\nb\n\n[Input]\nCANCEL=JOY_Y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::iniSetInputKey(c.before, "CANCEL", "JOY_Y"), c.after) << c.before;
    }
}

TEST(PlayerConfig, EnsureLogsTheFullPath) {
    TempDir game;
    vivo::ScopedLogCapture capture;

    // The extra slash must not show up doubled in the logged path.
    vivo::ensurePlayerConfig(game.path() + "/");

    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"[VivoZizEzererev][iOS] config.ini ensured at " +
                                       configPath(game)});
}

// An empty game path must not be taken as a path relative to the working directory.
TEST(PlayerConfig, EmptyGamePathCreatesNothingAndLogsNothing) {
    TempDir workingFolder;
    const auto previous = std::filesystem::current_path();
    // With an empty folder as working directory, anything created by a relative path would show up
    // in its listing.
    std::filesystem::current_path(workingFolder.path());
    vivo::ScopedLogCapture capture;

    vivo::ensurePlayerConfig("");

    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the next test.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(folderEntries(workingFolder.path()).empty());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(PlayerConfig, UndecodableFileIsKeptByteForByte) {
    TempDir game;
    std::filesystem::create_directory(game.path() + "/easyrpg-player");
    // Shift-JIS: neither UTF-8 nor Windows-1252 (0x81 is undefined there).
    const std::string before = "[Player]\n; \x83\x51\x81\x5B\x83\x80\n";
    // The `[Input]` section is missing here, so a file that could be decoded would have been
    // changed.
    writeFileBytes(configPath(game), before);
    vivo::ScopedLogCapture capture;

    vivo::ensurePlayerConfig(game.path());

    EXPECT_EQ(readFileBytes(configPath(game)), before);
    // A single entry also shows that no temporary file stays behind.
    EXPECT_EQ(folderEntries(game.path() + "/easyrpg-player"),
              std::vector<std::string>{"config.ini"});
    const auto lines = capture.lines();
    // Has to stop the test on failure, since both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[VivoZizEzererev][iOS] config.ini left unchanged: "))
        << lines[0];
    // "ensured at" is logged even when the file was left unchanged, so that line alone does not
    // prove a write.
    EXPECT_EQ(lines[1], "[VivoZizEzererev][iOS] config.ini ensured at " + configPath(game));
}

// Only a regular file is read and replaced: a link (even to a regular file),
// a FIFO (which would block the start) and a file beyond the size cap stay
// exactly as they are, with a log line.
TEST(PlayerConfig, WhatIsNoRegularSettingsFileIsLeftAlone) {
    // Each row supplies its own set-up and its own check, because reading the path back plainly
    // would follow a link or block on a FIFO.
    struct Case {
        const char* name;
        std::string why; // after the path in the log line
        // Puts the entry at the config path; the folder around it exists by then.
        std::function<void(const TempDir&, const std::string&)> make;
        std::function<void(const TempDir&, const std::string&)> checkUnchanged;
    } cases[] = {
        {"link to a regular file", " is a symbolic link",
         [](const TempDir& game, const std::string& at) {
             // The target has no bindings, so following the link and writing would alter it
             // visibly.
             writeFileBytes(game.join("elsewhere.ini"), "[Player]\n");
             std::filesystem::create_symlink(game.join("elsewhere.ini"), at);
         },
         [](const TempDir& game, const std::string& at) {
             EXPECT_TRUE(std::filesystem::is_symlink(at));
             EXPECT_EQ(readFileBytes(game.join("elsewhere.ini")), "[Player]\n");
         }},
        {"dangling link", " is a symbolic link",
         [](const TempDir& game, const std::string& at) {
             // Opening this path for creation through the link would make `gone.ini`, which the
             // check rules out.
             std::filesystem::create_symlink(game.join("gone.ini"), at);
         },
         [](const TempDir& game, const std::string& at) {
             EXPECT_TRUE(std::filesystem::is_symlink(at));
             EXPECT_FALSE(std::filesystem::exists(game.join("gone.ini")));
         }},
        {"FIFO", " is not a regular file",
         [](const TempDir&, const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         [](const TempDir&, const std::string& at) {
             // `symlink_status` looks at the entry itself without opening it; opening a FIFO for
             // reading would wait for a writer.
             EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(at)));
         }},
        {"larger than the cap",
         " is larger than " + std::to_string(vivo::fs::kMaxTextFileBytes) + " bytes",
         [](const TempDir&, const std::string& at) {
             writeFileBytes(at, "[Player]\n");
             // Sparse: the size without the disk space.
             std::filesystem::resize_file(at, vivo::fs::kMaxTextFileBytes + 1);
         },
         [](const TempDir&, const std::string& at) {
             // One byte above the cap is the smallest size that must be refused.
             EXPECT_EQ(std::filesystem::file_size(at), vivo::fs::kMaxTextFileBytes + 1);
             std::ifstream in(at, std::ios::binary);
             // Nine bytes are the length of "[Player]\n"; the rest of the file is just the
             // extension made by `resize_file`.
             std::string start(9, '\0');
             in.read(start.data(), 9);
             EXPECT_EQ(start, "[Player]\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir game;
        std::filesystem::create_directory(game.path() + "/easyrpg-player");
        const std::string path = configPath(game);
        // An ASSERT inside `make` leaves the lambda alone, not this loop, so the checks below
        // still run.
        c.make(game, path);
        vivo::ScopedLogCapture capture;

        vivo::ensurePlayerConfig(game.path());

        c.checkUnchanged(game, path);
        // The listing names a link, even a dangling one, like any other entry, so this holds for
        // every row.
        EXPECT_EQ(folderEntries(game.path() + "/easyrpg-player"),
                  std::vector<std::string>{"config.ini"});
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{
                      "[VivoZizEzererev][iOS] config.ini left unchanged: " + path + c.why,
                      "[VivoZizEzererev][iOS] config.ini ensured at " + path}));
    }
}

// A hostile game folder's "easyrpg-player" that links elsewhere is not
// followed: the folder it leads to gets no config.ini, and one there stays as
// it was. The start goes on as for a file it cannot write.
TEST(PlayerConfig, AConfigFolderThatIsALinkIsNotFollowed) {
    // Without a file there, a followed link would show as a new entry; with one, as changed
    // content.
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "a config.ini there" : "no config.ini there");
        TempDir game;
        TempDir elsewhere;
        if (fileThere) {
            writeFileBytes(elsewhere.join("config.ini"), "[Player]\n");
        }
        std::filesystem::create_directory_symlink(elsewhere.path(), game.join("easyrpg-player"));
        vivo::ScopedLogCapture capture;

        vivo::ensurePlayerConfig(game.path());

        EXPECT_EQ(folderEntries(elsewhere.path()),
                  fileThere ? std::vector<std::string>{"config.ini"} : std::vector<std::string>{});
        if (fileThere) {
            EXPECT_EQ(readFileBytes(elsewhere.join("config.ini")), "[Player]\n");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(game.join("easyrpg-player")));
        // The reason names the folder, not config.ini, as the link is found one level higher.
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{
                      "[VivoZizEzererev][iOS] config.ini left unchanged: " + game.path() +
                          "/easyrpg-player is a symbolic link",
                      "[VivoZizEzererev][iOS] config.ini ensured at " + configPath(game)}));
    }
}

// The check holds at the moment of use: while another thread keeps swapping
// the folder for a link to elsewhere, no ensure writes there.
TEST(PlayerConfig, AConfigFolderSwappedForALinkMidwayLeadsNowhere) {
    TempDir game;
    TempDir elsewhere;
    std::filesystem::create_directory(game.join("easyrpg-player"));
    // `spare` is the link that trades places with the real folder.
    std::filesystem::create_directory_symlink(elsewhere.path(), game.join("spare"));
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    // Captures the locals by reference, so the thread must be joined before they go out of scope.
    std::thread swapper([&] {
        const auto folder = game.join("easyrpg-player");
        const auto spare = game.join("spare");
        while (!done) {
            // RENAME_EXCHANGE swaps both names in one atomic step. The config folder's name is
            // therefore never absent: at each moment it is either the real folder or the link.
            if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) ==
                0) {
                ++swaps;
            }
        }
    });
    // Waits for the first swap, or the rounds could be over before the thread has started.
    while (swaps.load() == 0) {
        std::this_thread::yield();
    }
    vivo::ScopedLogCapture quiet;
    // A single call would rarely meet a swap between check and use; many rounds give it the
    // chance. Log lines are not compared, since they depend on timing.
    for (int round = 0; round < 500; ++round) {
        vivo::ensurePlayerConfig(game.path());
    }
    done = true;
    // The check comes after the join, when nothing moves the folder any more.
    swapper.join();
    EXPECT_EQ(folderEntries(elsewhere.path()), std::vector<std::string>{});
}

// The ensure adds all missing bindings in one pass; the result must be what
// adding them one by one makes, for every arrangement of sections.
TEST(PlayerConfig, EnsureInputBindingsIsAddingThemOneByOne) {
    // Includes repeated sections, keys without "=", mixed line breaks, `[]` and an unclosed
    // header. In the last text `SpeedModifierB` and `DEBUG_ABORT_EVENT` stand under `[Other]`, so
    // both are missing from `[Input]` and belong right after `SpeedModifierA=3`.
    const std::string texts[] = {
        "",
        "\n",
        "[Input]",
        "[Input]\n[Input]\nCANCEL=JOY_A",
        "[Input]\nSHIFT=1\n[Video]\n[Input]\nCANCEL=JOY_A\n[Audio]\n",
        "[Video]\n[Input]\n\n\n",
        "[Video]\n  \t ",
        "[Video]\nx=1\r\n",
        " [Input] \r\n CANCEL=JOY_A \r\n [Video] \r\n",
        "[Input]\nDEBUG_ABORT_EVENT\nSpeedModifierA =3\nSpeedModifierB=\nCANCEL==",
        "[Input]\xE2\x80\xA8SHIFT=JOY_A\xC2\x85[]\n[Input",
        "[Input]\nCANCEL=JOY_A\nSHIFT=JOY_B,JOY_X\nDEBUG_MENU=JOY_LSTICK\n"
        "DEBUG_SAVE=JOY_RSTICK\nFAST_FORWARD_A=JOY_SHOULDER_LEFT\n"
        "FAST_FORWARD_B=JOY_SHOULDER_RIGHT\nSpeedModifierA=3\n[Other]\nSpeedModifierB=10\n"
        "DEBUG_ABORT_EVENT=",
    };
    // The order matters: each missing key is put at the end of the section, so another order here
    // would give another text.
    const std::pair<const char*, const char*> bindings[] = {
        {"CANCEL", "JOY_Y"},
        {"SHIFT", "JOY_B,JOY_X"},
        {"DEBUG_MENU", "JOY_LSTICK"},
        {"DEBUG_SAVE", "JOY_RSTICK"},
        {"FAST_FORWARD_A", "JOY_SHOULDER_LEFT"},
        {"FAST_FORWARD_B", "JOY_SHOULDER_RIGHT"},
        {"SpeedModifierA", "3"},
        {"SpeedModifierB", "10"},
        {"DEBUG_ABORT_EVENT", ""},
    };
    for (const std::string& text : texts) {
        std::string oneByOne = text;
        for (const auto& [key, value] : bindings) {
            // `iniSetInputKey` replaces an existing value, so without this check a user's
            // `CANCEL=JOY_A` would become `JOY_Y`.
            if (!vivo::iniHasInputKey(oneByOne, key)) {
                // Each result feeds the next step: the first missing key may create the section,
                // and later ones then find it.
                oneByOne = vivo::iniSetInputKey(oneByOne, key, value);
            }
        }
        EXPECT_EQ(vivo::ensureInputBindings(text), oneByOne) << testing::PrintToString(text);
    }
}

// Runs the ensure as a user without rights over the file: as root, in a child
// that gives up root first, since root reads every file.
bool ensureWithoutRoot(const std::string& gamePath) {
    // For an ordinary user the file's mode already applies, so the call can run in this process.
    if (::geteuid() != 0) {
        vivo::ensurePlayerConfig(gamePath);
        return true;
    }
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // The group goes first, because after `setuid` the process no longer has the right to
        // change it. Both branches of the child end in `_exit`, which keeps it from running on
        // into the tests or the exit handlers copied from the parent.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        vivo::ensurePlayerConfig(gamePath);
        ::_exit(0);
    }
    int status = 0;
    // Testing `child > 0` first matters: after a failed fork, `waitpid(-1)` would wait for any
    // child. A child killed by a signal or one that could not drop root gives false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A file that cannot be read must not be taken for an absent one. The open folder would allow a
// replacement by rename, which would lose the user's bindings.
TEST(PlayerConfig, UnreadableFileIsNotReplaced) {
    TempDir game;
    const auto folder = game.path() + "/easyrpg-player";
    std::filesystem::create_directory(folder);
    // Lacks eight bindings, so a readable file would have been extended.
    const std::string before = "[Input]\nCANCEL=JOY_A\n";
    writeFileBytes(configPath(game), before);
    // The folder stays open to everyone: only the file itself is unreadable.
    ASSERT_EQ(::chmod(game.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(configPath(game).c_str(), 0), 0);
    vivo::ScopedLogCapture quiet;

    ASSERT_TRUE(ensureWithoutRoot(game.path()));

    // Gives the owner read access again, which the comparison below needs when the test does not
    // run as root.
    ASSERT_EQ(::chmod(configPath(game).c_str(), 0600), 0);
    EXPECT_EQ(readFileBytes(configPath(game)), before);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"config.ini"});
}

TEST(PlayerConfig, RuntimeEnsuresTheFileInItsGameFolder) {
    TempDir game;
    vivo::VivoZizEzererevRuntime runtime;
    // Must come before the ensure, which takes no path and works on the configured game folder.
    runtime.configureWithGamePath(game.path(), std::nullopt, std::nullopt);
    vivo::ScopedLogCapture quiet;

    runtime.ensureEasyRpgConfigMapping();

    // The same text as for a new file, so the runtime call ends in the same result as
    // `ensurePlayerConfig`.
    EXPECT_EQ(readFileBytes(configPath(game)), "\n[Input]\n" + kAllBindings);
}

} // namespace
