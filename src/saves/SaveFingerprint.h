#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace vivo {

// What is known of one save file: {"path", "size", "modifiedAtMs"}. Kept as a
// loose record because the event built from it must cope with entries that
// are missing or of the wrong kind.
using SaveFingerprint = nlohmann::json;
// Save files by their name as the folder lists it (not the full path).
using SaveFingerprintTable = std::map<std::string, SaveFingerprint>;

// The fingerprint of the file `name` in `folder`; size and time 0 when the
// file's attributes cannot be read.
SaveFingerprint saveFingerprintOf(const std::string& folder, const std::string& name);

// Every save file in the folder with its fingerprint; a folder that cannot
// be listed (or "") gives an empty table.
SaveFingerprintTable saveFingerprintsIn(const std::string& folder);

// A fingerprint entry when it is a number, else 0.
nlohmann::json fingerprintNumber(const SaveFingerprint& fingerprint, const char* key);
// A fingerprint entry when it is a string, else "".
std::string fingerprintText(const SaveFingerprint& fingerprint, const char* key);

// Whether the size or the modification time differs; only these two count.
bool fingerprintChanged(const SaveFingerprint& before, const SaveFingerprint& now);

// Seconds since 1970 as whole milliseconds, halves rounded away from zero.
int64_t millisecondsFromSeconds(double seconds);

} // namespace vivo
