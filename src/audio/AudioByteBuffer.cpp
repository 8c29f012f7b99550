/*
 * Implements a byte ring that grows on demand. Appends write behind the newest byte, and removals
 * only advance head_ and shrink size_. A run of bytes that crosses the end of storage is copied in
 * two parts.
 */
#include "audio/AudioByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace vivo {

void AudioByteBuffer::append(const uint8_t* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    // Must come before capacity and tail are computed, because growing replaces the storage and
    // resets head_.
    reserve(size_ + count);
    const size_t capacity = storage_.size();
    const size_t tail = (head_ + size_) % capacity;
    // With capacity 4096, head_ 4000 and size_ 50, tail is 4050: of 100 new bytes 46 fit before
    // the end and 54 go to the start.
    const size_t first = std::min(count, capacity - tail);
    std::memcpy(storage_.data() + tail, bytes, first);
    std::memcpy(storage_.data(), bytes + first, count - first);
    size_ += count;
}

void AudioByteBuffer::dropFront(size_t count) {
    // Past this check size_ is above zero, so storage is not empty and the modulo below cannot
    // divide by zero.
    if (count >= size_) {
        clear();
        return;
    }
    head_ = (head_ + count) % storage_.size();
    size_ -= count;
}

size_t AudioByteBuffer::takeFront(uint8_t* out, size_t max) {
    const size_t count = std::min(max, size_);
    if (count == 0) {
        return 0;
    }
    const size_t first = std::min(count, storage_.size() - head_);
    std::memcpy(out, storage_.data() + head_, first);
    std::memcpy(out + first, storage_.data(), count - first);
    dropFront(count);
    return count;
}

void AudioByteBuffer::clear() {
    head_ = 0;
    size_ = 0;
}

void AudioByteBuffer::reserve(size_t needed) {
    if (needed <= storage_.size()) {
        return;
    }
    // Grows rarely: the buffer is kept under a limit of a few tens of kilobytes.
    std::vector<uint8_t> grown(std::max({needed, storage_.size() * 2, size_t(4096)}));
    const size_t count = size_;
    if (count > 0) {
        const size_t first = std::min(count, storage_.size() - head_);
        std::memcpy(grown.data(), storage_.data() + head_, first);
        std::memcpy(grown.data() + first, storage_.data(), count - first);
    }
    storage_.swap(grown);
    // The copy above laid the bytes out in order from index 0.
    head_ = 0;
    size_ = count;
}

} // namespace vivo
