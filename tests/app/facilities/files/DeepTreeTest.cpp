// Folder trees far deeper than any an app keeps, as another process could
// leave in the app's folders: copying and deleting them walk a stack of
// their own, never the thread's, and refuse past the documented depth.
#include "app/facilities/files/FileSystemCore.h"
#include "app/facilities/files/FolderWalk.h"

#include "support/FolderChain.h"
#include "support/ProcessResources.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using vivo::FileSystemCore;
using vivo::files::kMaxFolderDepth;
using vivo::test::folderChainDepth;
using vivo::test::makeFolderChain;
using vivo::test::removeFolderChain;

class DeepTreeTest : public testing::Test {
  protected:
    DeepTreeTest() { tmp.mkdir("docs"); }
    // This body runs before the members are destroyed, so the deep chains are taken down before
    // tmp goes, even when a failed check ended a test early.
    ~DeepTreeTest() override {
        removeFolderChain(docs("deep"));
        removeFolderChain(docs("copy"));
    }

    std::string docs(const std::string& name) const { return tmp.join("docs/" + name); }
    // Gives the code of a FileFailure, or an empty string when the call succeeds, so success and
    // refusal can be compared alike.
    template <typename Call> static std::string failureOf(Call call) {
        try {
            call();
        } catch (const FileFailure& failure) {
            return failure.code();
        }
        return "";
    }

    // Must stay above core, whose initializer already asks it for the docs path; members are built
    // in the order they are declared.
    vivo::test::TempDir tmp;
    FileSystemCore core{FileAccess({{tmp.join("docs")}, {}})};
};

TEST_F(DeepTreeTest, ATreeThousandsOfLevelsDeepIsRefusedWholeWithoutCrashing) {
    makeFolderChain(docs("deep"), 3000);
    // Counted once the tree stands, so the comparison at the end covers only the copy and the
    // delete, and shows whether a refused walk left folders open.
    const auto descriptors = vivo::test::processResources().descriptors;

    EXPECT_EQ(failureOf([&] { core.copy(docs("deep"), docs("copy")); }), "E_TOO_LARGE");
    EXPECT_FALSE(std::filesystem::exists(docs("copy"))) << "the partial copy stays";
    EXPECT_EQ(failureOf([&] { core.remove(docs("deep")); }), "E_TOO_LARGE");
    // The full depth has to remain: a delete that removed folders before noticing the depth would
    // leave fewer than 3000.
    EXPECT_EQ(folderChainDepth(docs("deep")), 3000u) << "delete took part of the tree";
    EXPECT_EQ(vivo::test::processResources().descriptors, descriptors);
}

TEST_F(DeepTreeTest, TheDeepestTreeAllowedIsCopiedAndDeletedWhole) {
    // The limit itself and one level more, which pins the boundary from both sides.
    for (const size_t levels : {kMaxFolderDepth, kMaxFolderDepth + 1}) {
        makeFolderChain(docs("deep"), levels);
        const bool allowed = levels <= kMaxFolderDepth;
        const std::string expected = allowed ? "" : "E_TOO_LARGE";

        EXPECT_EQ(failureOf([&] { core.copy(docs("deep"), docs("copy")); }), expected) << levels;
        // A refused copy must leave nothing, which counts as depth 0.
        EXPECT_EQ(folderChainDepth(docs("copy")), allowed ? levels : 0) << levels;
        if (allowed) {
            std::string leaf = docs("copy");
            // The top folder is not counted as a level: with two levels, the file would be at
            // copy/d/d/leaf.
            for (size_t level = 0; level < levels; ++level) {
                leaf += "/d";
            }
            std::stringstream bytes;
            bytes << std::ifstream(leaf + "/leaf").rdbuf();
            EXPECT_EQ(bytes.str(), "bottom");
        }
        EXPECT_EQ(failureOf([&] { core.remove(docs("deep")); }), expected) << levels;
        EXPECT_EQ(std::filesystem::exists(docs("deep")), !allowed) << levels;

        // An allowed round leaves the copy and a refused one leaves the original. Both names must
        // be free before the next chain is built, and removing a missing path is no error for
        // std::filesystem::remove.
        removeFolderChain(docs("deep"));
        removeFolderChain(docs("copy"));
        std::filesystem::remove(docs("deep"));
        std::filesystem::remove(docs("copy"));
    }
}

} // namespace
