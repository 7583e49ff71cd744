#pragma once
// What the load generators (and the bot players of tools/) share: the
// client's masked text frame, the server's frames taken apart, percentiles,
// the server's memory and CPU read from /proc, and the open-file limit.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// One whole server frame (unmasked) at the front of `pending`: its opcode
// and payload, and the bytes it took. False while the frame is incomplete.
struct TServerFrame {
  int opcode = 0;
  std::string payload;
  std::size_t size = 0;
};
inline bool TakeServerFrame(std::string& pending, TServerFrame& frame) {
  if (pending.size() < 2) return false;
  const auto b = reinterpret_cast<const unsigned char*>(pending.data());
  std::size_t len = b[1] & 0x7F, at = 2;
  if (len == 126) {
    if (pending.size() < 4) return false;
    len = static_cast<std::size_t>(b[2]) << 8 | b[3];
    at = 4;
  } else if (len == 127) {
    if (pending.size() < 10) return false;
    len = 0;
    for (int i = 2; i < 10; ++i) len = len << 8 | b[i];
    at = 10;
  }
  if (pending.size() < at + len) return false;
  frame.opcode = b[0] & 0x0F;
  frame.payload = pending.substr(at, len);
  frame.size = at + len;
  pending.erase(0, at + len);
  return true;
}

// The value below which the share p (0 to 1) of the samples lies; 0 when none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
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
