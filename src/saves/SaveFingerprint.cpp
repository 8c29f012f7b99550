#include "saves/SaveFingerprint.h"

#include "platform/fs/FolderListing.h"
#include "platform/fs/ItemAttributes.h"
#include "platform/fs/Paths.h"
#include "saves/SaveFileName.h"

#include <cmath>

namespace vivo {

SaveFingerprint saveFingerprintOf(const std::string& folder, const std::string& name) {
    const std::string path = fs::appendPathComponent(folder, name);
    const auto attributes = fs::itemAttributes(path);
    const uint64_t size = attributes ? attributes->size : 0;
    const int64_t modifiedAtMs =
        attributes ? millisecondsFromSeconds(attributes->modifiedSeconds) : 0;
    return {{"path", path}, {"size", size}, {"modifiedAtMs", modifiedAtMs}};
}

SaveFingerprintTable saveFingerprintsIn(const std::string& folder) {
    SaveFingerprintTable table;
    if (folder.empty()) {
        return table;
    }
    for (const auto& name : fs::folderEntryNames(folder)) {
        if (isSaveFileName(name)) {
            table.emplace(name, saveFingerprintOf(folder, name));
        }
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

bool fingerprintChanged(const SaveFingerprint& before, const SaveFingerprint& now) {
    return fingerprintNumber(before, "size") != fingerprintNumber(now, "size") ||
           fingerprintNumber(before, "modifiedAtMs") != fingerprintNumber(now, "modifiedAtMs");
}

int64_t millisecondsFromSeconds(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

} // namespace vivo
