#pragma once
// The coroutine type the hand routine is written in, so the rules read in
// the order they happen while the engine still stops at every wait point.
// A TStep is a sub-routine of the hand: awaiting one runs it and resumes the
// caller when it ends (its exception passes to the caller). A wait inside
// any step suspends the whole chain; the engine keeps the innermost handle
// and resumes it when the wait is over. Internal to the engine.

#include <coroutine>
#include <exception>
#include <utility>

namespace vl::engine_detail {

class TStep {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    TStep get_return_object() { return TStep(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct TFinal {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto c = h.promise().continuation;
        return c ? c : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    TFinal final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  TStep() = default;
  explicit TStep(std::coroutine_handle<promise_type> h) : h_(h) {}
  TStep(TStep&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  TStep& operator=(TStep&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~TStep() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    h_.promise().continuation = caller;
    return h_;
  }
  void await_resume() {
    if (h_.promise().error) std::rethrow_exception(h_.promise().error);
  }

  std::coroutine_handle<promise_type> Handle() const { return h_; }
  bool Finished() const { return !h_ || h_.done(); }

 private:
  std::coroutine_handle<promise_type> h_;
};

}  // namespace vl::engine_detail
