#pragma once
// What the load generators share: the client's masked text frame, the
// server's memory and CPU read from /proc, and the open-file limit.

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vl_load {

// VmRSS of the process in kB; -1 when unreadable.
inline long ReadRssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// utime + stime of the process in clock ticks; -1 when unreadable.
inline long long ReadCpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

inline std::string MaskedText(const std::string& payload) {
  std::string f;
  f += static_cast<char>(0x81);
  const std::size_t n = payload.size();
  if (n <= 125) {
    f += static_cast<char>(0x80 | n);
  } else {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  }
  const unsigned char mask[4] = {0x5A, 0x17, 0xC3, 0x2E};
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i & 3]);
  return f;
}

// Each connection is a socket here too; lift the soft limit as far as allowed.
inline void RaiseOpenFileLimit(int connections) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < static_cast<rlim_t>(connections) + 16)
    std::fprintf(stderr, "load: only %llu open files allowed; raise the hard limit (ulimit -Hn) for %d connections\n",
                 static_cast<unsigned long long>(files.rlim_cur), connections);
}


}  // namespace vl_load
