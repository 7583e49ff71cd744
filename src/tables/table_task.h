#pragma once
// The coroutine type a table's program is written in, so that its loop
// reads in the order things happen while the table still gives its worker
// back at every wait point. A TTableTask is a sub-routine: awaiting one runs
// it and resumes the caller with its result when it ends (its exception
// passes to the caller). A wait inside any of them suspends the whole chain;
// the table keeps the innermost handle and resumes it on its strand.
// Started lazily: nothing runs until the task is awaited or resumed.

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vl {

template <class T = void>
class TTableTask;

namespace table_detail {

struct TTaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct TFinal {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto c = h.promise().continuation;
      return c ? c : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  TFinal final_suspend() noexcept { return {}; }
  void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct TTaskPromise : TTaskPromiseBase {
  std::optional<T> value;
  TTableTask<T> get_return_object();
  void return_value(T v) { value = std::move(v); }
};

template <>
struct TTaskPromise<void> : TTaskPromiseBase {
  TTableTask<void> get_return_object();
  void return_void() {}
};

}  // namespace table_detail

template <class T>
class [[nodiscard]] TTableTask {
 public:
  using promise_type = table_detail::TTaskPromise<T>;

  TTableTask() = default;
  explicit TTableTask(std::coroutine_handle<promise_type> h) : h_(h) {}
  TTableTask(TTableTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  TTableTask& operator=(TTableTask&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~TTableTask() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    h_.promise().continuation = caller;
    return h_;
  }
  T await_resume() {
    if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    if constexpr (!std::is_void_v<T>) return std::move(*h_.promise().value);
  }

  // For the owner of the outermost task, which resumes it itself.
  std::coroutine_handle<> Handle() const { return h_; }
  bool Finished() const { return !h_ || h_.done(); }
  // The exception the finished task ended with (null when none).
  std::exception_ptr Error() const { return h_ ? h_.promise().error : nullptr; }

 private:
  std::coroutine_handle<promise_type> h_;
};

namespace table_detail {
template <class T>
TTableTask<T> TTaskPromise<T>::get_return_object() {
  return TTableTask<T>(std::coroutine_handle<TTaskPromise<T>>::from_promise(*this));
}
inline TTableTask<void> TTaskPromise<void>::get_return_object() {
  return TTableTask<void>(std::coroutine_handle<TTaskPromise<void>>::from_promise(*this));
}
}  // namespace table_detail

}  // namespace vl
