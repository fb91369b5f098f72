#pragma once
// One box of a kind at a time: a key is held from when its box is queued until that
// box has been shown and answered, or dropped unshown.
#include <memory>
#include <set>
#include <string>

namespace ui {

class BoxKeys {
 public:
  // The key is free again once the last copy of its hold has gone (with its box).
  class Hold {
   public:
    Hold(std::weak_ptr<std::set<std::string>> keys, std::string key)
        : keys_(std::move(keys)), key_(std::move(key)) {}
    ~Hold() {
      if (auto keys = keys_.lock()) keys->erase(key_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::weak_ptr<std::set<std::string>> keys_;
    std::string key_;
  };

  // A hold on the key, for its box to keep; null while a box of that key waits or is open.
  std::shared_ptr<const Hold> take(const std::string& key) {
    if (!held_->insert(key).second) return nullptr;
    return std::make_shared<const Hold>(held_, key);
  }

 private:
  std::shared_ptr<std::set<std::string>> held_ = std::make_shared<std::set<std::string>>();
};

}  // namespace ui
