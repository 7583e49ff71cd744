// The operator commands of the binary that edit the registry file.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "core/helpers/hash.h"
#include "integration/server_process.h"
#include "service/registry_file.h"

namespace vl::testing {
namespace {

// Runs the binary with arguments and standard input; returns its exit code.
int RunBinary(const std::string& args, const std::string& input, std::string* output = nullptr) {
  const std::string cmd = std::string("'") + VELLORAN7_BINARY + "' " + args + " 2>&1";
  TempDir dir;
  const std::string inPath = dir.Path() + "/in.txt";
  {
    FILE* f = std::fopen(inPath.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  FILE* p = popen((cmd + " < '" + inPath + "'").c_str(), "r");
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = out;
  return WEXITSTATUS(status);
}

TEST(Operator, SetsManagerValuesAndRefusesOthers) {
  TempDir dir;
  const std::string reg = "--registry '" + dir.Path() + "/r/registry.conf'";
  EXPECT_EQ(RunBinary(reg + " --set HTTPPort=8000", ""), 0);
  EXPECT_EQ(RunBinary(reg + " --set 'AdminWhitelist=10.0.0.*'", ""), 0);
  EXPECT_EQ(RunBinary(reg + " --set DataFolder=/tmp/x/", ""), 0);
  std::string out;
  EXPECT_EQ(RunBinary(reg + " --set SiteName=Mine", "", &out), 2);
  EXPECT_NE(out.find("SiteName is not a registry value"), std::string::npos) << out;
  EXPECT_EQ(RunBinary(reg + " --set NoEquals", ""), 2);

  TRegistryFile file(dir.Path() + "/r/registry.conf");
  file.Load();
  EXPECT_EQ(file.GetOr("HTTPPort", ""), "8000");
  EXPECT_EQ(file.GetOr("AdminWhitelist", ""), "10.0.0.*");
  EXPECT_EQ(file.GetOr("DataFolder", ""), "/tmp/x/");
  EXPECT_FALSE(file.Get("SiteName").has_value());
}

TEST(Operator, AdminPasswordIsStoredAsSaltedHash) {
  TempDir dir;
  const std::string path = dir.Path() + "/registry.conf";
  ASSERT_EQ(RunBinary("--registry '" + path + "' --set-admin-password", "s3cret pass\n"), 0);
  TRegistryFile file(path);
  file.Load();
  const std::string stored = file.GetOr("AdminHash", "");
  ASSERT_TRUE(std::regex_match(stored, std::regex("[0-9A-F]{8}-[0-9A-F]{64}"))) << stored;
  EXPECT_EQ(SaltedHash("s3cret pass", stored.substr(0, 8)), stored);

  // A second run picks a new salt.
  ASSERT_EQ(RunBinary("--registry '" + path + "' --set-admin-password", "s3cret pass\n"), 0);
  file.Load();
  EXPECT_NE(file.GetOr("AdminHash", ""), stored);
}

TEST(RegistryFile, ValuesWithLineBreaksSurviveARoundTrip) {
  TempDir dir;
  TRegistryFile file(dir.Path() + "/sub/registry.conf");
  file.Set("AdminWhitelist", "10.0.0.*\r\n192.168.1.*\\x");
  file.Set("LocalIP", "All");
  file.Save();
  TRegistryFile again(file.Path());
  again.Load();
  EXPECT_EQ(again.GetOr("AdminWhitelist", ""), "10.0.0.*\r\n192.168.1.*\\x");
  const auto manager = again.ReadManagerSettings();
  EXPECT_EQ(manager.values[1], "admin");  // AdminPath default
  EXPECT_EQ(manager.values[14], "All");
}

}  // namespace
}  // namespace vl::testing
