// Zip extraction of arbitrary bytes into a fresh folder, under small limits.
// Whatever the bytes: nothing lands beside the target folder, nothing in it
// is a link, what is written stays within the limits, the names answered
// are there, and a refused archive leaves no target folder behind.
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/zip/ZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzCheck.h"

namespace {

namespace stdfs = std::filesystem;

vivo::zip::ExtractionLimits smallLimits() {
    vivo::zip::ExtractionLimits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 64 * 1024;
    limits.maxTotalBytes = 256 * 1024;
    limits.maxRatio = 100;
    limits.ratioFreeBytes = 4 * 1024;
    limits.maxNameBytes = 128;
    limits.maxNameDepth = 8;
    return limits;
}

// A scratch folder for the whole run, removed at exit.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = "/tmp/zip-extraction-fuzz-XXXXXX";
        CHECK(::mkdtemp(pattern.data()) != nullptr);
        path_ = vivo::FileAccess::canonical(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        stdfs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder scratch;
    const std::string run = scratch.path() + "/run";
    stdfs::remove_all(run);
    stdfs::create_directory(run);
    const std::string zipPath = run + "/input.zip";
    const std::string target = run + "/target";
    std::ofstream(zipPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto limits = smallLimits();
    std::vector<std::string> names;
    bool extracted = true;
    try {
        names = vivo::zip::unzipSafely(zipPath, target, limits);
    } catch (const vivo::FileFailure&) {
        extracted = false;
    }

    for (const auto& item : stdfs::directory_iterator(run)) {
        const auto name = item.path().filename().string();
        CHECK(name == "input.zip" || (extracted && name == "target"));
    }
    if (!extracted) {
        return 0;
    }
    uint64_t written = 0;
    for (const auto& item : stdfs::recursive_directory_iterator(target)) {
        CHECK(!item.is_symlink());
        if (item.is_regular_file()) {
            written += item.file_size();
        }
    }
    CHECK(written <= limits.maxTotalBytes);
    CHECK(names.size() <= limits.maxEntries);
    for (const auto& name : names) {
        CHECK(stdfs::symlink_status(target + "/" + name).type() != stdfs::file_type::not_found);
    }
    return 0;
}
