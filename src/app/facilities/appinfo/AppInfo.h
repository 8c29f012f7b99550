#pragma once

#include <optional>
#include <string>

namespace vivo {

// Who the app is and where its own files live, from the app folder's
// Resources/app.json. Every facility that stores files keeps them below
// documentFolder or cacheFolder.
struct AppInfo {
    static constexpr const char* kPlatform = "linux";

    std::string name;
    std::string version;
    std::string build;
    // One plain path component: names the app's data and cache folders.
    std::string identifier;
    std::string documentFolder; // $XDG_DATA_HOME/<identifier>
    std::string cacheFolder;    // $XDG_CACHE_HOME/<identifier>

    // app.json is read once per app bundle; a missing one, or a field that
    // is missing or not a text, falls back to the defaults.
    static AppInfo current();
    // What in app.json must stop a launch, in words naming the file or the
    // field: a file that cannot be read, is not UTF-8, not JSON or not an
    // object, is too large or too deeply nested, or an identifier that is not
    // one plain path component (falling back would share another app's
    // folders). None when the app may start.
    static std::optional<std::string> launchProblem();
    // An identifier that could leave the data folder ("..", "a/b") is refused.
    static bool isSafeIdentifier(const std::string& identifier);
};

} // namespace vivo
