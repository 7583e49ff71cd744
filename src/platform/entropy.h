#pragma once
// Unpredictable bytes for keying the random source.

#include <cstddef>
#include <cstdint>

namespace vl {

// Fills the buffer from the kernel's random source.
void KernelRandomBytes(void* buffer, std::size_t size);
// The low byte of the high-resolution raw monotonic clock.
std::uint8_t HighResClockLowByte();

}  // namespace vl
