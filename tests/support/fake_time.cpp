/*
 * Keeps timers keyed by due time on a microsecond timeline; the wall clock is that timeline plus
 * an offset. Moving the clock with set runs no handler and leaves overdue timers to run_due or
 * advance_ms, which steps through due times in order.
 */
#include "support/fake_time.hpp"

#include <ctime>

namespace testing_support {
namespace {
constexpr std::int64_t kDay = 86400LL * 1000000LL;
constexpr std::int64_t kMarch2_2026 = 1772409600LL * 1000000LL;  // 2026-03-02 00:00 UTC
}  // namespace

FakeTime::FakeTime() : now_us_(kMarch2_2026) {}

void FakeTime::set(int hour, int minute, int second, int microsecond) {
  // Moves the timeline with the wall clock, so pending timers come due on the way.
  const std::int64_t wall = now_us_ + wall_offset_us_;
  // Stays on the current day, so setting 06:00 at 08:00 goes back two hours.
  const std::int64_t midnight = wall - (wall % kDay);
  now_us_ = midnight + ((hour * 60LL + minute) * 60LL + second) * 1000000LL + microsecond -
            wall_offset_us_;
}

schedule::LocalTime FakeTime::local_at(std::int64_t wall_us) {
  time_t secs = static_cast<time_t>(wall_us / 1000000);
  std::tm tm{};
  // UTC conversion keeps results independent of the machine's time zone.
  gmtime_r(&secs, &tm);
  return schedule::local_time_from(tm, static_cast<int>(wall_us % 1000000));
}

schedule::LocalTime FakeTime::now() const { return local_at(now_us_ + wall_offset_us_); }

std::vector<schedule::LocalTime> FakeTime::pending_due(int min_ms, int max_ms) const {
  std::vector<schedule::LocalTime> out;
  for (const auto& [due, e] : queue_) {
    // Matches the delay originally asked for, not the time remaining.
    if (e.delay >= min_ms && e.delay <= max_ms) out.push_back(local_at(due + wall_offset_us_));
  }
  return out;
}

tk::Timers::Id FakeTime::after(int ms, std::function<void()> fn) {
  Id id = ++next_id_;
  queue_.emplace(now_us_ + ms * 1000LL, Entry{id, ms, std::move(fn)});
  return id;
}

void FakeTime::cancel(Id id) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->second.id == id) {
      queue_.erase(it);
      return;
    }
  }
}

size_t FakeTime::pending_with_delay(int ms) const {
  size_t n = 0;
  for (const auto& [due, e] : queue_) n += e.delay == ms ? 1 : 0;
  return n;
}

void FakeTime::run_due() {
  while (!queue_.empty() && queue_.begin()->first <= now_us_) {
    // Taken out of the queue before the call, since the handler may itself add or cancel timers.
    auto fn = std::move(queue_.begin()->second.fn);
    queue_.erase(queue_.begin());
    fn();
  }
}

void FakeTime::advance_ms(std::int64_t ms) {
  const std::int64_t target = now_us_ + ms * 1000LL;
  while (!queue_.empty() && queue_.begin()->first <= target) {
    // An overdue timer must not pull time back. Timers armed by handlers run too if due by target:
    // one re-arming every 400 ms runs twice in 1000.
    now_us_ = std::max(now_us_, queue_.begin()->first);
    auto fn = std::move(queue_.begin()->second.fn);
    queue_.erase(queue_.begin());
    fn();
  }
  // A timer's handler may itself have advanced time (a box's nested event loop).
  now_us_ = std::max(now_us_, target);
}

}  // namespace testing_support
