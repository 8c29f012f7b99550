/*
 * Builds the JSON record of one save event from a fingerprint, using lookups that tolerate bad
 * entries, and supplies the wall-clock time for it.
 */
#include "saves/SaveEventRecord.h"

#include <chrono>

namespace vivo {

nlohmann::json makeSaveEventRecord(const std::string& slot, const SaveFingerprint& fingerprint,
                                   const std::string& source, int64_t timestampMs) {
    return {
        {"type", "save_event_libretro"},
        {"source", source},
        {"slot", slot},
        {"path", fingerprintText(fingerprint, "path")},
        {"size", fingerprintNumber(fingerprint, "size")},
        {"modifiedAtMs", fingerprintNumber(fingerprint, "modifiedAtMs")},
        {"ts", timestampMs},
    };
}

int64_t currentTimeMilliseconds() {
    // A double near 1.7e9 seconds still resolves about a quarter of a microsecond, enough for
    // whole milliseconds.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return millisecondsFromSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

} // namespace vivo
