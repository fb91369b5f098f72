#pragma once
// The one way a thread's answer reaches the object that asked for it. The owner
// keeps a LoopReplies; each thread it starts takes a Sender. What a thread sends
// runs later on the event loop's thread, in the order sent, and only while the
// owner lives: once the owner is gone (or has closed its replies), what is on its
// way, and anything sent after, is dropped, on whichever thread holds it then.
// No Tcl here, and nothing to link: code that runs threads need not know the toolkit.
#include <functional>
#include <memory>
#include <mutex>

#include "toolkit/loop_post.hpp"

namespace tk {

class LoopReplies {
 public:
  // Shared with senders, which may outlive the owner.
  struct State {
    std::mutex mutex;
    LoopPost* loop;  // null once closed
  };

  // What a thread holds to answer with; copies freely, and is safe to keep or use
  // after the owner has gone.
  class Sender {
   public:
    // From any thread, never waits on the loop: fn runs later on the loop's thread
    // while the owner lives, and is dropped otherwise.
    void send(std::function<void()> fn) const {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->loop == nullptr) return;  // fn, and what it holds, is let go here and now
      // Held weakly: a reply waiting in the loop's queue keeps nothing of the owner alive.
      std::weak_ptr<State> weak = state_;
      state_->loop->post([weak, fn = std::move(fn)] {
        std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        {
          // Closing happens on this thread too; the lock pairs with the senders.
          std::lock_guard<std::mutex> lock(state->mutex);
          if (state->loop == nullptr) return;
        }
        fn();
      });
    }

   private:
    friend class LoopReplies;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // loop must outlive this.
  explicit LoopReplies(LoopPost& loop) : state_(std::make_shared<State>()) { state_->loop = &loop; }
  // Closes: nothing sent runs afterwards.
  ~LoopReplies() { close(); }
  LoopReplies(const LoopReplies&) = delete;
  LoopReplies& operator=(const LoopReplies&) = delete;

  Sender sender() const { return Sender(state_); }
  // On the loop's thread: nothing sent runs from now on. The owner calls it first
  // thing as it goes, before the members its replies touch are gone.
  void close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->loop = nullptr;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tk
