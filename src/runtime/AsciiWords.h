#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Tests on eight bytes of text at once, for scans that pass over long runs
// of ASCII. Each mask has the high bit set in exactly the bytes that pass;
// firstFlagged finds the first of them in memory order. They sit in the
// innermost loops, hence always inlined.
namespace vivo::words {

inline constexpr size_t kSize = sizeof(uint64_t);
inline constexpr uint64_t kOnes = 0x0101010101010101;
inline constexpr uint64_t kHighBits = kOnes * 0x80;

// The eight bytes at pos; pos + kSize must lie within the text.
[[gnu::always_inline]] inline uint64_t at(std::string_view text, size_t pos) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, kSize);
    return word;
}

[[gnu::always_inline]] inline uint64_t zeroBytes(uint64_t word) {
    return ~(((word & ~kHighBits) + ~kHighBits) | word) & kHighBits;
}

[[gnu::always_inline]] inline uint64_t nonAsciiBytes(uint64_t word) {
    return word & kHighBits;
}

// Bytes from `low` to `high` (both ASCII). With the high bit set first, the
// subtractions cannot borrow across bytes.
[[gnu::always_inline]] inline uint64_t asciiRangeBytes(uint64_t word, uint8_t low, uint8_t high) {
    const uint64_t raised = word | kHighBits;
    const uint64_t fromLow = (raised - kOnes * low) & kHighBits;
    const uint64_t belowHigh = ~(raised - kOnes * (high + 1)) & kHighBits;
    return fromLow & belowHigh & ~word;
}

// LF, VT, FF and CR.
[[gnu::always_inline]] inline uint64_t asciiBreakBytes(uint64_t word) {
    return asciiRangeBytes(word, '\n', '\r');
}

// Blank, tab, LF, VT, FF and CR.
[[gnu::always_inline]] inline uint64_t asciiSpaceBytes(uint64_t word) {
    return zeroBytes(word ^ (kOnes * ' ')) | asciiRangeBytes(word, '\t', '\r');
}

// The position of the first flagged byte; kSize when none is.
[[gnu::always_inline]] inline size_t firstFlagged(uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<size_t>(std::countl_zero(mask)) / 8;
    }
}

} // namespace vivo::words
