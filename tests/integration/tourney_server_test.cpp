// Tournaments in the real server over real WebSockets: players register for
// an online tournament and pay buy-in and fee, unregistering gives back what
// was paid, and a process killed during registration pays every entrant
// back at the next start from the registration crash list, with the house
// tournament and fee accounts back where they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/helpers/amount.h"
#include "integration/player_client.h"
#include "integration/table_player.h"

namespace vl::testing {
namespace {

constexpr const char* kDaily =
    R"({"GameID":"Daily","AutoStart":"Yes","BuyIn":"100","EntryFee":"10","MaxEntrants":"9","StartFull":"No"})";

void StartWithTourney(ServerProcess& server) {
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  std::string sql;
  for (const auto& [k, v] : std::map<std::string, std::string>{{"AutoStart", "Yes"}, {"SiteName", "Test Site"}, {"BalanceStarting", "1000"},
                                                               {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"},
                                                               {"CrashRecovery", "Yes"}})
    sql += "INSERT OR REPLACE INTO Settings VALUES ('" + k + "', '" + v + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
  ExecSql(server.DataFolder() + "Tournaments.db", std::string("INSERT INTO Games VALUES ('Daily', '") + kDaily + "')");
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

TAmount Stored(const ServerProcess& server, const std::string& sql) {
  const auto rows = QueryRows(server.DataFolder() + "Accounts.db", sql);
  return rows.empty() ? -1 : ParseAmount(rows.front());
}
TAmount Balance(const ServerProcess& server, const std::string& player) {
  return Stored(server, "SELECT Balance FROM Players WHERE Player = '" + player + "'");
}
TAmount House(const ServerProcess& server, const std::string& name) {
  return Stored(server, "SELECT Value FROM House WHERE Name = '" + name + "'");
}

void Register(TTablePlayer& p, const char* command = "Register") {
  p.Send(command, {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"Password", "\"\""}, {"IgnoreTicket", "\"No\""}});
}

TEST(TourneyServer, RegistrationPaysAndUnregistrationGivesBackWhatWasPaid) {
  ServerProcess server;
  StartWithTourney(server);
  TTablePlayer amy(server, "Amy"), bob(server, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  Register(amy);
  Register(bob, "RegisterPay");
  EXPECT_TRUE(WaitFor([&] { return Balance(server, "Amy") == 890 * kChip && Balance(server, "Bob") == 890 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 200 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "EntryFeeAccount") == 20 * kChip; }, 5s));
  // A second registration is refused and takes nothing.
  Register(amy);
  amy.Send("Unregister", {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"Password", "\"\""}});
  EXPECT_TRUE(WaitFor([&] { return Balance(server, "Amy") == 1000 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 100 * kChip; }, 5s));
  EXPECT_EQ(House(server, "EntryFeeAccount"), 10 * kChip);
  EXPECT_EQ(Balance(server, "Bob"), 890 * kChip);
  // A clean stop refunds the registrations and leaves no crash list.
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Balance(server, "Bob"), 1000 * kChip);
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(server.DataFolder() + "CrashProtect"));
}

TEST(TourneyServer, KilledDuringRegistrationTheNextStartRefundsEveryEntrant) {
  ServerProcess server;
  StartWithTourney(server);
  {
    TTablePlayer amy(server, "Amy"), bob(server, "Bob"), cal(server, "Cal");
    ASSERT_TRUE(amy.Ok() && bob.Ok() && cal.Ok());
    for (auto* p : {&amy, &bob, &cal}) Register(*p);
    ASSERT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 300 * kChip; }, 5s));
    const std::string list = server.DataFolder() + "CrashProtect/TReg-P-Daily.dat";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(list); }, 5s));
    server.Kill();
  }
  EXPECT_EQ(Balance(server, "Amy"), 890 * kChip);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  for (const char* p : {"Amy", "Bob", "Cal"}) EXPECT_EQ(Balance(server, p), 1000 * kChip) << p;
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 0);
  EXPECT_FALSE(std::filesystem::exists(server.DataFolder() + "CrashProtect/TReg-P-Daily.dat"));
}

}  // namespace
}  // namespace vl::testing
