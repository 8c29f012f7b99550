/*
 * Finds the app's folder on disk and builds paths below it. One bundle serves the whole process;
 * unless one was set, it is made on first use from the running executable's location. An empty
 * root stands for an unknown folder and makes every path query answer none.
 */
#include "platform/bundle/AppBundle.h"

#include "platform/fs/Paths.h"

#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vivo {

namespace {
std::mutex currentLock;
std::shared_ptr<AppBundle> currentBundle;
} // namespace

std::shared_ptr<AppBundle> AppBundle::current() {
    std::lock_guard guard(currentLock);
    // Also true after setCurrent was given null, which brings back the executable's folder.
    if (!currentBundle) {
        currentBundle = std::make_shared<FolderAppBundle>(FolderAppBundle::executableFolder());
    }
    return currentBundle;
}

void AppBundle::setCurrent(std::shared_ptr<AppBundle> bundle) {
    std::lock_guard guard(currentLock);
    currentBundle = std::move(bundle);
}

// A relative root is taken against the working directory now: paths given
// out later (file URLs among them) must not depend on where the process is.
FolderAppBundle::FolderAppBundle(std::string root)
    : root_(root.empty() ? root : std::filesystem::absolute(root).lexically_normal().string()) {}

std::string FolderAppBundle::executableFolder() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the string is built from the returned length; failure
    // gives -1 and so an empty folder.
    const auto length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string executable(buffer.data(), static_cast<size_t>(length));
    const auto slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

std::optional<std::string> FolderAppBundle::privateFrameworksPath() const {
    if (root_.empty()) {
        return std::nullopt;
    }
    return fs::appendPathComponent(root_, "Frameworks");
}

std::optional<std::string> FolderAppBundle::resourcePath() const {
    if (root_.empty()) {
        return std::nullopt;
    }
    return fs::appendPathComponent(root_, "Resources");
}

std::optional<std::string> FolderAppBundle::pathForResource(const std::string& name,
                                                            const std::string& type) const {
    const auto resources = resourcePath();
    if (!resources) {
        return std::nullopt;
    }
    // "intro" with type "mp3" becomes "intro.mp3"; an empty type adds no dot.
    const auto path = fs::appendPathComponent(*resources, type.empty() ? name : name + "." + type);
    return fs::exists(path) ? std::optional<std::string>(path) : std::nullopt;
}

} // namespace vivo
