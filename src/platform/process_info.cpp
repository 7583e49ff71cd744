/*
 * Reads figures of the current process from /proc text files afresh on each call; a file that
 * cannot be read yields 0, an empty name or an empty list.
 */
#include "platform/process_info.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vl {

namespace {

// The names of a /proc folder's entries, "." and ".." left out.
std::vector<std::string> Entries(const char* folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder)) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

}  // namespace

std::vector<TThreadInfo> ProcessThreads() {
  std::vector<TThreadInfo> threads;
  for (std::string& id : Entries("/proc/self/task")) {
    std::ifstream in("/proc/self/task/" + id + "/comm");
    std::string name;
    std::getline(in, name);
    threads.push_back({std::move(id), std::move(name)});
  }
  return threads;
}

std::int64_t ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // atoll skips the spaces after "VmRSS:" and stops at " kB".
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return 0;
}

int OpenDescriptorCount() {
  // The listing's own descriptor is among the entries.
  const std::size_t n = Entries("/proc/self/fd").size();
  return n > 0 ? static_cast<int>(n) - 1 : 0;
}

std::int64_t ProcessUpSeconds() {
  // Field 22 of /proc/self/stat is the start in clock ticks after boot.
  std::ifstream stat("/proc/self/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The last ')' ends the command name, which may itself hold spaces or parentheses; close + 2
  // skips ") " to reach field 3.
  const std::size_t close = text.rfind(')');
  std::ifstream uptime("/proc/uptime");
  double sinceBoot = 0;
  if (close == std::string::npos || !(uptime >> sinceBoot)) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      const long ticks = sysconf(_SC_CLK_TCK);
      // Field 22 is in clock ticks, so dividing by _SC_CLK_TCK gives seconds after boot,
      // comparable with /proc/uptime.
      const double started = ticks > 0 ? std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks) : 0;
      // A start later than the uptime gives 0, and the fraction of a second is dropped.
      return sinceBoot > started ? static_cast<std::int64_t>(sinceBoot - started) : 0;
    }
  }
  return 0;
}

}  // namespace vl
