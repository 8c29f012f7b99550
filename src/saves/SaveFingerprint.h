#pragma once

#include "platform/fs/ItemAttributes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// What is known of one save file: {"path", "size", "modifiedAtMs"}. Kept as a
// loose record because the event built from it must cope with entries that
// are missing or of the wrong kind.
using SaveFingerprint = nlohmann::json;
// Save files by their name as the folder lists it (not the full path).
using SaveFingerprintTable = std::map<std::string, SaveFingerprint>;

// The fingerprint of the file at `path`; size and time 0 when its attributes
// could not be read.
SaveFingerprint saveFingerprintOf(const std::string& path,
                                  const std::optional<fs::ItemAttributes>& attributes);

// Whether the size and time that saveFingerprintOf would record for these
// attributes equal the fingerprint's; only these two tell a change.
bool fingerprintMatches(const SaveFingerprint& fingerprint,
                        const std::optional<fs::ItemAttributes>& attributes);

// Whether the fingerprint's "path" is the file `name` in the folder whose
// path, joined with "", is `folderPrefix`.
bool fingerprintPathIs(const SaveFingerprint& fingerprint, std::string_view folderPrefix,
                       std::string_view name);

// Every save file in the folder with its fingerprint; a folder that cannot
// be listed (or "") gives an empty table.
SaveFingerprintTable saveFingerprintsIn(const std::string& folder);

// A fingerprint entry when it is a number, else 0.
nlohmann::json fingerprintNumber(const SaveFingerprint& fingerprint, const char* key);
// A fingerprint entry when it is a string, else "".
std::string fingerprintText(const SaveFingerprint& fingerprint, const char* key);

// Seconds since 1970 as whole milliseconds, halves rounded away from zero.
int64_t millisecondsFromSeconds(double seconds);

} // namespace vivo
