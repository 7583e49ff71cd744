/*
 * Tests the connection guards: peer-address text normalization, blocking of addresses after failed
 * logins, pacing of password checks after a failure, and the columns built from one connection's
 * session values. InvalidLoginsTest sets the failure maximum to 3 and drives time with a
 * ManualClock, so windows and expiry are exact. Pacing takes times as explicit millisecond
 * arguments and needs no clock.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/asio/ip/address.hpp>

#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "web/connect/conn_settings.h"
#include "web/connect/invalid_logins.h"
#include "web/connect/peer_address.h"

namespace vl {
namespace {

// Each address gets one form. Dotted IPv4 is kept, including IPv4 mapped into IPv6. IPv6 is
// written in full, in lower case, without leading zeros or "::". Brackets and surrounding blanks
// are dropped, and text that is not an address is returned unchanged. The boost address overload
// gives the same forms.
TEST(PeerAddress, OneTextFormPerAddress) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::FFFF:c000:0201", "192.0.2.1"},
      {"::1", "0:0:0:0:0:0:0:1"},
      {"[::1]", "0:0:0:0:0:0:0:1"},
      {"2001:DB8::ABCD:70", "2001:db8:0:0:0:0:abcd:70"},
      {"2001:0db8:0000:0000:0000:0000:abcd:0070", "2001:db8:0:0:0:0:abcd:70"},
      {" 10.0.0.1 ", "10.0.0.1"},
      {"::", "0:0:0:0:0:0:0:0"},
      {"proxy.example", "proxy.example"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizePeerAddress(std::string_view(c.in)), c.out) << c.in;

  namespace ip = boost::asio::ip;
  const ip::address mapped = ip::make_address_v6(ip::v4_mapped, ip::make_address_v4("203.0.113.9"));
  EXPECT_EQ(NormalizePeerAddress(mapped), "203.0.113.9");
  EXPECT_EQ(NormalizePeerAddress(ip::address(ip::address_v6::loopback())), "0:0:0:0:0:0:0:1");
  EXPECT_EQ(NormalizePeerAddress(ip::address(ip::address_v4::loopback())), "127.0.0.1");
}

class InvalidLoginsTest : public ::testing::Test {
 protected:
  InvalidLoginsTest() { SysVar(vtBadPasswordMax).SetsValue("3"); }
  ~InvalidLoginsTest() override { SysVar(vtBadPasswordMax).SetsValue(SysVar(vtBadPasswordMax).Default()); }

  ManualClock clock_;
  ScopedClock scoped_{clock_};
  TInvalidLogins logins_;
};

// Failures from .7 at 0, 1 and 2 min reach the maximum of 3 at 2 min. At 5 min the failure at 0 is
// exactly five minutes old and still counts; one second later it has expired and the address is
// free.
TEST_F(InvalidLoginsTest, BlocksAtTheMaximumWithinFiveMinutes) {
  logins_.AddIP("198.51.100.7");
  clock_.Advance(kMsPerMinute);
  logins_.AddIP("198.51.100.7");
  logins_.AddIP("198.51.100.8");
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
  clock_.Advance(kMsPerMinute);
  logins_.AddIP("198.51.100.7");
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7"));
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.8"));
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.70")) << "addresses compare exactly";

  // Free again five minutes after the oldest counted failure.
  clock_.Advance(3 * kMsPerMinute);
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7")) << "exactly five minutes still counts";
  clock_.Advance(kMsPerSecond);
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
  logins_.AddIP("198.51.100.7");
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7"));
  clock_.Advance(5 * kMsPerMinute);
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
  // The one left is the failure added at 5 min 1 s, exactly five minutes old; the older ones, .8's
  // included, are gone.
  EXPECT_EQ(logins_.Count(), 1u) << "expired failures are dropped";
}

// Blocking follows the tick clock, not UTC. Moving UTC by hours changes nothing, while advancing
// ticks by 5 minutes and 1 ms frees the address even after UTC is set back.
TEST_F(InvalidLoginsTest, WallClockChangesNeitherFreeNorBlock) {
  for (int i = 0; i < 3; ++i) logins_.AddIP("198.51.100.7");
  // The clock is set an hour back (a daylight-saving end) and then forward.
  clock_.SetUtcMs(clock_.UtcMs() - kMsPerHour);
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7"));
  clock_.SetUtcMs(clock_.UtcMs() + 2 * kMsPerHour);
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7"));
  clock_.Advance(5 * kMsPerMinute + 1);
  clock_.SetUtcMs(clock_.UtcMs() - 3 * kMsPerHour);
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
}

// A maximum of 0 stores nothing, so raising it to 1 later does not block on the earlier failures;
// only a new failure does.
TEST_F(InvalidLoginsTest, ZeroMaximumNeitherRecordsNorBlocks) {
  SysVar(vtBadPasswordMax).SetsValue("0");
  for (int i = 0; i < 5; ++i) logins_.AddIP("198.51.100.7");
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
  EXPECT_EQ(logins_.Count(), 0u);
  SysVar(vtBadPasswordMax).SetsValue("1");
  EXPECT_FALSE(logins_.IsBlocked("198.51.100.7"));
  logins_.AddIP("198.51.100.7");
  EXPECT_TRUE(logins_.IsBlocked("198.51.100.7"));
}

TEST(PasswordPacing, ChecksAfterAFailureWaitTheirTurnsASecondApart) {
  TPasswordPacing pacing;
  const std::uint64_t t = 1'000'000;
  // Nothing failed yet: every check at once.
  EXPECT_EQ(pacing.Turn("10.0.0.1", t), 0u);
  EXPECT_EQ(pacing.Turn("10.0.0.1", t), 0u);
  pacing.Failed("10.0.0.1", t);
  // Parallel checks line up a second apart, counted from the end of the
  // millisecond the failure was read in (a whole-millisecond clock reads
  // down, and a pause must never come out short); other addresses are not
  // held.
  EXPECT_EQ(pacing.Turn("10.0.0.1", t + 10), 991u);
  EXPECT_EQ(pacing.Turn("10.0.0.1", t + 10), 1991u);
  EXPECT_EQ(pacing.Turn("10.0.0.1", t + 20), 2981u);
  EXPECT_EQ(pacing.Turn("10.0.0.2", t + 20), 0u);
  // A waiting check that fails keeps the line moving from its own turn.
  pacing.Failed("10.0.0.1", t + 1000);
  // The turns so far end at t+3001, so the next one is a second later at t+4001, which is 3001 ms
  // after t+1000.
  EXPECT_EQ(pacing.Turn("10.0.0.1", t + 1000), 3001u);
  // Once every turn has passed the address is free again.
  EXPECT_EQ(pacing.Turn("10.0.0.1", t + 5001), 0u);
}

TEST(PasswordPacing, ForgetsIdleAddressesWhenManyAreRemembered) {
  TPasswordPacing pacing;
  for (int i = 0; i < 1100; ++i) pacing.Failed("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 0);
  EXPECT_EQ(pacing.Size(), 1100u);
  pacing.Failed("10.9.9.9", 5000);
  EXPECT_EQ(pacing.Turn("10.9.9.9", 5000), 1001u);
  EXPECT_EQ(pacing.Size(), 1u);
}

// LoadFrom fills twelve columns in a fixed order. Dates are shown to the minute, and a zero date
// becomes 0000-00-00 00:00. Only Lang and the packet counts are numeric, and a packet count past
// 32 bits is shown whole.
TEST(ConnSettings, ColumnsInOrderWithTheSessionValues) {
  TConnSettings conn;
  TConnSessionValues s;
  s.sessionID = "0000002A";
  s.status = "Logged in";
  s.player = "Alice";
  s.language = 2;
  s.pc = "PC-1";
  s.ip = "198.51.100.7";
  s.proxy = "203.0.113.1";
  s.created = EncodeDateTime(2024, 3, 5, 9, 7, 59);
  s.loggedIn = 0;
  s.lastAction = EncodeDateTime(2024, 12, 31, 23, 59, 30);
  s.packetsIn = 17;
  s.packetsOut = 12345678901;
  conn.LoadFrom(s);
  const struct {
    const char* heading;
    const char* key;
    bool num;
    const char* value;
  } expected[] = {
      {"SessionID", "connID", false, "0000002A"},
      {"Status", "connStatus", false, "Logged in"},
      {"Player", "connPlayer", false, "Alice"},
      {"Lang", "connLanguage", true, "2"},
      {"PC", "connPC", false, "PC-1"},
      {"IP", "connIP", false, "198.51.100.7"},
      {"Proxy", "connProxyIP", false, "203.0.113.1"},
      {"Connect", "connCreated", false, "2024-03-05 09:07"},
      {"Login", "connLoggedIn", false, "0000-00-00 00:00"},
      {"LastAct", "connLastAction", false, "2024-12-31 23:59"},
      {"PacketsIn", "connPacketsIn", true, "17"},
      {"PacketsOut", "connPacketsOut", true, "12345678901"},
  };
  ASSERT_EQ(conn.Count(), std::size(expected));
  for (std::size_t i = 0; i < conn.Count(); ++i) {
    EXPECT_EQ(conn[i].heading, expected[i].heading);
    EXPECT_EQ(conn[i].AdminKey, expected[i].key);
    EXPECT_EQ(conn[i].isNum(), expected[i].num) << expected[i].heading;
    EXPECT_EQ(conn[i].Value, expected[i].value) << expected[i].heading;
  }
}

}  // namespace
}  // namespace vl
