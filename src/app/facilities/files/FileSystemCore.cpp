/*
 * Carries out the script layer's file calls by resolving each path through access_ and passing
 * only the canonical result to the files functions. Reads are capped by what one result may hold.
 * Writes and removals go through two helpers that also refuse a writable root itself. Failures
 * leave as FileFailure.
 */
#include "app/facilities/files/FileSystemCore.h"

#include "app/facilities/files/FileOperations.h"
#include "app/facilities/shared/Base64.h"
#include "app/framework/FileUrl.h"
#include "bridge/js/CrossingLimits.h"
#include "platform/fs/TextFile.h"

namespace vivo {

namespace {

using Mode = FileAccess::Mode;

// A read answers at most what the bridge carries back as one result, so a
// larger file is refused before it is read rather than after.
constexpr uint64_t kMaxResultBytes = js::CrossingLimits{}.results.bytes;
// Base64 makes four characters of every three bytes.
constexpr uint64_t kMaxBase64ReadBytes = kMaxResultBytes / 4 * 3;

} // namespace

std::string FileSystemCore::readText(const std::string& path) const {
    auto text = files::readFile(access_.resolve(path, Mode::read), kMaxResultBytes);
    if (!fs::isValidUtf8(text)) {
        throw FileFailure("E_INVALID", path + " is not UTF-8 text; read it as base64");
    }
    return text;
}

// The cap divides before multiplying, so the encoded text fits: a result limit of 10 would allow
// 10 / 4 * 3 = 6 bytes, which make 8 characters.
std::string FileSystemCore::readBase64(const std::string& path) const {
    return base64::encode(files::readFile(access_.resolve(path, Mode::read), kMaxBase64ReadBytes));
}

void FileSystemCore::writeText(const std::string& path, const std::string& text) const {
    files::writeFileAtomically(writableTarget(path), text);
}

void FileSystemCore::writeBase64(const std::string& path, const std::string& base64) const {
    // Decoded before the target is resolved, so bad input touches no file.
    const auto bytes = base64::decodeToString(base64);
    if (!bytes) {
        throw FileFailure("E_INVALID", "the contents for " + path + " are not base64");
    }
    files::writeFileAtomically(writableTarget(path), *bytes);
}

Value FileSystemCore::getInfo(const std::string& path) const {
    // A missing last name still resolves, so it is reported as exists false, while a path outside
    // the roots throws.
    const auto resolved = access_.resolve(path, Mode::read);
    const auto info = files::itemInfo(resolved);
    Value record = {{"exists", info.exists},
                    {"isDirectory", info.isDirectory},
                    {"uri", fileUrlFromPath(resolved)}};
    if (info.exists) {
        record["size"] = info.size;
        record["modificationTime"] = info.modificationTime;
    }
    return record;
}

std::vector<std::string> FileSystemCore::list(const std::string& path) const {
    return files::listFolder(access_.resolve(path, Mode::read));
}

void FileSystemCore::makeDirectory(const std::string& path, bool intermediates) const {
    files::makeFolder(access_.resolve(path, Mode::write), intermediates);
}

void FileSystemCore::move(const std::string& from, const std::string& to) const {
    // Moving takes the source out of its folder, so it needs write access there too.
    files::movePath(removable(from), access_.resolve(to, Mode::write));
}

void FileSystemCore::copy(const std::string& from, const std::string& to) const {
    // Reading suffices for the source, so read-only folders can be copied from. A link named as
    // source is followed here; links inside a copied folder stay links.
    files::copyPath(access_.resolve(from, Mode::read), access_.resolve(to, Mode::write));
}

bool FileSystemCore::remove(const std::string& path) const {
    return files::deletePath(removable(path));
}

std::string FileSystemCore::writableTarget(const std::string& path) const {
    const auto resolved = access_.resolve(path, Mode::write);
    // Without this, a root folder that is missing would get a file made in its place.
    if (access_.isWritableRoot(resolved)) {
        throw FileFailure("E_INVALID", path + " is a folder");
    }
    return resolved;
}

std::string FileSystemCore::removable(const std::string& path) const {
    // The last name stays unresolved, so removing a link leaves what it leads to alone.
    const auto resolved = access_.resolveEntry(path, Mode::write);
    if (access_.isWritableRoot(resolved)) {
        throw FileFailure("E_NOT_ALLOWED", path + " is one of the app's own folders");
    }
    return resolved;
}

} // namespace vivo
