#pragma once
// Subscription lists for service events: subscribe returns a token, unsubscribe by token.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace services {

// One subscription; a component that dies before the service must unsubscribe with it.
struct Subscription {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Subscription&) const = default;
};

template <class... Args>
class EventList {
 public:
  using Handler = std::function<void(const Args&...)>;

  Subscription Subscribe(Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->id = ++lastId_;
    entry->handler = std::move(handler);
    entries_.push_back(entry);
    return Subscription{entry->id};
  }

  // Returns false when the token is unknown or already removed.
  bool Unsubscribe(Subscription token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->id == token.id) {
        (*it)->active = false;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    for (auto& entry : entries_) entry->active = false;
    entries_.clear();
  }

  std::size_t size() const { return entries_.size(); }

  // Handlers may subscribe and unsubscribe while this runs: new ones wait for the next raise,
  // removed ones are skipped.
  void Raise(const Args&... args) const {
    const auto snapshot = entries_;
    for (const auto& entry : snapshot) {
      if (entry->active) entry->handler(args...);
    }
  }

 private:
  struct Entry {
    uint64_t id = 0;
    Handler handler;
    bool active = true;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  uint64_t lastId_ = 0;
};

}  // namespace services
