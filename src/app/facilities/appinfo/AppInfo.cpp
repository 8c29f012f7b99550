/*
 * Works out the app's name, version, identifier and storage folders from the current bundle's
 * app.json and the environment. AppInfo::current() and launchProblem() both go through
 * currentManifest(), which parses the file once per bundle and keeps the result under a lock.
 * Reading does not throw for a malformed manifest; it records a problem in words and leaves the
 * defaults in place, so a caller has to ask launchProblem() to learn of it.
 */
#include "app/facilities/appinfo/AppInfo.h"

#include "platform/bundle/AppBundle.h"
#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

namespace vivo {

namespace {

constexpr const char* kDefaultIdentifier = "vivo";

// app.json is a handful of short fields; anything much larger or deeper is
// not one, and must not cost the launch its memory or its stack.
constexpr size_t kMaxManifestSize = 1024 * 1024;
constexpr int kMaxManifestDepth = 32;

// An empty string counts as missing, just like a value of another type: {"version": 3} yields the
// fallback.
std::string textField(const nlohmann::json& manifest, const char* key,
                      const std::string& fallback) {
    const auto found = manifest.find(key);
    return found != manifest.end() && found->is_string() && !found->get<std::string>().empty()
               ? found->get<std::string>()
               : fallback;
}

// How deeply `text` nests arrays and objects, outside strings.
int nestingDepth(const std::string& text) {
    // A flat scan without recursion, so its own stack use does not grow with the input.
    // {"a":[1,"]"]} gives 2: the bracket inside the string is not counted.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++index;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Unmatched closers may take this below zero; the parser rejects such text afterwards.
            --depth;
        }
    }
    return deepest;
}

// The initial values are what an app without a manifest gets. A set `problem` means that the app
// must not start.
struct Manifest {
    std::string name = "Vivo";
    std::string version = "0.0.0";
    std::string build = "0";
    std::string identifier = kDefaultIdentifier;
    std::optional<std::string> problem;
};

Manifest readManifest(const AppBundle& bundle) {
    Manifest manifest;
    const auto path = bundle.pathForResource("app", "json");
    if (!path) {
        return manifest;
    }
    // Present but not readable as a manifest: its identifier is unknown, and
    // the default one would hand this app another app's folders.
    auto read = fs::readUtf8(*path, fs::Symlinks::follow, kMaxManifestSize);
    if (!read.text) {
        // A file the read reports as missing is treated like one the lookup did not find: defaults
        // and no problem.
        if (!read.missing) {
            manifest.problem = read.error + ": not an app manifest";
        }
        return manifest;
    }
    const std::string& text = *read.text;
    // Counted before parsing, so that over-deep text never becomes a JSON value. 32 levels pass,
    // 33 do not.
    if (nestingDepth(text) > kMaxManifestDepth) {
        manifest.problem = *path + " nests deeper than " + std::to_string(kMaxManifestDepth) +
                           " levels: not an app manifest";
        return manifest;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        manifest.problem = *path + " is not JSON: " + error.what();
        return manifest;
    }
    // Text such as [] or 3 parses well but has no fields to look up.
    if (!json.is_object()) {
        manifest.problem =
            *path + " holds " + json.type_name() + ", not an object of fields: not an app manifest";
        return manifest;
    }
    manifest.name = textField(json, "name", manifest.name);
    manifest.version = textField(json, "version", manifest.version);
    manifest.build = textField(json, "build", manifest.build);
    const auto identifier = json.find("identifier");
    // Stricter than the fields above: an absent identifier keeps the default, while a present one
    // of the wrong type or form, such as "a/b", is a problem instead of a silent fallback.
    if (identifier != json.end()) {
        if (identifier->is_string() && AppInfo::isSafeIdentifier(identifier->get<std::string>())) {
            manifest.identifier = identifier->get<std::string>();
        } else {
            manifest.problem = "the \"identifier\" in " + *path + " (" + identifier->dump() +
                               ") is not one plain name of letters, digits, '.', '-' and '_'";
        }
    }
    return manifest;
}

// The manifest of the current bundle, read when the bundle is first asked.
Manifest currentManifest() {
    static std::mutex lock;
    static std::weak_ptr<AppBundle> readFrom;
    static Manifest cached;
    const auto bundle = AppBundle::current();
    std::lock_guard guard(lock);
    // Neither owner ordering before the other means the same bundle. The weak_ptr does not keep
    // the bundle alive, yet it holds the control block, so a new bundle cannot be mistaken for a
    // dead one.
    if (readFrom.owner_before(bundle) || bundle.owner_before(readFrom) || readFrom.expired()) {
        cached = readManifest(*bundle);
        readFrom = bundle;
    }
    // The copy is made while the lock is still held, so another thread's reload cannot change it
    // midway.
    return cached;
}

// $NAME when set to an absolute path, else $HOME/<fallback>.
std::string baseFolder(const char* variable, const char* underHome) {
    const auto value = env::variable(variable);
    // A relative or empty value is ignored, so the result does not depend on the working
    // directory.
    if (value && !value->empty() && value->front() == '/') {
        return *value;
    }
    return fs::appendPathComponent(env::variable("HOME").value_or("/"), underHome);
}

} // namespace

bool AppInfo::isSafeIdentifier(const std::string& identifier) {
    // Both dot names consist of allowed characters, so the loop below would accept them; as path
    // components they mean the folder itself and its parent.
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
    // Only the manifest is cached; the folders are worked out from the environment on each call.
    const auto manifest = currentManifest();
    AppInfo info;
    info.name = manifest.name;
    info.version = manifest.version;
    info.build = manifest.build;
    info.identifier = manifest.problem ? kDefaultIdentifier : manifest.identifier;
    info.documentFolder =
        fs::appendPathComponent(baseFolder("XDG_DATA_HOME", ".local/share"), info.identifier);
    info.cacheFolder =
        fs::appendPathComponent(baseFolder("XDG_CACHE_HOME", ".cache"), info.identifier);
    return info;
}

std::optional<std::string> AppInfo::launchProblem() {
    return currentManifest().problem;
}

} // namespace vivo
