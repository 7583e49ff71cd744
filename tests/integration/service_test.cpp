// The service host run as a real process: first start, stop on SIGTERM,
// ManualStart, version problems, the start refusals that end up in the
// error log, and the daily expiry of old files when going online.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/helpers/datetime.h"
#include "integration/server_process.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kDatabases[] = {"System.db",   "Language.db",  "RingGames.db",  "Tournaments.db", "EMailLists.db",
                                  "Blacklist.db", "Accounts.db", "PlayerData.db", "AdminData.db"};

std::string SettingValue(const ServerProcess& server, const std::string& key) {
  auto rows = QueryRows(server.DataFolder() + "System.db",
                        "SELECT Value FROM Settings WHERE Property = '" + key + "'");
  return rows.empty() ? std::string("<missing>") : rows.front();
}

TEST(Service, FirstStartCreatesDataFolderStoresAndSettings) {
  ServerProcess server;
  server.SetRegistry("AdminPath", "secretadmin");
  ASSERT_TRUE(server.Start()) << server.Stderr();

  for (const char* sub : {"Audio", "CrashProtect", "Export", "Graphics", "HandHistory", "Logs", "SSL",
                          "TourneyResults", "WebRoot"})
    EXPECT_TRUE(fs::is_directory(server.DataFolder() + sub)) << sub;
  for (const char* file : kDatabases) {
    const std::string path = server.DataFolder() + file;
    ASSERT_TRUE(fs::exists(path)) << file;
    EXPECT_EQ(QueryRows(path, "SELECT Name, Value FROM Meta"), std::vector<std::string>{"Version=7.00"}) << file;
  }

  // The registry gets the program path; the data folder stays as given.
  const std::string registry = ReadFile(server.RegistryPath());
  EXPECT_NE(registry.find("ProgramPath=/"), std::string::npos) << registry;
  EXPECT_NE(registry.find("DataFolder=" + server.DataFolder()), std::string::npos) << registry;

  // Every setting has a row; manager settings come from the registry (or its defaults).
  EXPECT_GT(QueryRows(server.DataFolder() + "System.db", "SELECT Property FROM Settings").size(), 200u);
  EXPECT_EQ(SettingValue(server, "AdminPath"), "secretadmin");
  EXPECT_EQ(SettingValue(server, "HTTPPort"), std::to_string(server.HttpPort()));
  EXPECT_EQ(SettingValue(server, "WSSPort"), "8443");
  EXPECT_EQ(SettingValue(server, "AdminTimeout"), "0");
  EXPECT_NE(SettingValue(server, "SiteNewsDate"), "<missing>");

  // The listeners are open while the service runs.
  EXPECT_TRUE(PortOpen(server.HttpPort()));
  EXPECT_TRUE(PortOpen(server.WsPort()));

  EXPECT_EQ(server.Stop(), 0);
  EXPECT_FALSE(PortOpen(server.HttpPort()));
}

TEST(Service, ManualStartKeepsGameServerOffline) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  ExecSql(server.DataFolder() + "System.db", "UPDATE Settings SET Value = 'Yes' WHERE Property = 'AutoStart'");
  ExecSql(server.DataFolder() + "System.db",
       "UPDATE Settings SET Value = 'Yes' WHERE Property = 'LogSave';"
       "UPDATE Settings SET Value = 'Test Site' WHERE Property = 'SiteName'");

  ASSERT_TRUE(server.Start({"ManualStart"})) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(server.EventLog().find("Game server started"), std::string::npos) << server.EventLog();

  // Any other first argument allows the automatic start.
  ASSERT_TRUE(server.Start({"Something"})) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.EventLog().find("Game server started"), std::string::npos) << server.EventLog();
  EXPECT_NE(server.EventLog().find("Game server stopped"), std::string::npos) << server.EventLog();
}

TEST(Service, SystemDbOfAnotherVersionFailsTheStart) {
  ServerProcess server;
  fs::create_directories(server.DataFolder());
  ExecSql(server.DataFolder() + "System.db",
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00')");
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.WaitExit(10s), 0);
  EXPECT_NE(server.ErrorLog().find("Unexpected System.db version found: 6.00"), std::string::npos)
      << server.ErrorLog();
}

TEST(Service, LanguageDbOfAnotherVersionIsLoggedAndLeftAlone) {
  ServerProcess server;
  fs::create_directories(server.DataFolder());
  const std::string path = server.DataFolder() + "Language.db";
  ExecSql(path,
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
       "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, "
       "Lang5 TEXT)");
  const std::string before = ReadFile(path);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.ErrorLog().find("Unexpected Language.db version found: 6.00"), std::string::npos)
      << server.ErrorLog();
  EXPECT_EQ(ReadFile(path), before);
}

TEST(Service, AutostartRefusalsAreLogged) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  // Language 2 on without language 1: the chain is checked before any setting.
  ExecSql(server.DataFolder() + "System.db",
       "UPDATE Settings SET Value = 'Yes' WHERE Property IN ('AutoStart', 'Language2');"
       "UPDATE Settings SET Value = '1' WHERE Property = 'ConnectionSweep';"
       "UPDATE Settings SET Value = 'Test Site' WHERE Property = 'SiteName'");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.ErrorLog().find("Autostart error: You cannot enable Language 2 unless Language 1 is also enabled."),
            std::string::npos)
      << server.ErrorLog();

  // With the chain sound, the first invalid setting refuses the start.
  ExecSql(server.DataFolder() + "System.db", "UPDATE Settings SET Value = 'No' WHERE Property = 'Language2'");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.ErrorLog().find("Autostart error: Value for Connection sweep minutes must be from 2 to 120"),
            std::string::npos)
      << server.ErrorLog();
}

// Putting the game server online runs the daily expiry: hand histories past
// HistoryDays and tournament results past TourneyDays go, younger files stay.
// (Dates ten and one days back keep the check clear of a midnight between
// the test's clock reading and the server's.)
TEST(Service, GoingOnlineDeletesExpiredHistoryAndResultFiles) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  ExecSql(server.DataFolder() + "System.db",
          "UPDATE Settings SET Value = 'Yes' WHERE Property = 'AutoStart';"
          "UPDATE Settings SET Value = '5' WHERE Property IN ('HistoryDays', 'TourneyDays');"
          "UPDATE Settings SET Value = 'Test Site' WHERE Property = 'SiteName'");
  const TDateTime today = NowLocal();
  const std::string old = FormatDateTime(10, today - 10 * kMsPerDay), young = FormatDateTime(10, today - kMsPerDay);
  const std::vector<std::string> files = {"HandHistory/HH" + old + " Table 1.txt",
                                          "HandHistory/HH" + young + " Table 1.txt",
                                          "TourneyResults/TR" + old + " Sunday.txt",
                                          "TourneyResults/TR" + young + " Sunday.txt"};
  for (const auto& f : files) std::ofstream(server.DataFolder() + f) << "x";

  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.EventLog().find("Game server started"), std::string::npos) << server.EventLog();
  EXPECT_FALSE(fs::exists(server.DataFolder() + files[0]));
  EXPECT_TRUE(fs::exists(server.DataFolder() + files[1]));
  EXPECT_FALSE(fs::exists(server.DataFolder() + files[2]));
  EXPECT_TRUE(fs::exists(server.DataFolder() + files[3]));
}

// "All" listens on every local address; any other spelling is a list of
// addresses, so "all" is one address that cannot be bound.
TEST(Service, LocalIPAllAndItsLowerCaseSpelling) {
  ServerProcess server;
  server.SetRegistry("LocalIP", "All");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(PortOpenOn("127.0.0.3", server.HttpPort()));
  EXPECT_TRUE(PortOpenOn("127.0.0.3", server.WsPort()));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(server.ErrorLog(), "");

  server.SetRegistry("LocalIP", "all");
  server.WriteRegistry();
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_FALSE(PortOpen(server.HttpPort()));
  EXPECT_FALSE(PortOpen(server.WsPort()));
  EXPECT_EQ(server.Stop(), 0);
  const std::string errors = server.ErrorLog();
  EXPECT_NE(errors.find("Error starting game server: HTTP binding all:" + std::to_string(server.HttpPort())),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Error starting game server: WS binding all:" + std::to_string(server.WsPort())),
            std::string::npos)
      << errors;
}

TEST(Service, BadPortIsReportedAndTheServiceRuns) {
  ServerProcess server;
  server.SetRegistry("WSPort", "70000");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(PortOpen(server.HttpPort()));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.ErrorLog().find("Error starting game server: WS port \"70000\""), std::string::npos)
      << server.ErrorLog();
}

}  // namespace
}  // namespace vl::testing

namespace vl::testing {
namespace {

TEST(Service, SslOpensTheTlsListenersAndReportsABadKey) {
  ServerProcess server;
  TempDir certs;
  TTlsPorts tlsPorts;
  ASSERT_TRUE(EnableTls(server, certs.Path(), tlsPorts));
  const int httpsPort = tlsPorts.https, wssPort = tlsPorts.wss;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(PortOpen(httpsPort));
  EXPECT_TRUE(PortOpen(wssPort));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(server.ErrorLog(), "");

  // A missing key: the plain listeners still open, the TLS ones do not.
  server.SetRegistry("SSLKey", certs.Path() + "/missing.pem");
  server.WriteRegistry();
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_TRUE(PortOpen(server.HttpPort()));
  EXPECT_FALSE(PortOpen(httpsPort));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.ErrorLog().find("Error starting game server: "), std::string::npos) << server.ErrorLog();
}

}  // namespace
}  // namespace vl::testing
