/*
 * Turns a save file's path and attributes into a small JSON record, and compares such records with
 * fresh attributes to tell whether the file changed. Building and comparing share recordedSize and
 * recordedTime, so attributes that stay unreadable give the same zeros on both sides and are no
 * change. Entries are read through lookups that check the kind first.
 */
#include "saves/SaveFingerprint.h"

#include "platform/fs/FolderItems.h"
#include "platform/fs/Paths.h"
#include "saves/SaveFileName.h"

#include <cmath>

namespace vivo {

namespace {

uint64_t recordedSize(const std::optional<fs::ItemAttributes>& attributes) {
    return attributes ? attributes->size : 0;
}

int64_t recordedTime(const std::optional<fs::ItemAttributes>& attributes) {
    return attributes ? millisecondsFromSeconds(attributes->modifiedSeconds) : 0;
}

} // namespace

SaveFingerprint saveFingerprintOf(const std::string& path,
                                  const std::optional<fs::ItemAttributes>& attributes) {
    return {{"path", path},
            {"size", recordedSize(attributes)},
            {"modifiedAtMs", recordedTime(attributes)}};
}

bool fingerprintMatches(const SaveFingerprint& fingerprint,
                        const std::optional<fs::ItemAttributes>& attributes) {
    // JSON integers compare by value, so the signed 0 for a missing entry equals an unsigned size
    // of 0.
    return fingerprintNumber(fingerprint, "size") == recordedSize(attributes) &&
           fingerprintNumber(fingerprint, "modifiedAtMs") == recordedTime(attributes);
}

bool fingerprintPathIs(const SaveFingerprint& fingerprint, std::string_view folderPrefix,
                       std::string_view name) {
    if (!fingerprint.is_object()) {
        return false;
    }
    const auto entry = fingerprint.find("path");
    if (entry == fingerprint.end() || !entry->is_string()) {
        return false;
    }
    const std::string_view path = *entry->get_ptr<const std::string*>();
    // With the length equal to the sum, prefix and name can neither overlap nor leave a gap, so
    // this equals comparing with the joined path without building it.
    return path.size() == folderPrefix.size() + name.size() && path.starts_with(folderPrefix) &&
           path.ends_with(name);
}

SaveFingerprintTable saveFingerprintsIn(const std::string& folder) {
    SaveFingerprintTable table;
    if (folder.empty()) {
        return table;
    }
    for (auto& item : fs::folderItemsNamed(folder, isSaveFileName)) {
        // Built before the emplace, which moves item.name away.
        SaveFingerprint fingerprint =
            saveFingerprintOf(fs::appendPathComponent(folder, item.name), item.attributes);
        table.emplace(std::move(item.name), std::move(fingerprint));
    }
    return table;
}

nlohmann::json fingerprintNumber(const SaveFingerprint& fingerprint, const char* key) {
    if (fingerprint.is_object()) {
        const auto entry = fingerprint.find(key);
        if (entry != fingerprint.end() && entry->is_number()) {
            return *entry;
        }
    }
    return 0;
}

std::string fingerprintText(const SaveFingerprint& fingerprint, const char* key) {
    if (fingerprint.is_object()) {
        const auto entry = fingerprint.find(key);
        if (entry != fingerprint.end() && entry->is_string()) {
            return entry->get<std::string>();
        }
    }
    return std::string();
}

int64_t millisecondsFromSeconds(double seconds) {
    // 0.0625 seconds is 62.5 and becomes 63; -0.0625 becomes -63.
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

} // namespace vivo
