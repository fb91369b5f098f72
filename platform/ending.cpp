/*
 * Holds one process-wide flag that stays set once raised.
 */
#include "platform/ending.hpp"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_ending{false};
// A lock could deadlock a handler that interrupted its holder.
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void note_ending_signal() { g_ending.store(true); }
bool ending_signal_noted() { return g_ending.load(); }

}  // namespace platform
