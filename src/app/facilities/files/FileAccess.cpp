/*
 * Decides which paths the app may read or write. A path or file URL is made absolute, stripped of
 * "." and "..", resolved through its symbolic links and only then compared with the allowed
 * folders, which the constructor resolves the same way. Both sides must be canonical, since
 * isWithin() compares text alone. resolve() and resolveEntry() run this chain and return the path
 * to use, or throw a FileFailure.
 */
#include "app/facilities/files/FileAccess.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "app/framework/FileUrl.h"
#include "platform/bundle/AppBundle.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vivo {

namespace {

// Empty pieces are kept: "/a/b" gives "", "a", "b", and "/" gives two empty ones. The std::min
// turns npos into the end of the text, and the loop ends when `start` has passed it.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t index = 0; index < count; ++index) {
        path += "/" + parts[index];
    }
    return path.empty() ? "/" : path;
}

// The resolved path, or none with `error` set to why.
std::optional<std::string> realPath(const std::string& path, int& error) {
    // With a null buffer realpath() allocates the result with malloc, hence std::free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                               &std::free);
    error = resolved ? 0 : errno;
    return resolved ? std::optional<std::string>(resolved.get()) : std::nullopt;
}

// A root that cannot be resolved grants nothing.
std::vector<std::string> canonicalRoots(const std::vector<std::string>& roots) {
    std::vector<std::string> canonicalOnes;
    for (const auto& root : roots) {
        if (!root.empty() && root.front() == '/') {
            try {
                canonicalOnes.push_back(FileAccess::canonical(root));
            } catch (const FileFailure&) {
            }
        }
    }
    return canonicalOnes;
}

bool withinAny(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& root : roots) {
        if (FileAccess::isWithin(path, root)) {
            return true;
        }
    }
    return false;
}

} // namespace

FileFailure FileFailure::fromErrno(int error, const std::string& what, const std::string& path) {
    std::string code = "E_IO";
    switch (error) {
    case ENOENT:
        code = "E_NOT_FOUND";
        break;
    case EEXIST:
    case ENOTEMPTY:
        code = "E_EXISTS";
        break;
    // A link met where none may be followed is reported as a refusal, not as an I/O error.
    case ELOOP:
        code = "E_NOT_ALLOWED";
        break;
    case EISDIR:
    case ENOTDIR:
        code = "E_INVALID";
        break;
    default:
        break;
    }
    return FileFailure(code, what + " " + path + ": " + std::strerror(error));
}

FileRoots FileRoots::current() {
    const auto app = AppInfo::current();
    FileRoots roots;
    roots.writable = {app.documentFolder, app.cacheFolder};
    if (const auto resources = AppBundle::current()->resourcePath()) {
        roots.readable.push_back(*resources);
    }
    // Only "init" sets these, so they are the folders of the latest one.
    const auto runtime = VivoZizEzererevRuntime::shared();
    roots.readable.push_back(runtime->gamePath());
    roots.readable.push_back(runtime->savePath());
    return roots;
}

// Roots are resolved once, here; a link in one that changes later has no effect on this object.
FileAccess::FileAccess(FileRoots roots)
    : writable_(canonicalRoots(roots.writable)), readable_(canonicalRoots(roots.readable)) {}

// Works on the text alone, without looking at the disk. A ".." at the top is dropped, so
// "/a/../../b" gives "/b".
std::string FileAccess::normalised(const std::string& absolutePath) {
    std::vector<std::string> kept;
    for (const auto& part : components(absolutePath)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(part);
    }
    return joined(kept, kept.size());
}

std::string FileAccess::canonical(const std::string& absolutePath) {
    const auto path = normalised(absolutePath);
    auto parts = components(path);
    parts.erase(parts.begin()); // the empty name before the leading "/"
    // "/" splits into two empty names, so one is still left after the erase.
    if (path == "/") {
        parts.clear();
    }
    // The longest prefix that exists has its links resolved; the rest names
    // what does not exist yet, so it holds no link to resolve. Any other
    // failure would leave a link unresolved, and the check would then pass
    // on a name that leads elsewhere.
    for (size_t count = parts.size() + 1; count-- > 0;) {
        const auto prefix = joined(parts, count);
        int error = 0;
        if (const auto resolved = realPath(prefix, error)) {
            std::string result = *resolved;
            for (size_t index = count; index < parts.size(); ++index) {
                result += (result == "/" ? "" : "/") + parts[index];
            }
            return result;
        }
        if (error != ENOENT) {
            throw FileFailure("E_NOT_ALLOWED",
                              "cannot resolve " + prefix + ": " + std::strerror(error));
        }
    }
    return path;
}

// The character after the prefix must be a "/" or the end; otherwise "/data/apple" would count as
// inside "/data/app". The root folder is handled apart because it already ends in the slash.
bool FileAccess::isWithin(const std::string& path, const std::string& folder) {
    if (folder == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string FileAccess::absolutePath(const std::string& pathOrUrl) {
    std::string path = pathOrUrl;
    if (pathOrUrl.rfind("file:", 0) == 0) {
        const auto decoded = pathFromFileUrl(pathOrUrl);
        if (!decoded) {
            throw FileFailure("E_INVALID", "not a local file URL: " + pathOrUrl);
        }
        path = *decoded;
    }
    // A NUL is refused because C calls would stop at it, and the path checked would not be the
    // path opened.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        throw FileFailure("E_INVALID", "not an absolute path or file URL: " + pathOrUrl);
    }
    return path;
}

// Links are resolved to the end, so a link as last name is judged by where it leads;
// resolveEntry() judges the link itself.
std::string FileAccess::resolve(const std::string& pathOrUrl, Mode mode) const {
    return confined(canonical(absolutePath(pathOrUrl)), pathOrUrl, mode);
}

// Resolves the folder but keeps the last name as it is, so the result names the entry itself even
// when that is a link.
std::string FileAccess::resolveEntry(const std::string& pathOrUrl, Mode mode) const {
    const auto path = normalised(absolutePath(pathOrUrl));
    if (path == "/") {
        return confined(path, pathOrUrl, mode);
    }
    const size_t slash = path.rfind('/');
    const auto folder = canonical(slash == 0 ? "/" : path.substr(0, slash));
    // A root folder adds nothing, since the last part brings its own slash: "/x" stays "/x" and
    // does not become "//x".
    return confined((folder == "/" ? "" : folder) + path.substr(slash), pathOrUrl, mode);
}

// Writable folders may be read too, while the readable ones count only for Mode::read. With no
// roots at all, everything is refused. The message quotes the caller's text, not the resolved
// path.
std::string FileAccess::confined(const std::string& resolved, const std::string& pathOrUrl,
                                 Mode mode) const {
    const bool allowed =
        withinAny(resolved, writable_) || (mode == Mode::read && withinAny(resolved, readable_));
    if (!allowed) {
        throw FileFailure("E_NOT_ALLOWED",
                          std::string(mode == Mode::read ? "reading " : "writing ") + pathOrUrl +
                              " is not allowed: it lies outside the app's " +
                              (mode == Mode::read ? "readable" : "writable") + " folders");
    }
    return resolved;
}

// An exact comparison, so the path must be canonical as the roots are; a folder inside a root does
// not count.
bool FileAccess::isWritableRoot(const std::string& canonicalPath) const {
    for (const auto& root : writable_) {
        if (canonicalPath == root) {
            return true;
        }
    }
    return false;
}

} // namespace vivo
