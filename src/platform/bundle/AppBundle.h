#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vivo {

// The app's own folder: where the core library and resources ship.
class AppBundle {
  public:
    virtual ~AppBundle() = default;
    virtual std::optional<std::string> privateFrameworksPath() const = 0;
    virtual std::optional<std::string> resourcePath() const = 0;
    // Path of resource `name`.`type` when it exists, else none.
    virtual std::optional<std::string> pathForResource(const std::string& name,
                                                       const std::string& type) const = 0;

    // The bundle in use: the folder of the running executable unless replaced.
    static std::shared_ptr<AppBundle> current();
    static void setCurrent(std::shared_ptr<AppBundle> bundle);
};

// An app folder on disk: `Frameworks/` and `Resources/` below its root.
class FolderAppBundle : public AppBundle {
  public:
    explicit FolderAppBundle(std::string root);
    // The folder that holds the running executable.
    static std::string executableFolder();

    std::optional<std::string> privateFrameworksPath() const override;
    std::optional<std::string> resourcePath() const override;
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type) const override;

  private:
    std::string root_;
};

} // namespace vivo
