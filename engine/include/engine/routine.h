#pragma once
// Routines: C++20 coroutines owned by a component and driven by the world.
//
//   engine::Routine Blink() { for (;;) { co_await engine::WaitSeconds(0.3f); Toggle(); } }
//   StartRoutine(Blink());
//
// A started routine runs at once up to its first co_await. After that the world resumes it once
// per frame, after every component's Update and before the systems' Update (tweens). A routine
// never resumes in the frame it suspended in. WaitSeconds counts scaled game time. Awaiting another
// Routine runs it as a child; the parent goes on when the child ends. A routine stops when it is
// stopped, when its owner component is destroyed, or when the owner's object is destroyed or
// becomes inactive in the hierarchy; a stopped routine's frames (and its children) are freed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/handle.h"

namespace engine {

enum class RoutineStatus { Running, Succeeded, Aborted };

namespace detail {
struct RoutineRecord;
}

class Routine {
 public:
  struct promise_type;
  using CoHandle = std::coroutine_handle<promise_type>;

  struct promise_type {
    detail::RoutineRecord* root = nullptr;
    std::coroutine_handle<> continuation;  // parent waiting on this child
    Routine get_return_object() { return Routine(CoHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(CoHandle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  CoHandle release() { return std::exchange(h_, {}); }

  // co_await child: runs the child now, resumes the parent when it ends.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(CoHandle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  explicit Routine(CoHandle h) : h_(h) {}
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  CoHandle h_;
};

// What StartRoutine returns; empty when nothing was started.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<const RoutineStatus> s, uint64_t id)
      : status_(std::move(s)), id_(id) {}
  explicit operator bool() const { return status_ != nullptr; }
  RoutineStatus status() const { return status_ ? *status_ : RoutineStatus::Aborted; }
  bool running() const { return status() == RoutineStatus::Running; }
  uint64_t id() const { return id_; }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) { return a.id_ == b.id_; }

 private:
  std::shared_ptr<const RoutineStatus> status_;
  uint64_t id_ = 0;
};

namespace detail {
enum class WaitKind { None, Frame, Seconds, RealSeconds, Until, While };
void SuspendOn(RoutineRecord* root, std::coroutine_handle<> leaf, WaitKind kind, double seconds,
               std::function<bool()> pred);

template <WaitKind K>
struct Awaiter {
  double seconds = 0.0;
  std::function<bool()> pred;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::CoHandle h) {
    SuspendOn(h.promise().root, h, K, seconds, std::move(pred));
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Scaled game time; at least one frame.
inline detail::Awaiter<detail::WaitKind::Seconds> WaitSeconds(float s) { return {s, {}}; }
// Unscaled time; at least one frame.
inline detail::Awaiter<detail::WaitKind::RealSeconds> WaitRealSeconds(float s) { return {s, {}}; }
inline detail::Awaiter<detail::WaitKind::Frame> NextFrame() { return {}; }
// The condition is first checked in the next frame.
inline detail::Awaiter<detail::WaitKind::Until> WaitUntil(std::function<bool()> c) { return {0, std::move(c)}; }
inline detail::Awaiter<detail::WaitKind::While> WaitWhile(std::function<bool()> c) { return {0, std::move(c)}; }

}  // namespace engine
