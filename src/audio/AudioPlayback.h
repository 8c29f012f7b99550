#pragma once

#include "platform/audio/AudioQueue.h"

namespace vivo {

// The output queue's callback for each played buffer; `userData` is the
// runtime that created the queue.
void audioQueueOutputCallback(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer);

} // namespace vivo
