#include "app/window/GlRendererProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Stand-in probes: what the real one prints, and the ways it can fail.
TEST(GlRendererProbe, OnlyOneWholeLineCountsAsAnAnswer) {
    vivo::test::TempDir dir;
    const struct {
        const char* name;
        const char* script;
        std::optional<std::string> reported;
        std::chrono::milliseconds deadline = 10s;
    } cases[] = {
        {"answers", "echo 'llvmpipe (LLVM 15.0.6, 256 bits)'", "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"fails", "echo 'no context' >&2; exit 1", std::nullopt},
        {"dies", "kill -9 $$", std::nullopt},
        // A leak checker or the driver's teardown failing it after its answer.
        {"fails after answering", "echo 'llvmpipe'; exit 23", "llvmpipe"},
        {"dies after answering", "echo 'llvmpipe'; kill -9 $$", "llvmpipe"},
        {"dies mid-line", "printf 'llvm'; kill -9 $$", std::nullopt},
        {"says nothing", "true", std::nullopt},
        {"says two lines", "printf 'a\\nb\\n'", std::nullopt},
        {"says too much", "head -c 100000 /dev/zero | tr '\\0' x", std::nullopt},
        // A probe that hangs is killed at the deadline.
        {"hangs", "echo 'llvmpipe'; exec sleep 60", std::nullopt, 300ms},
    };
    for (const auto& c : cases) {
        const auto path = dir.write(c.name, std::string("#!/bin/sh\n") + c.script + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(vivo::probeGlRenderer(path, c.deadline), c.reported) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
    }
    EXPECT_EQ(vivo::probeGlRenderer(dir.join("missing"), 10s), std::nullopt);
}

} // namespace
