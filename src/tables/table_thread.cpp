/*
 * Wraps a raw pthread so its owner can set the stack size. Entry runs the stored function on the
 * new thread, and the destructor joins, so destroying a started thread waits for it to end.
 */
#include "tables/table_thread.h"

#include <limits.h>

#include <algorithm>

namespace vl {

TTableThread::~TTableThread() { Join(); }

void* TTableThread::Entry(void* self) {
  static_cast<TTableThread*>(self)->fn_();
  return nullptr;
}

bool TTableThread::Start(std::function<void()> fn, std::size_t stackBytes) {
  Join();
  fn_ = std::move(fn);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));
  started_ = pthread_create(&id_, &attr, &Entry, this) == 0;
  pthread_attr_destroy(&attr);
  return started_;
}

void TTableThread::Join() {
  if (!started_) return;
  pthread_join(id_, nullptr);
  started_ = false;
}

}  // namespace vl
