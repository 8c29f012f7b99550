#pragma once

#include "platform/audio/AudioQueue.h"

namespace vivo {

// Output queues played by an SDL audio device: the default where no other
// factory is installed.
AudioQueue::Factory sdlAudioQueueFactory();

} // namespace vivo
