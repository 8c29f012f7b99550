#pragma once

#include "saves/SaveFingerprint.h"

#include <cstdint>
#include <string>

namespace vivo {

// The record handed to the save event handler, always with exactly these
// seven keys: "type", "source", "slot", "path", "size", "modifiedAtMs", "ts".
// Entries the fingerprint lacks (or holds in the wrong kind) become "" or 0.
nlohmann::json makeSaveEventRecord(const std::string& slot, const SaveFingerprint& fingerprint,
                                   const std::string& source, int64_t timestampMs);

// The current time in milliseconds since 1970, rounded as file times are.
int64_t currentTimeMilliseconds();

} // namespace vivo
