#include "app/dev/DevAppFolder.h"

#include "platform/bundle/AppBundle.h"

#include <cstdlib>
#include <filesystem>
#include <set>

namespace vivo {

namespace stdfs = std::filesystem;

namespace {

// Written by the bundler from the source folder.
const std::set<std::string> kBundled = {"main.jsbundle", "main.jsbundle.map", "app.json"};

constexpr const char* kShippedRtp = "rtp";

// In the user's cache, not in /tmp: a run that was killed leaves its folder
// where regenerable files belong (and a test's own cache goes with the test).
std::string developmentRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/vivo-dev";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/") + "/.cache/vivo-dev";
}

} // namespace

std::unique_ptr<DevAppFolder> DevAppFolder::create(const std::string& sourceFolder,
                                                   std::string* error) {
    std::error_code failed;
    const stdfs::path source = stdfs::absolute(sourceFolder, failed);
    if (failed || !stdfs::is_directory(source, failed)) {
        *error = "no source folder " + sourceFolder;
        return nullptr;
    }
    if (!stdfs::is_regular_file(source / "app.json", failed)) {
        *error = source.string() + " holds no app.json";
        return nullptr;
    }
    const std::string root = developmentRoot();
    stdfs::create_directories(root, failed);
    std::string pattern = root + "/app-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot make a folder in " + root;
        return nullptr;
    }
    // Made now, so that a layout that fails half-way is removed.
    std::unique_ptr<DevAppFolder> folder(new DevAppFolder(pattern, source.string()));
    const stdfs::path app = pattern;
    const stdfs::path beside = FolderAppBundle::executableFolder();
    const auto own = [&](const char* name) {
        return stdfs::is_directory(source / name, failed) ? source / name : beside / name;
    };
    const stdfs::path resources = own("Resources");
    stdfs::create_directory_symlink(own("Frameworks"), app / "Frameworks", failed);
    if (!failed) {
        stdfs::create_directory(app / "Resources", failed);
    }
    for (stdfs::directory_iterator entry(resources, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        const auto name = entry->path().filename();
        if (kBundled.contains(name.string())) {
            continue;
        }
        // Copied: the script may read only inside the app's own folders. The
        // shipped RTP is large and read by the core alone: linked.
        if (name == kShippedRtp) {
            stdfs::create_directory_symlink(entry->path(), app / "Resources" / name, failed);
        } else {
            stdfs::copy(entry->path(), app / "Resources" / name, stdfs::copy_options::recursive,
                        failed);
        }
    }
    // The app's name and identity before the first build lands.
    if (!failed) {
        stdfs::copy_file(source / "app.json", app / "Resources/app.json", failed);
    }
    if (failed) {
        *error = "cannot lay out " + pattern + ": " + failed.message();
        return nullptr;
    }
    return folder;
}

DevAppFolder::~DevAppFolder() {
    std::error_code ignored;
    // Links are removed, never followed.
    stdfs::remove_all(path_, ignored);
}

} // namespace vivo
