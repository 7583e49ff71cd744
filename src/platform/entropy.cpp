/*
 * Fills buffers from the kernel with getrandom, calling again after a short read or EINTR, and
 * gives the low byte of the raw monotonic clock's nanosecond field.
 */
#include "platform/entropy.h"

#include <sys/random.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace vl {

void KernelRandomBytes(void* buffer, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::uint8_t HighResClockLowByte() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<std::uint8_t>(ts.tv_nsec & 0xFF);
}

}  // namespace vl
