#pragma once
// Thread names. The full name is kept for logs and status; the kernel only
// takes 15 bytes, so the name it sees is cut (on a UTF-8 boundary).

#include <string>

namespace vl {

void SetThreadName(const std::string& name);
// The full name given to the calling thread ("" when it has none).
const std::string& ThreadName();
// The name the kernel holds for the calling thread.
std::string KernelThreadName();
// The kernel form of a name: at most 15 bytes, never a split character.
std::string KernelNameOf(const std::string& name);

}  // namespace vl
