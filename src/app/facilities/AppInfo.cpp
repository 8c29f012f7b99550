/*
 * Works out the app's name, version, build, identifier and its two folders from the bundle's
 * app.json. Whatever the manifest lacks falls back to a default, so current() gives a full record
 * even without one. The identifier becomes a folder name under the user's data and cache folders,
 * which is why it is checked before the paths are joined.
 */
#include "app/facilities/AppInfo.h"

#include "platform/bundle/AppBundle.h"
#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace vivo {

namespace {

constexpr const char* kDefaultIdentifier = "vivo";

nlohmann::json readManifest() {
    const auto path = AppBundle::current()->pathForResource("app", "json");
    if (!path) {
        return nlohmann::json::object();
    }
    std::ifstream in(*path);
    // Broken JSON gives a discarded value instead of an exception, and it is treated like a
    // missing manifest.
    auto manifest = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    return manifest.is_object() ? manifest : nlohmann::json::object();
}

// A missing key, a value that is not text and an empty text all give the fallback.
std::string textField(const nlohmann::json& manifest, const char* key,
                      const std::string& fallback) {
    const auto found = manifest.find(key);
    return found != manifest.end() && found->is_string() && !found->get<std::string>().empty()
               ? found->get<std::string>()
               : fallback;
}

// $NAME when set to an absolute path, else $HOME/<fallback>.
std::string baseFolder(const char* variable, const char* underHome) {
    const auto value = env::variable(variable);
    // A relative value is ignored, since it would depend on the working directory.
    if (value && !value->empty() && value->front() == '/') {
        return *value;
    }
    return fs::appendPathComponent(env::variable("HOME").value_or("/"), underHome);
}

} // namespace

// The identifier must be a single folder name: "/" is not among the allowed characters, and "."
// and ".." would name the base folder or its parent.
bool AppInfo::isSafeIdentifier(const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") {
        return false;
    }
    for (const char c : identifier) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

AppInfo AppInfo::current() {
    const auto manifest = readManifest();
    AppInfo info;
    info.name = textField(manifest, "name", "Vivo");
    info.version = textField(manifest, "version", "0.0.0");
    info.build = textField(manifest, "build", "0");
    info.identifier = textField(manifest, "identifier", kDefaultIdentifier);
    if (!isSafeIdentifier(info.identifier)) {
        info.identifier = kDefaultIdentifier;
    }
    info.documentFolder =
        fs::appendPathComponent(baseFolder("XDG_DATA_HOME", ".local/share"), info.identifier);
    info.cacheFolder =
        fs::appendPathComponent(baseFolder("XDG_CACHE_HOME", ".cache"), info.identifier);
    return info;
}

} // namespace vivo
