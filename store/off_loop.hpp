#pragma once
// Work that may wait on the disk (reading a file that a share holds), done on a thread
// of its own and answered on the loop's thread, bounded in time: whoever asked hears
// within within_ms, the work's result or that it did not answer. At most one such
// thread runs per OffLoop: a request made while one is still at work (even a stalled
// one) waits for its answer rather than start another, so a share that never answers
// holds one thread, not one per request.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "platform/quiet_thread.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/timers.hpp"

namespace store {

template <typename Result>
class OffLoop {
 public:
  using Work = std::function<Result()>;
  using Done = std::function<void(const Result&)>;
  // The result told when the work failed (its exception's text) or did not answer
  // (the text "not answering"): failure(why, timed_out).
  using Failure = std::function<Result(const std::string& why, bool timed_out)>;

  // loop and timers must outlive this.
  OffLoop(tk::LoopPost& loop, tk::Timers& timers, int within_ms, Failure failure)
      : timers_(timers), within_ms_(within_ms), failure_(std::move(failure)),
        core_(std::make_shared<Core>()) {
    core_->loop = &loop;
    core_->owner = this;
  }
  // A thread still at work goes on alone; its answer goes nowhere.
  ~OffLoop() {
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      core_->loop = nullptr;
      core_->owner = nullptr;
    }
    for (const auto& [id, waiter] : waiters_) timers_.cancel(waiter.bound);
  }
  OffLoop(const OffLoop&) = delete;
  OffLoop& operator=(const OffLoop&) = delete;

  // Runs work on a thread unless one is at work already, whose answer then serves this
  // request too. done runs once, later, on the loop's thread.
  void request(Work work, Done done) {
    const std::uint64_t id = ++next_id_;
    Waiter waiter;
    waiter.done = std::move(done);
    waiter.bound = timers_.after(within_ms_, [this, id] { timed_out(id); });
    waiters_.emplace(id, std::move(waiter));
    if (at_work_) return;
    at_work_ = true;
    std::shared_ptr<Core> core = core_;
    Failure failure = failure_;
    try {
      platform::start_quiet_thread([core, work = std::move(work), failure] {
        std::shared_ptr<Result> result;
        try {
          result = std::make_shared<Result>(work());
        } catch (const std::exception& e) {
          result = std::make_shared<Result>(failure(e.what(), false));
        }
        core->post([result](OffLoop& owner) { owner.finished(*result); }, core);
      }).detach();
    } catch (const std::system_error& e) {
      std::shared_ptr<Result> result =
          std::make_shared<Result>(failure_(std::string("Cannot start a thread: ") + e.what(), false));
      core->post([result](OffLoop& owner) { owner.finished(*result); }, core);
    }
  }
  // A thread is at work (stalled or not).
  bool at_work() const { return at_work_; }

 private:
  struct Waiter {
    Done done;
    tk::Timers::Id bound = 0;
  };
  struct Core {
    std::mutex mutex;
    tk::LoopPost* loop = nullptr;
    OffLoop* owner = nullptr;  // touched on the loop's thread only
    void post(std::function<void(OffLoop&)> fn, const std::shared_ptr<Core>& self) {
      std::lock_guard<std::mutex> lock(mutex);
      if (loop == nullptr) return;
      std::weak_ptr<Core> weak = self;
      loop->post([weak, fn = std::move(fn)] {
        const std::shared_ptr<Core> core = weak.lock();
        if (core && core->owner != nullptr) fn(*core->owner);
      });
    }
  };

  void finished(const Result& result) {
    at_work_ = false;
    std::map<std::uint64_t, Waiter> waiters;
    waiters.swap(waiters_);
    std::exception_ptr first;
    for (auto& [id, waiter] : waiters) {
      timers_.cancel(waiter.bound);
      try {
        if (waiter.done) waiter.done(result);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }

  void timed_out(std::uint64_t id) {
    auto it = waiters_.find(id);
    if (it == waiters_.end()) return;
    Done done = std::move(it->second.done);
    waiters_.erase(it);
    if (done) done(failure_("not answering", true));
  }

  tk::Timers& timers_;
  int within_ms_;
  Failure failure_;
  std::shared_ptr<Core> core_;
  bool at_work_ = false;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Waiter> waiters_;
};

}  // namespace store
