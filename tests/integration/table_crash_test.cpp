// Killing the process while players sit at tables in the middle of a hand:
// the next start of the real service pays every player exactly what closing
// the tables would have paid, the house ring accounts come back to zero, the
// crash files are gone and the event log has one line per refund.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "integration/server_process.h"

namespace vl::testing {
namespace {

TEST(TableCrash, KilledMidHandTheNextStartPaysWhatClosingWould) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);

  // The driver seats players and stops mid-hand; its output is what each
  // player must own afterwards.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(TABLE_CRASH_DRIVER, TABLE_CRASH_DRIVER, server.DataFolder().c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  while (text.find("READY") == std::string::npos) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_NE(text.find("READY"), std::string::npos) << text;

  std::map<std::string, std::string> expected;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (auto eq = line.find('='); eq != std::string::npos) expected[line.substr(0, eq)] = line.substr(eq + 1);
  ASSERT_EQ(expected.size(), 9u);
  const auto crash = std::filesystem::path(server.DataFolder()) / "CrashProtect";
  EXPECT_TRUE(std::filesystem::exists(crash / "Ring-P-Table%2F1.dat"));
  EXPECT_TRUE(std::filesystem::exists(crash / "Ring-S-Three.dat"));

  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  const std::string accounts = server.DataFolder() + "Accounts.db";
  for (const auto& row : QueryRows(accounts, "SELECT Player || '=' || Balance || ',' || Balance2 FROM Players")) {
    const auto eq = row.find('=');
    EXPECT_EQ(row.substr(eq + 1), expected[row.substr(0, eq)]) << row;
  }
  EXPECT_EQ(QueryRows(accounts, "SELECT Name || '=' || Value FROM House WHERE Name LIKE 'Ring%' ORDER BY Name"),
            (std::vector<std::string>{"RingAccount=0", "RingAccount2=0"}));
  EXPECT_TRUE(std::filesystem::is_empty(crash));
  const std::string events = server.EventLog();
  for (const auto& [player, balance] : expected) {
    const std::string table = player[1] == '0' ? "Table/1" : player[1] == '1' ? "Two" : "Three";
    EXPECT_NE(events.find(player + " crash recovery from " + table + " (Ring) "), std::string::npos) << player;
  }
  EXPECT_NE(server.ErrorLog().find("Crash recovery implemented, details in Event Log"), std::string::npos);
}

}  // namespace
}  // namespace vl::testing
