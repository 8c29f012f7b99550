// Which paths the script layer's file facilities may read and write.
#include "app/facilities/files/FileAccess.h"

#include "support/LongLinkChain.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using Mode = FileAccess::Mode;

// Documents and cache are writable, resources and the game readable; the
// rest of the folder is outside. Links lead out, into the game, and within.
class FileAccessTest : public testing::Test {
  protected:
    // The tree is built on disk because resolving a path follows real links. "docsevil" shares its
    // first letters with the root "docs", so a check by plain string prefix would take it for
    // something inside that root.
    FileAccessTest() {
        namespace fs = std::filesystem;
        for (const char* folder :
             {"docs/sub", "cache", "resources", "game", "outside", "docsevil"}) {
            tmp.mkdir(folder);
        }
        tmp.write("resources/app.json", "{}");
        tmp.write("game/RPG_RT.ini", "");
        tmp.write("outside/secret", "");
        // Because of these links a path can look as if it stayed below docs and still end
        // elsewhere: docs/escape/secret is really outside/secret.
        fs::create_directory_symlink(tmp.join("outside"), tmp.join("docs/escape"));
        fs::create_directory_symlink(tmp.join("game"), tmp.join("docs/toGame"));
        fs::create_directory_symlink(tmp.join("docs/sub"), tmp.join("docs/inner"));
    }

    // The first list holds the roots that may be written, the second those that may only be read,
    // so /resources/app.json resolves for Mode::read and is refused for Mode::write.
    FileAccess access() const {
        return FileAccess(
            {{tmp.join("docs"), tmp.join("cache")}, {tmp.join("resources"), tmp.join("game")}});
    }
    // Canonicalises only the temporary folder and appends `name` as it stands, since several
    // expected files do not exist. Links inside `name` are not followed, so an expectation has to
    // spell the final place: docs/sub/n.txt, not docs/inner/n.txt.
    std::string canonical(const std::string& name) const {
        return std::filesystem::canonical(tmp.path()).string() + "/" + name;
    }

    vivo::test::TempDir tmp;
};

TEST_F(FileAccessTest, PathsInsideTheirRootsResolveToWhereTheKernelWouldGo) {
    // As an example, /docs/./sub//../a.txt drops the ".", enters sub and leaves it again, which
    // gives docs/a.txt. Names that do not exist yet, such as new/deeper/x, resolve too. The last
    // case starts below a writable root but ends in the game folder, which is enough for reading.
    const struct {
        std::string given;
        Mode mode;
        std::string resolved;
    } cases[] = {
        {"/docs/a.txt", Mode::write, "docs/a.txt"},
        {"/docs/new/deeper/x", Mode::write, "docs/new/deeper/x"},
        {"/docs", Mode::write, "docs"},
        {"/docs/./sub//../a.txt", Mode::write, "docs/a.txt"},
        {"/docs/inner/n.txt", Mode::write, "docs/sub/n.txt"},
        {"/cache/c", Mode::write, "cache/c"},
        {"/resources/app.json", Mode::read, "resources/app.json"},
        {"/game/RPG_RT.ini", Mode::read, "game/RPG_RT.ini"},
        {"/docs/toGame/RPG_RT.ini", Mode::read, "game/RPG_RT.ini"},
    };
    const auto files = access();
    for (const auto& item : cases) {
        EXPECT_EQ(files.resolve(tmp.path() + item.given, item.mode), canonical(item.resolved))
            << item.given;
    }
    // A file URL is percent-decoded first, "%2e%2e" being "..".
    EXPECT_EQ(files.resolve("file://" + tmp.path() + "/docs/sub/%2e%2e/a%20b.txt", Mode::write),
              canonical("docs/a b.txt"));
}

TEST_F(FileAccessTest, PathsThatLeaveTheRootsAreNotAllowed) {
    // The root that counts is the one a link leads to: /docs/toGame/RPG_RT.ini is readable in the
    // test above and refused here for writing. /docs/escape/new.txt shows that a missing last name
    // does not hide the link before it.
    const struct {
        std::string given;
        Mode mode;
    } cases[] = {
        {"/docs/../outside/secret", Mode::read},
        {"/docs/sub/../../outside/secret", Mode::read},
        {"/docs/escape/secret", Mode::read},
        {"/docs/escape", Mode::write},
        {"/docs/escape/new.txt", Mode::write},
        {"/docsevil/x", Mode::write},
        {"/resources/app.json", Mode::write},
        {"/resources/new.json", Mode::write},
        {"/game/RPG_RT.ini", Mode::write},
        {"/docs/toGame/RPG_RT.ini", Mode::write},
        {"/outside", Mode::read},
        {"", Mode::read},
    };
    const auto files = access();
    for (const auto& item : cases) {
        try {
            // The exception is caught by hand, not with EXPECT_THROW, so that its code can be
            // compared: a refused place must stay distinct from a malformed path, which is
            // E_INVALID.
            files.resolve(tmp.path() + item.given, item.mode);
            ADD_FAILURE() << item.given << " was allowed";
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.code(), "E_NOT_ALLOWED") << item.given;
        }
    }
    // ".." at the top stays at the top, so /../../etc/passwd means /etc/passwd. These paths do not
    // start from the temporary folder.
    for (const std::string given : {"/", "/etc/passwd", "/../../etc/passwd"}) {
        EXPECT_THROW(files.resolve(given, Mode::read), FileFailure) << given;
    }
    try {
        // Decoding has to come before the check; in the other order "%2e%2e" would pass as an
        // ordinary folder name.
        files.resolve("file://" + tmp.path() + "/docs/%2e%2e/outside/secret", Mode::read);
        ADD_FAILURE() << "an escaped .. was allowed";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.code(), "E_NOT_ALLOWED");
    }
}

TEST_F(FileAccessTest, RelativePathsAndOtherUrlsAreInvalid) {
    const auto files = access();
    // Several of these name places below docs, so it is their form that is refused: a host in a
    // file URL, an escape that is not hexadecimal, a NUL byte. The NUL is added as a std::string
    // of length one because a C string would end there.
    for (const std::string& given :
         {std::string("docs/a.txt"), std::string(""), std::string("http://host/docs/a.txt"),
          std::string("file://host") + tmp.path() + "/docs/a.txt",
          "file://" + tmp.path() + "/docs/bad%zz", tmp.path() + "/docs/a" + std::string(1, '\0')}) {
        try {
            files.resolve(given, Mode::read);
            ADD_FAILURE() << given << " was taken";
        } catch (const FileFailure& failure) {
            EXPECT_EQ(failure.code(), "E_INVALID") << given;
        }
    }
}

TEST_F(FileAccessTest, RootsThemselvesAreKnownByTheirCanonicalPath) {
    std::filesystem::create_directory_symlink(tmp.join("docs"), tmp.join("docsLink"));
    // The root is given through a link, yet paths below the real docs must match it, so roots are
    // compared in canonical form. Only the root's exact path counts as a root; docs/sub lies
    // inside one and is not one.
    const FileAccess files({{tmp.join("docsLink")}, {}});
    EXPECT_EQ(files.resolve(tmp.join("docs/a"), Mode::write), canonical("docs/a"));
    EXPECT_TRUE(files.isWritableRoot(canonical("docs")));
    EXPECT_FALSE(files.isWritableRoot(canonical("docs/sub")));
}

// A link that exists but cannot be resolved (a loop; a chain whose
// resolved path grows past PATH_MAX, which the kernel itself still follows)
// must not pass the check under its own, unresolved name.
TEST_F(FileAccessTest, LinksThatCannotBeResolvedAreNotAllowed) {
    namespace fs = std::filesystem;
    // The target is relative, so it is looked up in docs, where it finds the link itself again.
    fs::create_symlink("loop", tmp.join("docs/loop"));
    const auto chain = vivo::test::linkPastPathMax(tmp.join("outside"), tmp.join("docs/long"));
    const auto files = access();
    for (const std::string given : {"/docs/loop", "/docs/loop/x", "/docs/long", "/docs/long/x"}) {
        for (const auto mode : {Mode::read, Mode::write}) {
            try {
                files.resolve(tmp.path() + given, mode);
                ADD_FAILURE() << given << " was allowed";
            } catch (const FileFailure& failure) {
                EXPECT_EQ(failure.code(), "E_NOT_ALLOWED") << given;
            }
        }
    }
    // The entry form keeps the last name, so the link itself is allowed.
    EXPECT_EQ(files.resolveEntry(tmp.join("docs/long"), Mode::write), canonical("docs/long"));
    EXPECT_EQ(files.resolveEntry(tmp.join("docs/inner"), Mode::write), canonical("docs/inner"));
    // Only the last name is spared from resolving. A link earlier in the path is still followed,
    // so a name below the long chain or below docs/escape is refused as before.
    EXPECT_THROW(files.resolveEntry(tmp.join("docs/long/x"), Mode::write), FileFailure);
    EXPECT_THROW(files.resolveEntry(tmp.join("docs/escape/secret"), Mode::write), FileFailure);
    chain.remove();
}

TEST(FileAccessNames, NormalisingResolvesDotsByName) {
    // In "/a/b/../../.." the first two ".." lead back to "/", and the third has nothing left to
    // remove, so the result stays "/".
    const std::pair<std::string, std::string> cases[] = {
        {"/a/./b//../c", "/a/c"}, {"/..", "/"}, {"/a/b/../../..", "/"}, {"/a/", "/a"}};
    for (const auto& [given, normal] : cases) {
        EXPECT_EQ(FileAccess::normalised(given), normal) << given;
    }
    // A match has to end at a slash or at the end of the path, which is why "/ab" is not within
    // "/a". The root "/" already ends in its slash and needs to work as a parent too.
    EXPECT_TRUE(FileAccess::isWithin("/a/b", "/a"));
    EXPECT_TRUE(FileAccess::isWithin("/a", "/a"));
    EXPECT_FALSE(FileAccess::isWithin("/ab", "/a"));
    EXPECT_TRUE(FileAccess::isWithin("/x", "/"));
}

} // namespace
