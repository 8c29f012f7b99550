#pragma once

#include "bridge/Value.h"

namespace vivo {

// The call's argument at `index`, or null when the script passed fewer.
inline const Value& argumentAt(const Value& arguments, size_t index) {
    static const Value none;
    return arguments.is_array() && index < arguments.size() ? arguments[index] : none;
}

} // namespace vivo
