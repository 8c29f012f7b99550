/*
 * Decides from an archive's directory alone whether it may be extracted, without inflating data or
 * touching the disk. checkedEntries() takes each entry through the name, link and size checks and
 * builds its normalised name, then makes a second pass for clashes between entries. The first
 * failure throws and ends the whole check. The failure helpers and the ratio test are shared with
 * the extraction, which applies them again to the real data.
 */
#include "app/facilities/zip/ZipEntries.h"

#include "app/facilities/files/FileAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace vivo::zip {

[[noreturn]] void unsafe(const std::string& name, const std::string& why) {
    throw FileFailure("E_ZIP_UNSAFE", "the archive entry \"" + name + "\" is unsafe: " + why +
                                          "; nothing was extracted");
}

[[noreturn]] void tooLarge(const std::string& name, const std::string& why) {
    throw FileFailure("E_TOO_LARGE", "the archive entry \"" + name + "\" is too large: " + why +
                                         "; nothing was extracted");
}

std::string limitText(uint64_t limit, const char* unit) {
    return "the limit of " + std::to_string(limit) + " " + unit;
}

// Divides instead of multiplying, and counts a remainder as over. With compressed 10 and ratio
// 100, size 1000 gives 100 with no remainder and passes, while 1001 leaves 1 and exceeds. Any
// output from zero compressed bytes exceeds; zero from zero does not.
bool exceedsRatio(uint64_t size, uint64_t compressed, uint64_t ratio) {
    if (compressed == 0) {
        return size > 0;
    }
    const uint64_t whole = size / compressed;
    return whole > ratio || (whole == ratio && size % compressed != 0);
}

namespace {

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type
    // bits 0xA000 mean a symbolic link. For other systems those bits have no such meaning.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// One pass over the name: its length and depth against the limits first, so
// nothing costs more than the name's length, then ".." resolved.
std::vector<std::string> checkedParts(const std::string& name, const ExtractionLimits& limits) {
    if (name.size() > limits.maxNameBytes) {
        // Only the first 64 bytes are quoted, so an overlong name cannot swell the message.
        tooLarge(name.substr(0, 64) + "...", "a name of " + std::to_string(name.size()) +
                                                 " bytes exceeds " +
                                                 limitText(limits.maxNameBytes, "bytes"));
    }
    std::vector<std::string> parts;
    size_t depth = 0;
    for (size_t start = 0; start <= name.size();) {
        // Without a further slash the part runs to the end of the name, and start then passes the
        // size and ends the loop. "a/b" gives "a" and "b"; "a/" gives "a" and an empty part.
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, slash - start);
        start = slash + 1;
        if (part.empty()) {
            continue;
        }
        // Counts "." and ".." too, so a name cannot hide its length in parts that cancel out.
        if (++depth > limits.maxNameDepth) {
            tooLarge(name, "its name is deeper than " + limitText(limits.maxNameDepth, "levels"));
        }
        if (part == "..") {
            // Refused at the moment it climbs out, even if later parts would lead back: "a/../b"
            // becomes "b", but "a/../../b" fails at the second "..".
            if (parts.empty()) {
                unsafe(name, "it lands outside the target folder");
            }
            parts.pop_back();
        } else if (part != ".") {
            parts.emplace_back(part);
        }
    }
    // Names such as "." or "a/.." resolve to the target folder itself.
    if (parts.empty()) {
        unsafe(name, "it lands outside the target folder");
    }
    return parts;
}

// The declared sizes against the limits, adding to `declaredTotal`.
void checkDeclaredSize(zip_t* archive, const Entry& entry, const ExtractionLimits& limits,
                       uint64_t& declaredTotal, zip_uint64_t& declaredBytes) {
    zip_stat_t status;
    zip_stat_init(&status);
    // Both sizes must be marked valid, as the checks below would otherwise use unset values.
    if (zip_stat_index(archive, entry.index, 0, &status) != 0 ||
        (status.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
            (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
        throw FileFailure("E_INVALID", "the archive entry \"" + entry.relativeName +
                                           "\" has no sizes: " + zip_strerror(archive));
    }
    const auto& name = entry.relativeName;
    if (status.size > limits.maxEntryBytes) {
        tooLarge(name, "it declares " + std::to_string(status.size) + " bytes, over " +
                           limitText(limits.maxEntryBytes, "bytes per entry"));
    }
    // Small entries skip the ratio test, since a few repetitive bytes can compress very well
    // without costing much.
    if (status.size > limits.ratioFreeBytes &&
        exceedsRatio(status.size, status.comp_size, limits.maxRatio)) {
        tooLarge(name, std::to_string(status.comp_size) + " compressed bytes declare " +
                           std::to_string(status.size) + ", over " +
                           limitText(limits.maxRatio, "to 1 compression ratio"));
    }
    declaredTotal += status.size; // each below maxEntryBytes, so no overflow
    if (declaredTotal > limits.maxTotalBytes) {
        tooLarge(name, "it brings the archive to " + std::to_string(declaredTotal) +
                           " bytes, over " + limitText(limits.maxTotalBytes, "bytes in all"));
    }
    // The extraction stops an entry whose data grows past this size.
    declaredBytes = status.size;
}

} // namespace

std::vector<Entry> checkedEntries(zip_t* archive, const ExtractionLimits& limits) {
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    if (count > limits.maxEntries) {
        throw FileFailure("E_TOO_LARGE",
                          "the archive has " + std::to_string(count) + " entries, over " +
                              limitText(limits.maxEntries, "entries") + "; nothing was extracted");
    }
    std::vector<Entry> entries;
    std::set<std::string> landings; // relative names, folders with a trailing "/"
    uint64_t declaredTotal = 0;
    for (zip_uint64_t index = 0; index < count; ++index) {
        // Takes the stored bytes without character conversion, so the checks and the name written
        // to disk see the same bytes.
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const std::string name = rawName != nullptr ? rawName : "";
        if (name.empty() || name.front() == '/') {
            unsafe(name, "an absolute or empty name");
        }
        if (name.find('\\') != std::string::npos) {
            unsafe(name, "a backslash in its name");
        }
        if (isLinkEntry(archive, index)) {
            unsafe(name, "a symbolic link");
        }
        Entry entry;
        entry.index = index;
        entry.parts = checkedParts(name, limits);
        // Read from the raw name, because the parts have lost the trailing slash.
        entry.isFolder = name.back() == '/';
        for (const auto& part : entry.parts) {
            entry.relativeName += (entry.relativeName.empty() ? "" : "/") + part;
        }
        if (entry.isFolder) {
            entry.relativeName += "/";
        } else {
            checkDeclaredSize(archive, entry, limits, declaredTotal, entry.declaredBytes);
        }
        // A repeated name is no error: the set holds it once, while entries keeps both.
        landings.insert(entry.relativeName);
        entries.push_back(std::move(entry));
    }
    // A file is used as a folder when a landing starts with its name and "/".
    for (const auto& entry : entries) {
        if (entry.isFolder) {
            continue;
        }
        const std::string asFolder = entry.relativeName + "/";
        // Names starting with asFolder sort together from asFolder on, so the first one at or
        // after it settles the matter. For a file "a", "a/b" is found and refused; "a-b" sorts
        // before "a/", and "ab" is found but does not match.
        const auto next = landings.lower_bound(asFolder);
        if (next != landings.end() && next->compare(0, asFolder.size(), asFolder) == 0) {
            unsafe(entry.relativeName, "another entry uses it as a folder");
        }
    }
    return entries;
}

} // namespace vivo::zip
