#pragma once

#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vivo {

// A script's option `key` in `options` as a whole count of milliseconds or
// bytes, at least 1 and at most `max`. None when the option is absent or
// null; when it is anything else but such a number, `error` says why.
std::optional<uint64_t> positiveCountOption(const Value& options, const std::string& key,
                                            uint64_t max, std::string& error);

} // namespace vivo
