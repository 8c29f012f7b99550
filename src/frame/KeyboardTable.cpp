/*
 * Keeps codes 0 to 511 as atomic bits and other codes, negative ones included, in a map under a
 * mutex.
 */
#include "frame/KeyboardTable.h"

namespace vivo {

void KeyboardTable::set(int64_t key, bool pressed) {
    if (key >= 0 && key < kBitCodes) {
        // Key 100 is bit 36 of word 1.
        const uint64_t bit = uint64_t{1} << (key % kBitsPerWord);
        auto& word = bits_[static_cast<size_t>(key / kBitsPerWord)];
        if (pressed) {
            word.fetch_or(bit, std::memory_order_release);
        } else {
            word.fetch_and(~bit, std::memory_order_release);
        }
        return;
    }
    std::lock_guard guard(otherKeysLock_);
    otherKeys_[key] = pressed;
}

// A code never set has no entry and reads as released; the lookup adds none.
bool KeyboardTable::otherKeyPressed(int64_t key) const {
    std::lock_guard guard(otherKeysLock_);
    const auto entry = otherKeys_.find(key);
    return entry != otherKeys_.end() && entry->second;
}

} // namespace vivo
