// The service lifts its soft open-file limit to the hard one at start, so a
// busy site is not capped by the usual 1024 sockets it inherits.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "integration/server_process.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

// The pid of the process whose command line names the registry file.
int PidWithArgument(const std::string& arg) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadFile(entry.path().string() + "/cmdline");
    if (cmdline.find(std::string(1, '\0') + arg + '\0') != std::string::npos) return std::stoi(name);
  }
  return -1;
}

// Soft and hard "Max open files" of a process.
std::pair<std::string, std::string> OpenFileLimits(int pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(14));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

TEST(OpenFiles, ServiceRaisesAnInheritedSoftLimit) {
  rlimit mine{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
  if (mine.rlim_max != RLIM_INFINITY && mine.rlim_max <= 256) GTEST_SKIP() << "hard limit too low to tell";

  ServerProcess server;
  // The child inherits the lowered soft limit; the test process gets its own back at once.
  rlimit low = mine;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool started = server.Start();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &mine), 0);
  ASSERT_TRUE(started) << server.Stderr();

  const int pid = PidWithArgument(server.RegistryPath());
  ASSERT_GT(pid, 0);
  const auto [soft, hard] = OpenFileLimits(pid);
  ASSERT_FALSE(soft.empty());
  EXPECT_NE(soft, "256");
  if (hard != "unlimited") {
    EXPECT_EQ(soft, hard);
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
