#pragma once
// The audio threads are quiet threads (platform/quiet_thread.hpp): they take no signals.
#include "platform/quiet_thread.hpp"

namespace audio {

using platform::start_quiet_thread;

}  // namespace audio
