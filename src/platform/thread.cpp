/*
 * Keeps each thread's full name in a thread-local string and gives the kernel a copy cut to 15
 * bytes. SetThreadName sets both, and the two getters read them back.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace vl {

namespace {
thread_local std::string t_threadName;
}

std::string KernelNameOf(const std::string& name) {
  constexpr std::size_t kMax = 15;
  if (name.size() <= kMax) return name;
  std::size_t cut = kMax;
  // Step back over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

void SetThreadName(const std::string& name) {
  t_threadName = name;
  pthread_setname_np(pthread_self(), KernelNameOf(name).c_str());
}

const std::string& ThreadName() { return t_threadName; }

std::string KernelThreadName() {
  char buf[32] = {};
  // Returns "" when pthread_getname_np fails.
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

}  // namespace vl
