#pragma once
// The clock's synchronisation as systemd-timedated says it, over the system bus:
// the NTP (synchronisation on) and NTPSynchronized (clock set by a time server)
// properties of org.freedesktop.timedate1.
#include <memory>
#include <vector>

#include "system/clock_sync.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/loop_reply.hpp"

namespace sys {

class TimedatedClockSync final : public ClockSyncCheck {
 public:
  // timedated may be started on demand by the bus, so it is given longer than
  // logind; nothing waits for it meanwhile.
  static constexpr int kTimeoutMs = 5000;

  // Asks on a thread of its own; the answer comes back through loop, which must outlive this.
  explicit TimedatedClockSync(tk::LoopPost& loop);
  // An answer that comes after this is gone is dropped.
  ~TimedatedClockSync() override;
  TimedatedClockSync(const TimedatedClockSync&) = delete;
  TimedatedClockSync& operator=(const TimedatedClockSync&) = delete;

  void check(Done done) override;

  // The question itself, on the calling thread; waits kTimeoutMs at most.
  static ClockSync ask_timedated();

 private:
  void on_answer(ClockSync answer);

  tk::LoopReplies replies_;  // what the asking thread answers through
  std::vector<Done> waiting_;  // one question on its way answers them all
};

}  // namespace sys
