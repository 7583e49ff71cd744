/*
 * Tests TConnectData, which admits connections onto separate HTTP and WS lists, refuses them by
 * total or per-address limits, and closes idle ones in sweeps. Each test changes connection
 * settings through SysVar and admits through Add, which returns a result and a handle; dropping
 * the handle takes the record off its list. A ManualClock installed through ScopedClock sets the
 * pace, so idle times and sweeps are exact. The fixture resets the settings on construction and
 * destruction. Loops over both lists call ResetSettings at the end of each pass, so the WS pass
 * does not inherit the HTTP limits.
 */
#include "web/connect/connect_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {
namespace {

// These are the settings the tests may change; ResetSettings restores only these, so a test that
// changes any other setting would carry it into later tests.
constexpr TVarType kConnectSettings[] = {vtMaxHTTPConnections, vtMaxHTTPConnectionsIP, vtMaxWSConnections,
                                         vtMaxWSConnectionsIP, vtMaxWhitelist,         vtConnectionSweep};

class ConnectDataTest : public ::testing::Test {
 protected:
  // Resetting on both ends means a test starts from the defaults even if an earlier test stopped
  // at a failed ASSERT before restoring its own changes.
  ConnectDataTest() { ResetSettings(); }
  ~ConnectDataTest() override { ResetSettings(); }

  static void ResetSettings() {
    for (TVarType vt : kConnectSettings) SysVar(vt).SetsValue(SysVar(vt).Default());
  }
  static void Set(TVarType vt, const std::string& value) { SysVar(vt).SetsValue(value); }

  // Admits on the HTTP list or the WS list.
  TConnectData::TAdmission Add(bool http, const std::string& ip, TConnCloser closer = {}) {
    // AddTCP takes two extra leading strings, passed empty here; the test at 152 shows the second
    // one becomes the record's Proxy().
    return http ? data_.AddHTTP(ip, std::move(closer)) : data_.AddTCP("", "", ip, std::move(closer));
  }
  std::size_t Count(bool http) const { return http ? data_.HTTPCount() : data_.TCPCount(); }
  // Each Clear call returns the refusals counted since the last clear and zeroes them, as the pair
  // of calls at 73 and 74 shows.
  std::uint32_t Rejects(bool http) { return http ? data_.ClearHTTPRejects() : data_.ClearTCPRejects(); }
  // Returns how many records this sweep closed.
  int Sweep(bool http) { return http ? data_.KillIdleHTTP() : data_.KillIdleTCP(); }

  // Members are built in declaration order, so clock_ exists before scoped_ takes it and both
  // exist before data_. They are destroyed in reverse order, so data_ goes first.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  TConnectData data_;
};

// Pairs a list with its total and per-address settings, so each list test runs one body for both
// the HTTP and WS lists.
struct TListCase {
  bool http;
  TVarType total;
  TVarType perIP;
};
const TListCase kLists[] = {{true, vtMaxHTTPConnections, vtMaxHTTPConnectionsIP},
                            {false, vtMaxWSConnections, vtMaxWSConnectionsIP}};

TEST_F(ConnectDataTest, TotalLimitRefusesUnlessWhitelisted) {
  for (const auto& list : kLists) {
    SCOPED_TRACE(list.http ? "HTTP" : "WS");
    Set(list.total, "10");
    Set(vtMaxWhitelist, "10.0.0.*");
    std::vector<TConnectHandle> held;
    for (int i = 0; i < 10; ++i) {
      auto a = Add(list.http, "192.168.0." + std::to_string(i));
      ASSERT_EQ(a.result, TConnectData::kAdmitted);
      // The handles must be kept: a discarded handle would take its record off the list at once
      // and free the place again.
      held.push_back(std::move(a.record));
    }
    auto refused = Add(list.http, "192.168.0.99");
    EXPECT_EQ(refused.result, TConnectData::kTotalLimit);
    EXPECT_FALSE(refused.record);
    auto whitelisted = Add(list.http, "10.0.0.7");
    EXPECT_EQ(whitelisted.result, TConnectData::kAdmitted);
    EXPECT_EQ(Count(list.http), 11u);
    EXPECT_EQ(Count(!list.http), 0u) << "the other port's list is separate";
    EXPECT_EQ(Rejects(list.http), 1u);
    EXPECT_EQ(Rejects(list.http), 0u) << "clearing starts the count again";

    // Connections that end free their places.
    held.pop_back();
    whitelisted.record.Reset();
    EXPECT_EQ(Add(list.http, "192.168.0.99").result, TConnectData::kAdmitted);
    ResetSettings();
  }
}

TEST_F(ConnectDataTest, PerAddressLimitCountsExactAddresses) {
  for (const auto& list : kLists) {
    SCOPED_TRACE(list.http ? "HTTP" : "WS");
    Set(list.perIP, "2");
    auto a = Add(list.http, "203.0.113.5");
    auto b = Add(list.http, "203.0.113.5");
    ASSERT_EQ(a.result, TConnectData::kAdmitted);
    ASSERT_EQ(b.result, TConnectData::kAdmitted);
    EXPECT_EQ(Add(list.http, "203.0.113.5").result, TConnectData::kAddressLimit);
    EXPECT_EQ(Add(list.http, "203.0.113.50").result, TConnectData::kAdmitted);
    auto other = Add(list.http, "0:0:0:0:0:0:0:1");
    EXPECT_EQ(other.result, TConnectData::kAdmitted);
    EXPECT_EQ(Rejects(list.http), 1u);

    a.record.Reset();
    auto again = Add(list.http, "203.0.113.5");
    EXPECT_EQ(again.result, TConnectData::kAdmitted);
    EXPECT_EQ(Add(list.http, "203.0.113.5").result, TConnectData::kAddressLimit);

    // The whitelist also lifts the per-address limit.
    Set(vtMaxWhitelist, "203.0.113.5");
    EXPECT_EQ(Add(list.http, "203.0.113.5").result, TConnectData::kAdmitted);
    ResetSettings();
  }
}

// With both limits at 2, the third connection breaks both limits at once; the result is
// kTotalLimit, so the total is checked first. a and b are kept so that both places stay taken.
TEST_F(ConnectDataTest, TotalLimitIsTestedBeforeThePerAddressLimit) {
  Set(vtMaxWSConnections, "2");
  Set(vtMaxWSConnectionsIP, "2");
  auto a = Add(false, "198.51.100.1");
  auto b = Add(false, "198.51.100.1");
  EXPECT_EQ(Add(false, "198.51.100.1").result, TConnectData::kTotalLimit);
}

// No Set call is made, so the fixture's defaults apply; the test takes them to mean no limits. 300
// admissions from one address, alternating between the lists, are all admitted.
TEST_F(ConnectDataTest, ZeroLimitsAdmitEverything) {
  std::vector<TConnectHandle> held;
  for (int i = 0; i < 300; ++i) {
    auto a = Add(i % 2 == 0, "198.51.100.1");
    ASSERT_EQ(a.result, TConnectData::kAdmitted);
    held.push_back(std::move(a.record));
  }
  EXPECT_EQ(data_.HTTPCount() + data_.TCPCount(), 300u);
  EXPECT_EQ(data_.ClearHTTPRejects() + data_.ClearTCPRejects(), 0u);
  held.clear();
  EXPECT_EQ(data_.HTTPCount() + data_.TCPCount(), 0u);
}

// The patterns are split by a comma with a blank or by a newline, and * stands for a whole field.
// The IPv6 loopback is written in its expanded form, so it matches 0:0:0:*:*:*:*:*. An empty list
// whitelists nothing. IsWhitelisted is static and reads only the setting.
TEST_F(ConnectDataTest, WhitelistTakesCommaBlankSeparatedPatternsAndLines) {
  const struct {
    const char* list;
    const char* ip;
    bool whitelisted;
  } cases[] = {
      {"10.0.0.*, 192.168.1.5", "10.0.0.7", true},
      {"10.0.0.*, 192.168.1.5", "192.168.1.5", true},
      {"10.0.0.*, 192.168.1.5", "192.168.1.6", false},
      {"10.0.0.*, 192.168.1.5", "127.0.0.1", false},
      {"10.0.0.*, 192.168.1.5", "0:0:0:0:0:0:0:1", false},
      {"127.0.0.1\n0:0:0:*:*:*:*:*", "0:0:0:0:0:0:0:1", true},
      {"127.0.0.1\n0:0:0:*:*:*:*:*", "127.0.0.1", true},
      {"", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    Set(vtMaxWhitelist, c.list);
    EXPECT_EQ(TConnectData::IsWhitelisted(c.ip), c.whitelisted) << c.list << " / " << c.ip;
  }
}

// For AddTCP the second argument is the proxy and the third is the client address. ID stays empty
// until SetID is called, and LastTick starts at the admission tick.
TEST_F(ConnectDataTest, RecordsCarryTheirFieldsAndLeaveTheListWithTheirHandle) {
  auto ws = data_.AddTCP("", "203.0.113.9", "198.51.100.4", {});
  ASSERT_TRUE(ws.record);
  EXPECT_FALSE(ws.record->isHTTP());
  EXPECT_FALSE(ws.record->isAdmin());
  EXPECT_EQ(ws.record->IP(), "198.51.100.4");
  EXPECT_EQ(ws.record->Proxy(), "203.0.113.9");
  EXPECT_EQ(ws.record->ID(), "");
  EXPECT_EQ(ws.record->LastTick(), clock_.Ticks());
  ws.record->SetID("00000001");
  EXPECT_EQ(ws.record->ID(), "00000001");

  auto http = data_.AddHTTP("198.51.100.4", {});
  EXPECT_TRUE(http.record->isHTTP());
  EXPECT_EQ(data_.TCPCount(), 1u);
  EXPECT_EQ(data_.HTTPCount(), 1u);

  // Moving the handle moves the ownership: one removal, when the last holder goes.
  TConnectHandle moved = std::move(ws.record);
  EXPECT_FALSE(ws.record);
  EXPECT_EQ(data_.TCPCount(), 1u);
  TConnectHandle other = std::move(http.record);
  // Move-assigning onto a handle releases the record it held, here the WS one, which leaves its
  // list. The HTTP record it receives stays counted.
  moved = std::move(other);  // the WS record is dropped, the HTTP one kept
  EXPECT_EQ(data_.TCPCount(), 0u);
  EXPECT_EQ(data_.HTTPCount(), 1u);
  // RemoveConn takes the record off its list while a handle still holds it; releasing that handle
  // later removes nothing more.
  data_.RemoveConn(*moved);
  EXPECT_EQ(data_.HTTPCount(), 0u);
  moved.Reset();  // already off: nothing else happens
  EXPECT_EQ(data_.HTTPCount(), 0u);
}

TEST_F(ConnectDataTest, AdminRecordsAreNeverCountedOrSwept) {
  Set(vtMaxWSConnections, "1");
  Set(vtConnectionSweep, "2");
  // AddAdmin is static and is not called on data_, so the admin record is on neither of data_'s
  // lists.
  TConnectHandle admin = TConnectData::AddAdmin("A-00000001", "", "127.0.0.1");
  EXPECT_TRUE(admin->isAdmin());
  EXPECT_EQ(admin->ID(), "A-00000001");
  EXPECT_EQ(data_.TCPCount(), 0u);
  auto player = Add(false, "127.0.0.1");
  EXPECT_EQ(player.result, TConnectData::kAdmitted) << "the admin connection takes no place";
  // Sixty minutes is far past the sweep setting of 2; the player is the only record swept, and the
  // admin is left alone.
  clock_.Advance(60 * kMsPerMinute);
  EXPECT_EQ(data_.KillIdleTCP(), 1);
  EXPECT_FALSE(admin->Killed());
  data_.RemoveConn(*admin);
  admin.Reset();
  EXPECT_EQ(data_.TCPCount(), 0u);
}

TEST_F(ConnectDataTest, HandleMayOutliveItsTracker) {
  TConnectHandle survivor;
  {
    // local is destroyed at the closing brace while survivor still holds the record it made.
    TConnectData local;
    survivor = local.AddHTTP("198.51.100.1", {}).record;
    // A record of another tracker is neither ticked nor removed here.
    data_.TickHTTP(*survivor);
    data_.RemoveConn(*survivor);
    EXPECT_EQ(local.HTTPCount(), 1u);
  }
  survivor.Reset();  // must not touch the freed tracker
}

TEST_F(ConnectDataTest, SweepClosesIdleConnectionsNewestFirstAndOnlyOnce) {
  for (const auto& list : kLists) {
    SCOPED_TRACE(list.http ? "HTTP" : "WS");
    Set(vtConnectionSweep, "5");
    std::vector<std::string> closed;
    // Each call makes a closer that records its name when the tracker closes that connection,
    // which shows the order of the closes.
    auto closer = [&closed](std::string name) { return [&closed, name] { closed.push_back(name); }; };
    // Admission times: oldest at 0, middle and ticking at 1 min, newest at 2 min. With the setting
    // 5, a record goes once it has been idle five minutes since its last tick.
    auto oldest = Add(list.http, "198.51.100.1", closer("oldest"));
    clock_.Advance(kMsPerMinute);
    auto middle = Add(list.http, "198.51.100.2", closer("middle"));
    auto ticking = Add(list.http, "198.51.100.3", closer("ticking"));
    clock_.Advance(kMsPerMinute);
    auto newest = Add(list.http, "198.51.100.4", closer("newest"));

    clock_.Advance(3 * kMsPerMinute - 1);  // oldest idle 5 min less 1 ms
    EXPECT_EQ(Sweep(list.http), 0);
    clock_.Advance(1);
    // The clock is now at 5 min, so only oldest, admitted at 0, has been idle five minutes.
    EXPECT_EQ(Sweep(list.http), 1) << "exactly five minutes is idle enough";
    EXPECT_TRUE(oldest.record->Killed());
    list.http ? data_.TickHTTP(*ticking.record) : data_.TickTCP(*ticking.record);
    // The tick at 230 moves ticking's last tick to 5 min, while middle keeps its admission tick of
    // 1 min.
    list.http ? data_.TickTCP(*middle.record) : data_.TickHTTP(*middle.record);  // wrong list: no tick

    clock_.Advance(2 * kMsPerMinute);
    // At 7 min middle has been idle 6 minutes and newest 5, both swept, while ticking has been
    // idle only 2.
    EXPECT_EQ(Sweep(list.http), 2);
    // newest is closed before middle although middle was admitted first, which is the newest-first
    // order.
    EXPECT_EQ((std::vector<std::string>{"oldest", "newest", "middle"}), closed);
    EXPECT_EQ(Count(list.http), 1u);
    EXPECT_FALSE(ticking.record->Killed());
    EXPECT_TRUE(middle.record->Killed());

    // A swept record stays off its list: no tick revives it, no sweep closes
    // it again, and dropping it leaves the others counted.
    list.http ? data_.TickHTTP(*oldest.record) : data_.TickTCP(*oldest.record);
    clock_.Advance(10 * kMsPerMinute);
    // At 17 min ticking has been idle 12 minutes and is the only record still listed, so it is the
    // fourth and last close.
    EXPECT_EQ(Sweep(list.http), 1);
    EXPECT_EQ(closed.size(), 4u);
    EXPECT_EQ(closed.back(), "ticking");
    EXPECT_EQ(Sweep(list.http), 0);
    oldest.record.Reset();
    EXPECT_EQ(Count(list.http), 0u);
    ResetSettings();
  }
}

// The sweep setting keeps its default here, and even after 24 hours neither sweep closes anything
// or calls a closer.
TEST_F(ConnectDataTest, NoSweepWhileTheSettingIsZero) {
  int closes = 0;
  auto a = Add(true, "198.51.100.1", [&] { ++closes; });
  auto b = Add(false, "198.51.100.1", [&] { ++closes; });
  clock_.Advance(24 * kMsPerHour);
  EXPECT_EQ(data_.KillIdleHTTP(), 0);
  EXPECT_EQ(data_.KillIdleTCP(), 0);
  EXPECT_EQ(closes, 0);
}

TEST_F(ConnectDataTest, CloserFailuresAndReentryAreHarmless) {
  Set(vtConnectionSweep, "2");
  auto throwing = Add(false, "198.51.100.1", [] { throw std::runtime_error("socket gone"); });
  // A connection that ends at once drops its handle inside the close call.
  auto dropping = std::make_shared<TConnectHandle>();
  *dropping = Add(false, "198.51.100.2", [dropping] { dropping->Reset(); }).record;
  auto kept = Add(false, "198.51.100.3", {});
  clock_.Advance(kMsPerMinute);
  data_.TickTCP(*kept.record);
  clock_.Advance(kMsPerMinute);
  // The closer that throws still counts as a sweep and marks its record Killed, and the closer
  // that drops its own handle leaves the list consistent. kept, ticked at 1 min, has been idle
  // only 1 minute at 2 min, under the setting of 2.
  EXPECT_EQ(data_.KillIdleTCP(), 2);
  EXPECT_TRUE(throwing.record->Killed());
  EXPECT_FALSE(*dropping);
  EXPECT_EQ(data_.TCPCount(), 1u);
}

TEST_F(ConnectDataTest, MinuteReportWritesNonZeroFiguresInOrderAndStartsAgain) {
  TLogData log({}, false);
  Set(vtConnectionSweep, "2");
  Set(vtMaxHTTPConnections, "3");
  Set(vtMaxWSConnections, "1");
  std::vector<TConnectHandle> held;
  // HTTP fills its limit of 3 and WS its limit of 1, so the later adds at 288 and 289 are all
  // refused: 4 HTTP and 2 WS rejections.
  for (int i = 0; i < 3; ++i) held.push_back(Add(true, "198.51.100.1").record);
  held.push_back(Add(false, "198.51.100.1").record);
  for (int i = 0; i < 4; ++i) Add(true, "198.51.100.1");
  for (int i = 0; i < 2; ++i) Add(false, "198.51.100.1");
  // Two minutes reaches the sweep setting, so all four held records are idle enough to be swept by
  // Report.
  clock_.Advance(2 * kMsPerMinute);
  // Swept first, so the places they free are not counted as refusals.
  data_.Report(log);
  auto texts = [&log] {
    std::vector<std::string> out;
    // Each event line is cut after its first '|', dropping whatever precedes it, so the expected
    // texts start at the category.
    for (const auto& line : log.EventLines()) out.push_back(line.substr(line.find('|') + 1));
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Connect|HTTP port sweeps: 3", "Connect|WS port sweeps: 1",
                                               "Connect|HTTP port rejections: 4", "Connect|WS port rejections: 2"}));

  // Only what happened since: one WS refusal.
  log.ClearEventLog();
  // The sweep left the WS list empty, so this add is admitted and the next one is the only
  // refusal; neither is idle yet, so no sweep is reported.
  held.push_back(Add(false, "198.51.100.1").record);
  Add(false, "198.51.100.1");
  data_.Report(log);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Connect|WS port rejections: 1"}));
  log.ClearEventLog();
  data_.Report(log);
  EXPECT_TRUE(texts().empty());
}

// Connection threads admit, tick and drop while the timer thread sweeps: the
// lists stay within their limit, every swept record is closed exactly once
// and nothing is left behind.
TEST_F(ConnectDataTest, ConcurrentAdmissionsRemovalsAndSweepsLoseNothing) {
  // The sweeper moves the clock 20 seconds per pass, so a record untouched for six passes reaches
  // the 2-minute setting. Eight addresses share the WS per-address limit of 10, and HTTP is capped
  // at 40 in total.
  Set(vtConnectionSweep, "2");
  Set(vtMaxHTTPConnections, "40");
  Set(vtMaxWSConnectionsIP, "10");
  struct TProbe {
    std::atomic<int> closes{0};
  };
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  std::vector<std::vector<std::shared_ptr<TProbe>>> probes(kThreads);
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::atomic<int> swept{0};
  std::atomic<std::size_t> maxHTTP{0};
  // Each worker leaves its first records alone until the end, so that some
  // are certainly swept.
  std::vector<std::vector<TConnectHandle>> abandoned(kThreads);

  std::thread sweeper([&] {
    while (!stop.load()) {
      clock_.Advance(20 * kMsPerSecond);
      swept += data_.KillIdleHTTP();
      swept += data_.KillIdleTCP();
      const std::size_t n = data_.HTTPCount();
      // maxHTTP is sampled only by the sweeper, once per pass, so it catches the count only at
      // those moments.
      if (n > maxHTTP.load()) maxHTTP.store(n);
      ++passes;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::deque<TConnectHandle> held;
      // Runs until the sweeper has had its turns too.
      for (int i = 0; i < kRounds || passes.load() < 200; ++i) {
        const bool http = rng() % 2 == 0;
        auto probe = std::make_shared<TProbe>();
        auto a = Add(http, "198.51.100." + std::to_string(rng() % 8),
                     [probe] { probe->closes.fetch_add(1); });
        // Refused admissions return no record and are skipped, so probes lists only admitted
        // connections, which are the only ones whose closers can run.
        if (!a.record) continue;
        probes[t].push_back(probe);
        if (abandoned[t].size() < 5) {
          abandoned[t].push_back(std::move(a.record));
          continue;
        }
        held.push_back(std::move(a.record));
        if (rng() % 3 == 0) {
          const TConnectRec& rec = *held.back();
          rec.isHTTP() ? data_.TickHTTP(rec) : data_.TickTCP(rec);
        }
        // Releases from the front race with the sweeper, so some records leave through their
        // handle and others through a sweep, and each must do so once.
        if (held.size() > 12 || rng() % 4 == 0) held.pop_front();
      }
    });
  }
  for (auto& w : workers) w.join();
  stop.store(true);
  sweeper.join();
  clock_.Advance(2 * kMsPerMinute);
  // The workers' held deques are gone once they exit. After two more minutes, any abandoned record
  // still listed is swept here; the rest leave when abandoned is cleared.
  swept += data_.KillIdleHTTP() + data_.KillIdleTCP();
  abandoned.clear();

  int closes = 0;
  std::size_t admitted = 0;
  for (const auto& list : probes) {
    admitted += list.size();
    for (const auto& p : list) {
      EXPECT_LE(p->closes.load(), 1);
      closes += p->closes.load();
    }
  }
  EXPECT_GT(admitted, 0u);
  EXPECT_GT(swept.load(), 0);
  // Every probe closed at most once and the total equals the sweep counts, so each swept record
  // was closed exactly once and no other path ran a closer.
  EXPECT_EQ(closes, swept.load());
  EXPECT_LE(maxHTTP.load(), 40u);
  EXPECT_EQ(data_.HTTPCount(), 0u);
  EXPECT_EQ(data_.TCPCount(), 0u);
  clock_.Advance(kMsPerHour);
  EXPECT_EQ(data_.KillIdleHTTP() + data_.KillIdleTCP(), 0);
}

}  // namespace
}  // namespace vl
