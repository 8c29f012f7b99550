#pragma once

#include <memory>
#include <string>

namespace vivo {

// The app folder `vivo-app --dev` runs: a folder of its own under the user's
// cache (vivo-dev/), whose Resources the bundler fills from the source
// folder. Its core and other resources are the source folder's own
// Frameworks/ and Resources/ when it has them, else those beside vivo-app
// (the demo core and game). Removed when it goes.
class DevAppFolder {
  public:
    // Null, with the reason in `error`, when the folder cannot be made.
    static std::unique_ptr<DevAppFolder> create(const std::string& sourceFolder,
                                                std::string* error);
    ~DevAppFolder();
    DevAppFolder(const DevAppFolder&) = delete;
    DevAppFolder& operator=(const DevAppFolder&) = delete;

    const std::string& path() const { return path_; }
    const std::string& sourceFolder() const { return sourceFolder_; }

  private:
    DevAppFolder(std::string path, std::string sourceFolder)
        : path_(std::move(path)), sourceFolder_(std::move(sourceFolder)) {}

    std::string path_;
    std::string sourceFolder_;
};

} // namespace vivo
