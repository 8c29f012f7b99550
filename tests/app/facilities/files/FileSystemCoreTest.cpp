// The file-system facility's work on confined paths: contents, info,
// listing, folders, moves, copies and deletes.
#include "app/facilities/files/FileSystemCore.h"

#include "app/facilities/files/FileOperations.h"
#include "support/LongLinkChain.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

namespace {

using vivo::FileAccess;
using vivo::FileFailure;
using vivo::FileSystemCore;

// Each test gets a fresh folder with docs as the one root, writable, and outside beside it as the
// place that links try to reach.
class FileSystemCoreTest : public testing::Test {
  protected:
    FileSystemCoreTest() {
        tmp.mkdir("docs");
        tmp.mkdir("outside");
    }

    std::string docs(const std::string& name) const { return tmp.join("docs/" + name); }
    // Reads through the standard library and not through `core`, so it follows links wherever the
    // kernel does and can look at files outside the root. A file that cannot be opened reads as
    // "".
    std::string contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // The code the call fails with; "" when it succeeds.
    template <typename Call> static std::string failureOf(Call call) {
        // Only FileFailure is turned into a code. Another exception type leaves the helper and
        // fails the test, so it cannot be mistaken for success.
        try {
            call();
        } catch (const FileFailure& failure) {
            return failure.code();
        }
        return "";
    }

    // Has to be declared before `core`, whose initialiser uses it. Both are initialised before the
    // constructor's body runs, so the FileAccess is built while docs does not exist yet.
    vivo::test::TempDir tmp;
    FileSystemCore core{FileAccess({{tmp.join("docs")}, {}})};
};

TEST_F(FileSystemCoreTest, TextAndBase64RoundTripEveryByte) {
    std::string bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    tmp.write("docs/all.bin", bytes);
    const auto encoded = core.readBase64(docs("all.bin"));
    core.writeBase64(docs("copy.bin"), encoded);
    EXPECT_EQ(contents(docs("copy.bin")), bytes);

    core.writeText(docs("note.txt"), "caf\xC3\xA9 \xF0\x9F\x8E\xAE\nline 2");
    EXPECT_EQ(core.readText(docs("note.txt")), "caf\xC3\xA9 \xF0\x9F\x8E\xAE\nline 2");
    // The second text is shorter than the first, so bytes left over from the old contents would
    // show up in the next read.
    core.writeText(docs("note.txt"), "shorter");
    EXPECT_EQ(core.readText(docs("note.txt")), "shorter");
}

TEST_F(FileSystemCoreTest, Base64IsTheStandardAlphabetWithPadding) {
    // The last case reaches the two symbols past the letters and digits: FB FF BF splits into the
    // six-bit groups 62, 63, 62, 63, which are "+/+/".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [bytes, text] : cases) {
        tmp.write("docs/plain", bytes);
        EXPECT_EQ(core.readBase64(docs("plain")), text) << text;
        core.writeBase64(docs("decoded"), text);
        EXPECT_EQ(contents(docs("decoded")), bytes) << text;
    }
}

TEST_F(FileSystemCoreTest, ContentsThatDoNotFitTheEncodingAreInvalid) {
    // FF appears nowhere in UTF-8, ED A0 80 would encode the surrogate U+D800, and C0 AF is "/"
    // spread over two bytes. A decoder that only counted continuation bytes would accept the last
    // two.
    tmp.write("docs/binary", "ok\xFF\xFE");
    tmp.write("docs/surrogate", "\xED\xA0\x80");
    tmp.write("docs/overlong", "\xC0\xAF");
    for (const char* name : {"binary", "surrogate", "overlong"}) {
        EXPECT_EQ(failureOf([&] { core.readText(docs(name)); }), "E_INVALID") << name;
    }
    // In order: a character outside the alphabet, a lone character whose six bits make no byte,
    // padding in the middle, and one "=" too many.
    for (const char* text : {"Zm9v!", "Z", "Zm9v=Zm9v", "Zg==="}) {
        EXPECT_EQ(failureOf([&] { core.writeBase64(docs("out"), text); }), "E_INVALID") << text;
    }
    // Nothing may be left behind by the refused writes, so the text has to be decoded before the
    // file is created.
    EXPECT_FALSE(std::filesystem::exists(docs("out")));
}

// A FIFO with a writer that never closes (a hostile local process) would
// hold a read forever, and the module's every later call with it; a device
// never ends. Each is refused at once, whichever call reads it.
TEST_F(FileSystemCoreTest, ReadsRefuseFifosAndDevicesWithoutWaiting) {
    const auto fifo = docs("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening with O_RDWR does not wait for a reader on Linux, and the open descriptor counts as a
    // writer, so the FIFO never reports its end. The bytes written next make sure a read would
    // find data first and then hang.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    // With /dev as a readable root the path check lets the device through, so the E_INVALID
    // expected below has to come from the kind of file and not from its place.
    const FileSystemCore withDevices{FileAccess({{tmp.join("docs")}, {"/dev"}})};
    const struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"readText of a FIFO", [&] { core.readText(fifo); }},
        {"readBase64 of a FIFO", [&] { core.readBase64(fifo); }},
        {"readText of a device", [&] { withDevices.readText("/dev/null"); }},
        {"readBase64 of a device", [&] { withDevices.readBase64("/dev/null"); }},
    };
    for (const auto& c : cases) {
        // The call runs on its own thread so that a hang becomes a failure after 30 seconds. The
        // future of std::async waits in its destructor, so the writer has to be closed before the
        // early return, or the test would hang as well.
        auto answer = std::async(std::launch::async, [&] { return failureOf(c.call); });
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ::close(writer); // lets the stuck read end, so the test can
            ADD_FAILURE() << c.name << " waited on the FIFO";
            return;
        }
        EXPECT_EQ(answer.get(), "E_INVALID") << c.name;
    }
    ::close(writer);
}

// A read is refused from the file's size before a byte is read, so a huge
// (here sparse) file costs neither the time nor the memory of reading it.
TEST_F(FileSystemCoreTest, AFileLargerThanOneResultIsRefusedBeforeItIsRead) {
    // 256 MiB is 268435456 characters. Base64 reaches that with 201326592 bytes (a quarter of it
    // times three), and one byte more needs another group of four, which is over the bound. Both
    // cases are therefore exactly one byte too large.
    const uint64_t resultBytes = uint64_t{256} << 20;
    const struct Case {
        const char* name;
        uint64_t size;
        std::function<void(const std::string&)> read;
    } cases[] = {
        {"readText", resultBytes + 1, [&](const std::string& path) { core.readText(path); }},
        // Base64 answers four characters for three bytes.
        {"readBase64", resultBytes / 4 * 3 + 1,
         [&](const std::string& path) { core.readBase64(path); }},
    };
    for (const auto& c : cases) {
        const auto path = tmp.write(std::string("docs/huge-") + c.name, "");
        // Growing an empty file this way writes no data, so the test itself stays quick.
        std::filesystem::resize_file(path, c.size);
        EXPECT_EQ(failureOf([&] { c.read(path); }), "E_TOO_LARGE") << c.name;
    }
}

// The bound holds for what is read, not only for the size the file claims:
// a file under /proc says 0 bytes and holds more.
TEST_F(FileSystemCoreTest, TheReadBoundHoldsForTheBytesRead) {
    tmp.write("docs/ten", "0123456789");
    // The bound is inclusive: ten bytes fit a bound of ten and fail at nine.
    EXPECT_EQ(vivo::files::readFile(docs("ten"), 10), "0123456789");
    EXPECT_EQ(failureOf([&] { vivo::files::readFile(docs("ten"), 9); }), "E_TOO_LARGE");

    const auto maps = "/proc/" + std::to_string(::getpid()) + "/maps";
    // This guards the test's premise: with a true size reported here, the calls below would no
    // longer show that the bytes are counted while reading.
    ASSERT_EQ(std::filesystem::file_size(maps), 0u);
    EXPECT_GT(vivo::files::readFile(maps, 1 << 20).size(), 16u);
    EXPECT_EQ(failureOf([&] { vivo::files::readFile(maps, 16); }), "E_TOO_LARGE");
}

TEST_F(FileSystemCoreTest, MissingThingsAreNotFoundOrReportedAbsent) {
    EXPECT_EQ(failureOf([&] { core.readText(docs("missing")); }), "E_NOT_FOUND");
    EXPECT_EQ(failureOf([&] { core.list(docs("missing")); }), "E_NOT_FOUND");
    // A write creates the file but not the folders above it.
    EXPECT_EQ(failureOf([&] { core.writeText(docs("no/folder.txt"), "x"); }), "E_NOT_FOUND");
    EXPECT_EQ(failureOf([&] { core.copy(docs("missing"), docs("copy")); }), "E_NOT_FOUND");
    // Unlike the calls above, getInfo answers for a missing path instead of failing, and still
    // gives its canonical URI.
    const auto info = core.getInfo(docs("missing"));
    EXPECT_EQ(info["exists"], false);
    EXPECT_EQ(info["isDirectory"], false);
    EXPECT_EQ(info["uri"], "file://" + FileAccess::canonical(docs("missing")));
}

TEST_F(FileSystemCoreTest, InfoAndListingDescribeWhatIsThere) {
    tmp.write("docs/b.txt", "12345");
    tmp.write("docs/a/inner.txt", "");
    tmp.write("docs/C", "");
    // The expected time comes from the kernel's own record: whole seconds plus nanoseconds divided
    // by 1e9, so the fraction of a second must survive.
    struct stat status {};
    ASSERT_EQ(::stat(docs("b.txt").c_str(), &status), 0);

    const auto file = core.getInfo(docs("b.txt"));
    EXPECT_EQ(file["exists"], true);
    EXPECT_EQ(file["isDirectory"], false);
    EXPECT_EQ(file["size"], 5);
    EXPECT_DOUBLE_EQ(file["modificationTime"].get<double>(),
                     static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9);
    EXPECT_EQ(core.getInfo(docs("a"))["isDirectory"], true);
    // Names are sorted by byte value, which puts "C" before "a", and only the direct children
    // appear: a/inner.txt is not listed.
    EXPECT_EQ(core.list(tmp.join("docs")), (std::vector<std::string>{"C", "a", "b.txt"}));
    EXPECT_EQ(failureOf([&] { core.list(docs("b.txt")); }), "E_INVALID");
    EXPECT_EQ(failureOf([&] { core.readText(docs("a")); }), "E_INVALID");
}

TEST_F(FileSystemCoreTest, FoldersAreMadeCopiedMovedAndDeletedWithWhatTheyHold) {
    // Called twice on purpose: with intermediates, a folder that already exists is no error.
    core.makeDirectory(docs("a/b"), /*intermediates=*/true);
    core.makeDirectory(docs("a/b"), /*intermediates=*/true);
    EXPECT_EQ(failureOf([&] { core.makeDirectory(docs("x/y"), false); }), "E_NOT_FOUND");
    tmp.write("docs/a/top.txt", "top");
    tmp.write("docs/a/b/deep.txt", "deep");

    core.copy(docs("a"), docs("c"));
    EXPECT_EQ(contents(docs("c/b/deep.txt")), "deep");
    EXPECT_EQ(contents(docs("a/b/deep.txt")), "deep");

    core.move(docs("c"), docs("d"));
    EXPECT_FALSE(std::filesystem::exists(docs("c")));
    EXPECT_EQ(contents(docs("d/top.txt")), "top");

    // A folder is not merged into an existing one, and a copy into its own subfolder is refused
    // because the copy would keep finding what it had just made. In the third case a file holds
    // the place where the folder should go.
    EXPECT_EQ(failureOf([&] { core.move(docs("a"), docs("d")); }), "E_EXISTS");
    EXPECT_EQ(failureOf([&] { core.copy(docs("a"), docs("a/b/inside")); }), "E_INVALID");
    EXPECT_EQ(failureOf([&] { core.makeDirectory(docs("a/top.txt"), true); }), "E_EXISTS");

    // A file replaces a file.
    core.copy(docs("a/top.txt"), docs("d/b/deep.txt"));
    EXPECT_EQ(contents(docs("d/b/deep.txt")), "top");

    // The result tells whether there was something to delete, so a second call answers false and
    // does not fail.
    EXPECT_TRUE(core.remove(docs("d")));
    EXPECT_FALSE(std::filesystem::exists(docs("d")));
    EXPECT_FALSE(core.remove(docs("d")));
    // The root itself can be neither deleted nor moved, although everything below it may be; the
    // last check makes sure that the refusals touched nothing.
    EXPECT_EQ(failureOf([&] { core.remove(tmp.join("docs")); }), "E_NOT_ALLOWED");
    EXPECT_EQ(failureOf([&] { core.move(tmp.join("docs"), docs("a/moved")); }), "E_NOT_ALLOWED");
    EXPECT_TRUE(std::filesystem::exists(docs("a/top.txt")));
}

TEST_F(FileSystemCoreTest, LinksLeadingOutAreNeitherFollowedNorRemovedThrough) {
    namespace fs = std::filesystem;
    tmp.write("outside/keep.txt", "keep");
    // The first two targets do not exist. Following such a link when creating something would make
    // the target outside, which is what the checks below look for.
    fs::create_symlink(tmp.join("outside/new.txt"), docs("dangling"));
    fs::create_directory_symlink(tmp.join("outside/newFolder"), docs("danglingFolder"));
    fs::create_directory_symlink(tmp.join("outside"), docs("out"));

    // A write replaces the link itself; a read does not go through it.
    EXPECT_EQ(failureOf([&] { core.readText(docs("dangling")); }), "E_NOT_ALLOWED");
    core.writeText(docs("dangling"), "here");
    EXPECT_FALSE(fs::exists(tmp.join("outside/new.txt")));
    EXPECT_EQ(contents(docs("dangling")), "here");

    // The exact code is left open here; what matters is that the call fails and that no folder
    // appears outside.
    EXPECT_NE(failureOf([&] { core.makeDirectory(docs("danglingFolder/x"), true); }), "");
    EXPECT_FALSE(fs::exists(tmp.join("outside/newFolder")));

    // Deleting a folder that holds a link removes the link, not its target.
    tmp.mkdir("docs/holder");
    fs::create_directory_symlink(tmp.join("outside"), docs("holder/out"));
    EXPECT_TRUE(core.remove(docs("holder")));
    EXPECT_EQ(contents(tmp.join("outside/keep.txt")), "keep");
    // Here the link is not the last name but a folder on the way, so deleting would act on the
    // file outside.
    EXPECT_EQ(failureOf([&] { core.remove(docs("out/keep.txt")); }), "E_NOT_ALLOWED");
}

TEST_F(FileSystemCoreTest, ALinkThatCannotBeResolvedLeadsNowhere) {
    namespace fs = std::filesystem;
    const auto chain = vivo::test::linkPastPathMax(tmp.join("outside"), docs("long"));
    // Reading without `core` shows that the chain works for the kernel, so the failures below come
    // from the check and not from a broken link.
    ASSERT_EQ(contents(docs("long/secret")), "outside bytes"); // the kernel follows it
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"read", [&] { core.readText(docs("long/secret")); }},
        {"list", [&] { core.list(docs("long")); }},
        {"write", [&] { core.writeText(docs("long/new.txt"), "x"); }},
        {"make folders", [&] { core.makeDirectory(docs("long/made/deeper"), true); }},
        {"copy out", [&] { core.copy(docs("long/secret"), docs("copied")); }},
        {"copy in", [&] { core.copy(docs("copied"), docs("long/copied")); }},
        {"delete", [&] { core.remove(docs("long/secret")); }},
    };
    // The calls above run only in the loop, so this file is there in time. It is the source of
    // "copy in", which could otherwise fail as not found, and the target of "copy out", which must
    // leave it unchanged.
    tmp.write("docs/copied", "mine");
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(failureOf(call), "E_NOT_ALLOWED") << name;
    }
    EXPECT_EQ(contents(docs("copied")), "mine");
    EXPECT_EQ(contents(docs("long/secret")), "outside bytes");
    EXPECT_EQ(core.list(tmp.join("docs")), (std::vector<std::string>{"copied", "long"}));
    // The link itself may go.
    EXPECT_TRUE(core.remove(docs("long")));
    // is_symlink looks at the name itself, where exists() would follow the link and answer for its
    // target.
    EXPECT_FALSE(fs::is_symlink(docs("long")));
    chain.remove();
}

TEST_F(FileSystemCoreTest, DeletingOrMovingALinkActsOnTheLinkItself) {
    namespace fs = std::filesystem;
    tmp.write("docs/folder/kept.txt", "kept");
    tmp.write("docs/file.txt", "file");
    // Both kinds of target are tried, since a link to a folder could be mistaken for the folder
    // and have its contents deleted.
    for (const char* target : {"folder", "file.txt"}) {
        const auto link = docs(std::string("to-") + target);
        fs::create_symlink(docs(target), link);
        EXPECT_TRUE(core.remove(link)) << target;
        EXPECT_FALSE(fs::is_symlink(link)) << target;
        EXPECT_TRUE(fs::exists(docs(target))) << target;
    }
    EXPECT_EQ(contents(docs("folder/kept.txt")), "kept");

    fs::create_directory_symlink(docs("folder"), docs("link"));
    core.move(docs("link"), docs("moved"));
    // Had the move followed the link, the real folder would now be at "moved". The link arrives
    // with its target text unchanged instead.
    EXPECT_TRUE(fs::is_symlink(docs("moved")));
    EXPECT_EQ(fs::read_symlink(docs("moved")), docs("folder"));
    EXPECT_EQ(contents(docs("folder/kept.txt")), "kept");
}

TEST_F(FileSystemCoreTest, CopyingAFolderKeepsItsLinksAsLinks) {
    namespace fs = std::filesystem;
    tmp.write("docs/a/file.txt", "file");
    tmp.write("outside/secret", "outside bytes");
    fs::create_symlink(tmp.join("outside/secret"), docs("a/out"));
    fs::create_symlink("file.txt", docs("a/near"));
    core.copy(docs("a"), docs("b"));
    // The target text is copied and not rewritten, so the absolute link still points outside,
    // while the relative one now finds the file.txt in b.
    EXPECT_EQ(fs::read_symlink(docs("b/out")), tmp.join("outside/secret"));
    EXPECT_EQ(fs::read_symlink(docs("b/near")), "file.txt");
    EXPECT_EQ(contents(docs("b/file.txt")), "file");
    // Copying a link grants no access to its target: reading through the copy is checked like
    // other reads.
    EXPECT_EQ(failureOf([&] { core.readText(docs("b/out")); }), "E_NOT_ALLOWED");
}

} // namespace
