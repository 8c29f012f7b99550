#pragma once

#include <cstdint>

namespace vivo::js {

// How much one value may carry across the bridge: elements are the members
// of every array, record and typed array inside it; bytes are its text (as
// UTF-8, keys included) and the contents of its typed arrays and buffers.
struct ValueLimits {
    uint64_t elements;
    uint64_t bytes;
};

struct CrossingLimits {
    // One call's arguments. Files written from base64 text pass as strings,
    // so the byte cap leaves room for large ones.
    ValueLimits arguments{1'000'000, 64ull << 20};
    // One method's result: far below the engine's string limit (2^31 - 1
    // UTF-16 units), past which it aborts the process.
    ValueLimits results{1'000'000, 256ull << 20};
};

} // namespace vivo::js
