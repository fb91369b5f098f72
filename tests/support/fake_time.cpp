#include "support/fake_time.hpp"

#include <ctime>

namespace testing_support {
namespace {
constexpr std::int64_t kDay = 86400LL * 1000000LL;
constexpr std::int64_t kMarch2_2026 = 1772409600LL * 1000000LL;  // 2026-03-02 00:00 UTC
}  // namespace

FakeTime::FakeTime() : now_us_(kMarch2_2026) {}

void FakeTime::set(int hour, int minute, int second, int microsecond) {
  std::int64_t midnight = now_us_ - (now_us_ % kDay);
  now_us_ = midnight + ((hour * 60LL + minute) * 60LL + second) * 1000000LL + microsecond;
}

schedule::LocalTime FakeTime::now() const {
  time_t secs = static_cast<time_t>(now_us_ / 1000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return schedule::local_time_from(tm, static_cast<int>(now_us_ % 1000000));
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
    auto fn = std::move(queue_.begin()->second.fn);
    queue_.erase(queue_.begin());
    fn();
  }
}

void FakeTime::advance_ms(std::int64_t ms) {
  const std::int64_t target = now_us_ + ms * 1000LL;
  while (!queue_.empty() && queue_.begin()->first <= target) {
    now_us_ = std::max(now_us_, queue_.begin()->first);
    auto fn = std::move(queue_.begin()->second.fn);
    queue_.erase(queue_.begin());
    fn();
  }
  now_us_ = target;
}

}  // namespace testing_support
