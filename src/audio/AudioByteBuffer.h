#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vivo {

// Sound bytes waiting to be played, oldest first. Appends go to the back and
// removals take from the front without moving the bytes that stay, so both
// cost one copy of the bytes that come or go.
class AudioByteBuffer {
  public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void append(const uint8_t* bytes, size_t count);
    // Removes the oldest `count` bytes; all of them when there are fewer.
    void dropFront(size_t count);
    // Moves up to `max` of the oldest bytes into `out`; answers how many.
    size_t takeFront(uint8_t* out, size_t max);
    void clear();

  private:
    void reserve(size_t needed);

    std::vector<uint8_t> storage_; // a ring: the bytes start at head_ and may wrap
    size_t head_ = 0;
    size_t size_ = 0;
};

} // namespace vivo
