/*
 * Turns the calling thread's return addresses, taken with backtrace, into readable frame texts
 * joined by a separator. Collect gathers up to 64 frames and drops its own two. FrameText names
 * each frame through dladdr, and Demangle turns C++ symbol names back into source form.
 */
#include "platform/stacktrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vl {

namespace {

// __cxa_demangle allocates its result with malloc, hence the free deleter. A name it cannot
// demangle, such as a C symbol (nonzero status), is returned as given.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                  &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string FrameText(void* addr) {
  Dl_info info{};
  char buf[64];
  // With a symbol, a frame reads as its demangled name plus the byte offset into it. Otherwise it
  // shows the raw address and, when the shared object is known, that file and the offset from its
  // load base.
  if (dladdr(addr, &info) && info.dli_sname) {
    const auto offset = static_cast<const char*>(addr) - static_cast<const char*>(info.dli_saddr);
    std::snprintf(buf, sizeof buf, " + 0x%tx", offset);
    return Demangle(info.dli_sname) + buf;
  }
  std::snprintf(buf, sizeof buf, "%p", addr);
  std::string text = buf;
  if (info.dli_fname) {
    std::snprintf(buf, sizeof buf, " (+0x%tx)",
                  static_cast<const char*>(addr) - static_cast<const char*>(info.dli_fbase));
    text += std::string(" in ") + info.dli_fname + buf;
  }
  return text;
}

std::string Collect(int skipFrames, const char* separator) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  std::string out;
  // Frame 0 is Collect itself, frame 1 the public wrapper.
  for (int i = 2 + skipFrames; i < n; ++i) {
    // Skipping as many frames as backtrace returned, or more, leaves the result empty.
    if (!out.empty()) out += separator;
    out += FrameText(frames[i]);
  }
  return out;
}

}  // namespace

std::string StackTrace(int skipFrames) { return Collect(skipFrames, "\n"); }

std::string StackTraceLine(int skipFrames) { return Collect(skipFrames, " - "); }

}  // namespace vl
