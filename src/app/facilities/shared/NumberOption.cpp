/*
 * Reads one numeric option from a script's object; an absent value and a bad one both give none
 * and differ only in error, so callers should pass error in empty.
 */
#include "app/facilities/shared/NumberOption.h"

#include <algorithm>
#include <cmath>

namespace vivo {

std::optional<uint64_t> positiveCountOption(const Value& options, const std::string& key,
                                            uint64_t max, std::string& error) {
    if (!options.is_object()) {
        return std::nullopt;
    }
    const auto found = options.find(key);
    if (found == options.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number() || !std::isfinite(found->get<double>()) || found->get<double>() < 1) {
        error = "the " + key + " must be a positive number";
        return std::nullopt;
    }
    // The fraction is cut off after the cap: with max 1000, 2.9 gives 2 and 5000 gives 1000.
    return static_cast<uint64_t>(std::min(found->get<double>(), static_cast<double>(max)));
}

} // namespace vivo
