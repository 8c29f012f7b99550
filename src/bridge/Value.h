#pragma once

#include <nlohmann/json.hpp>

namespace vivo {

// A value crossing the script bridge: null, boolean, number, text, array or
// string-keyed record, as the script layer knows them.
using Value = nlohmann::json;

} // namespace vivo
