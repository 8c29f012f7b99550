#include "platform/fs/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, AppendPathComponentKeepsExactlyOneSeparator) {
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
    EXPECT_EQ(vivo::fs::lastPathComponent("/a/game/"), "game");
    EXPECT_EQ(vivo::fs::lastPathComponent("name"), "name");
}

} // namespace
