#pragma once
// Figures of the running process read from /proc: its threads with their
// names, resident memory, open descriptors and age. Used by the status
// refresh, the console's thread list and the control pipe's diagnostic
// report.
//
// Every function reads afresh and may be called from any thread; a figure
// that cannot be read comes back as 0 (or an empty list).

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

struct TThreadInfo {
  std::string id;    // the kernel's thread id
  std::string name;  // as set by SetThreadName; empty when it has none
};

std::vector<TThreadInfo> ProcessThreads();
// Resident set size in KB.
std::int64_t ResidentKb();
int OpenDescriptorCount();
// Seconds since the process started.
std::int64_t ProcessUpSeconds();

}  // namespace vl
