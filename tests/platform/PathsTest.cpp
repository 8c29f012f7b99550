/*
 * Checks the path helpers on plain strings, mostly through tables of input and expected result
 * that cover doubled separators, the root and empty paths.
 */
#include "platform/fs/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, AppendPathComponentKeepsExactlyOneSeparator) {
    // Separators on both sides of the joint shrink to one, and an empty base adds none, so "x"
    // stays relative.
    struct Case {
        const char* base;
        const char* component;
        const char* joined;
    } cases[] = {
        {"/game", "RPG_RT.ldb", "/game/RPG_RT.ldb"},
        {"/game/", "RPG_RT.ldb", "/game/RPG_RT.ldb"},
        {"/game//", "/rtp", "/game/rtp"},
        {"/", "x", "/x"},
        {"", "x", "x"},
        {"rel", "a/b", "rel/a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::fs::appendPathComponent(c.base, c.component), c.joined) << c.base;
    }
}

TEST(Paths, LastPathComponent) {
    EXPECT_EQ(vivo::fs::lastPathComponent("/a/b/RPG_RT.ldb"), "RPG_RT.ldb");
    // A trailing separator doesn't count as an empty last component.
    EXPECT_EQ(vivo::fs::lastPathComponent("/a/game/"), "game");
    EXPECT_EQ(vivo::fs::lastPathComponent("name"), "name");
}

TEST(Paths, DeletingLastPathComponent) {
    // Trailing and doubled separators go along with the component. Going up ends at "/" for
    // absolute paths and at "" for relative ones, so a loop over parents must stop at both.
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/a/b/saves", "/a/b"},
        {"/a/b/saves/", "/a/b"},
        {"/a//saves", "/a"},
        {"/saves", "/"},
        {"/", "/"},
        {"saves", ""},
        {"", ""},
        {"rel/saves", "rel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vivo::fs::deletingLastPathComponent(c.path), c.parent) << c.path;
    }
}

} // namespace
