#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vivo {

// The script layer's keyboard keys, written on the bridge's thread and read
// by the core's queries inside retro_run. The codes a core asks for are
// small, so those live in atomic bits a query reads without a lock; any other
// code the script layer reports goes to a locked table.
class KeyboardTable {
  public:
    void set(int64_t key, bool pressed);
    bool pressed(int64_t key) const {
        if (key >= 0 && key < kBitCodes) {
            const uint64_t word =
                bits_[static_cast<size_t>(key / kBitsPerWord)].load(std::memory_order_acquire);
            return (word >> (key % kBitsPerWord) & 1) != 0;
        }
        return otherKeyPressed(key);
    }

  private:
    bool otherKeyPressed(int64_t key) const;

    static constexpr int64_t kBitCodes = 512; // every retro_key code is below this
    static constexpr int64_t kBitsPerWord = 64;

    std::array<std::atomic<uint64_t>, kBitCodes / kBitsPerWord> bits_{};
    mutable std::mutex otherKeysLock_;
    std::unordered_map<int64_t, bool> otherKeys_;
};

} // namespace vivo
