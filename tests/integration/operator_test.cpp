// The operator commands of the binary that edit the registry file.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>

#include "core/helpers/hash.h"
#include "integration/server_process.h"
#include "ring/ring_games.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_settings.h"
#include "ring/ring_settings.h"
#include "service/registry_file.h"

namespace vl::testing {
namespace {

// Runs the binary with arguments and standard input; returns its exit code.
int RunBinary(const std::string& args, const std::string& input, std::string* output = nullptr) {
  // Stderr is merged into stdout so that the error texts can be checked in the captured output.
  const std::string cmd = std::string("'") + VELLORAN7_BINARY + "' " + args + " 2>&1";
  TempDir dir;
  const std::string inPath = dir.Path() + "/in.txt";
  {
    // Standard input goes through a file so the binary reads exactly these bytes and then end of
    // file.
    FILE* f = std::fopen(inPath.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  // Popen runs the command through the shell, so the paths are single-quoted here.
  FILE* p = popen((cmd + " < '" + inPath + "'").c_str(), "r");
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = out;
  // WEXITSTATUS takes the exit code out of the wait status that pclose returns.
  return WEXITSTATUS(status);
}

TEST(Operator, SetsManagerValuesAndRefusesOthers) {
  TempDir dir;
  const std::string reg = "--registry '" + dir.Path() + "/r/registry.conf'";
  EXPECT_EQ(RunBinary(reg + " --set HTTPPort=8000", ""), 0);
  // The quotes keep the shell from expanding the * as a file pattern and from splitting the value
  // at its space.
  EXPECT_EQ(RunBinary(reg + " --set 'AdminWhitelist=10.0.0.*'", ""), 0);
  EXPECT_EQ(RunBinary(reg + " --set DataFolder=/tmp/x/", ""), 0);
  EXPECT_EQ(RunBinary(reg + " --set 'RebootCommand=sudo systemctl reboot'", ""), 0);
  std::string out;
  // A setting that is not a registry value is refused with exit code 2 and a message naming it. A
  // missing '=' gets the same exit code.
  EXPECT_EQ(RunBinary(reg + " --set SiteName=Mine", "", &out), 2);
  EXPECT_NE(out.find("SiteName is not a registry value"), std::string::npos) << out;
  EXPECT_EQ(RunBinary(reg + " --set NoEquals", ""), 2);

  TRegistryFile file(dir.Path() + "/r/registry.conf");
  file.Load();
  EXPECT_EQ(file.GetOr("HTTPPort", ""), "8000");
  EXPECT_EQ(file.GetOr("AdminWhitelist", ""), "10.0.0.*");
  EXPECT_EQ(file.GetOr("DataFolder", ""), "/tmp/x/");
  EXPECT_EQ(file.GetOr("RebootCommand", ""), "sudo systemctl reboot");
  EXPECT_FALSE(file.Get("SiteName").has_value());
}

TEST(Operator, AdminPasswordIsStoredAsSaltedHash) {
  TempDir dir;
  const std::string path = dir.Path() + "/registry.conf";
  // The password comes in on standard input. The hash check below shows the trailing newline is
  // not part of it.
  ASSERT_EQ(RunBinary("--registry '" + path + "' --set-admin-password", "s3cret pass\n"), 0);
  TRegistryFile file(path);
  file.Load();
  const std::string stored = file.GetOr("AdminHash", "");
  // The stored form is an eight-hex-digit salt, a dash, then a 64-hex-digit hash.
  ASSERT_TRUE(std::regex_match(stored, std::regex("[0-9A-F]{8}-[0-9A-F]{64}"))) << stored;
  // SaltedHash with the stored salt reproduces the whole stored string, salt and dash included.
  EXPECT_EQ(SaltedHash("s3cret pass", stored.substr(0, 8)), stored);

  // A second run picks a new salt.
  ASSERT_EQ(RunBinary("--registry '" + path + "' --set-admin-password", "s3cret pass\n"), 0);
  file.Load();
  EXPECT_NE(file.GetOr("AdminHash", ""), stored);
}

TEST(RegistryFile, ValuesWithLineBreaksSurviveARoundTrip) {
  TempDir dir;
  TRegistryFile file(dir.Path() + "/sub/registry.conf");
  // The CR LF pair and the backslash must come back unchanged after Save and Load.
  file.Set("AdminWhitelist", "10.0.0.*\r\n192.168.1.*\\x");
  file.Set("LocalIP", "All");
  file.Save();
  TRegistryFile again(file.Path());
  again.Load();
  EXPECT_EQ(again.GetOr("AdminWhitelist", ""), "10.0.0.*\r\n192.168.1.*\\x");
  const auto manager = again.ReadManagerSettings();
  EXPECT_EQ(manager.values[1], "admin");  // AdminPath default
  // Index 14 reads back the "All" set for LocalIP above.
  EXPECT_EQ(manager.values[14], "All");
}

// The starter tables: written once through the games store, each as it reads
// back passing the console's full validation; copies get their own names.
TEST(Operator, SeedsStarterTablesOnceAndValid) {
  struct TCase {
    std::string option;
    std::size_t tables;
  };
  // Without a count, 5 tables are seeded, one of each kind. A count of 3 makes 15, three copies of
  // each kind.
  for (const TCase& c : {TCase{"--seed-tables", 5}, TCase{"--seed-tables=3", 15}}) {
    TempDir dir;
    const std::string reg = "--registry '" + dir.Path() + "/registry.conf'";
    ASSERT_EQ(RunBinary(reg + " --set DataFolder=" + dir.Path() + "/data/", ""), 0);
    std::string out;
    ASSERT_EQ(RunBinary(reg + " " + c.option, "", &out), 0) << out;
    // A second seeding run adds nothing, even after a run with a count, and reports "none added".
    ASSERT_EQ(RunBinary(reg + " --seed-tables", "", &out), 0) << out;
    EXPECT_NE(out.find("none added"), std::string::npos) << out;

    TRingGameList games;
    TRingGamesStore store(games);
    // Open returns an empty string on success.
    ASSERT_EQ(store.Open(dir.Path() + "/data/"), "");
    const auto names = games.GetKeyList();
    ASSERT_EQ(names.size(), c.tables) << c.option;
    std::set<std::string> kinds;
    for (const auto& name : names) {
      TRingSettings form;
      form.LoadFrom(*games.GetKeyObject(name));
      EXPECT_EQ(form.Validate(true), "") << name;
      EXPECT_EQ(form.AutoStart.Value, "Yes") << name;
      EXPECT_NE(form.RakePercent.Value, "0") << name;
      kinds.insert(form.GameType.Value);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"No Limit Hold'em", "Pot Limit Omaha Hi-Lo", "Limit Stud",
                                             "No Limit 6+Hold'em", "Mixed"}));
    // And the sit-and-gos, once whatever the copies, each valid as the
    // console would save it and going online with the server.
    TTournamentList tourneys;
    TTournamentsStore trnyStore(tourneys);
    ASSERT_EQ(trnyStore.Open(dir.Path() + "/data/"), "");
    const auto trnyNames = tourneys.GetKeyList();
    // There are two sit-and-gos whatever the count.
    ASSERT_EQ(trnyNames.size(), 2u) << c.option;
    for (const auto& name : trnyNames) {
      const TTrnyDefinition d = tourneys.GetKeyObject(name)->Definition();
      TTrnySettings form;
      form.LoadFrom(d, "");
      EXPECT_EQ(form.Validate(true), "") << name;
      EXPECT_TRUE(d.FAutoStart && d.FStartFull) << name;
      // Maximum entrants equal to the seats per table makes each one fill a single table.
      EXPECT_EQ(d.FMaxEntrants, d.FSeatsPerTable) << name;
    }
  }
  TempDir dir;
  std::string out;
  // A count of 0 is outside 1 to 1000 and is refused with exit code 2.
  EXPECT_EQ(RunBinary("--registry '" + dir.Path() + "/registry.conf' --seed-tables=0", "", &out), 2);
  EXPECT_NE(out.find("from 1 to 1000"), std::string::npos) << out;
}

}  // namespace
}  // namespace vl::testing
