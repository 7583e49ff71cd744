/*
 * Checks the address helpers: wildcard matching of IPv4 and IPv6 addresses against patterns,
 * optional host-name lookup, splitting and matching whitelists, eight-group IPv6 formatting, and
 * pulling out or classifying the host in host:port strings and URLs. Each table-driven test runs
 * every case through the function under test and prints the inputs on failure, so the failing case
 * is named in the output. The cases fix matching as textual and group by group, with no expansion
 * of shortened IPv6 forms.
 */
#include "core/helpers/net.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// Each pattern group must be '*' or equal the address group as text; the group count and the
// address family must agree, so a short pattern or the other family fails, while hex letters
// compare without regard to case.
TEST(MatchAddress, ComparesGroupByGroup) {
  struct Case {
    const char* address;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20", true},
      {"192.168.1.20", "192.168.1.*", true},
      {"192.168.1.20", "*.*.*.*", true},
      {"192.168.1.20", "192.*.1.20", true},
      {"192.168.1.20", "192.168.*", false},    // missing groups are empty, not wild
      {"192.168.1.20", "192.168.1.2", false},  // groups compare whole
      {"192.168.1.20", "192.168.1.200", false},
      {"192.168.1.20", "192.168.01.20", false},  // as text, not as numbers
      {"10.0.0.1", "192.168.1.*", false},
      {"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1", true},
      {"2001:db8:0:0:0:0:0:7", "2001:db8:*:*:*:*:*:*", true},
      {"2001:db8:0:0:0:0:0:7", "2001:DB8:0:0:0:0:0:7", true},  // hex in any case
      {"2001:db8:0:0:0:0:0:7", "2001:db8:*", false},
      {"0:0:0:0:0:0:0:1", "::1", false},                       // "::" is not expanded
      {"0:0:0:0:0:0:0:1", "127.0.0.1", false},                 // families differ
      {"0:0:0:0:0:0:0:1", "*.*.*.*", false},
      {"127.0.0.1", "0:0:0:0:0:0:0:1", false},
      {"127.0.0.1", "*:*:*:*:*:*:*:*", false},
      {"127.0.0.1", "localhost", false},  // names match only when resolved
      {"127.0.0.1", "", false},
  };
  for (const auto& c : cases) {
    // The third argument false turns off name lookup, which is why "localhost" cannot match in
    // this table.
    EXPECT_EQ(MatchAddress(c.address, c.pattern, false), c.expected)
        << c.address << " ~ " << c.pattern;
  }
}

// With lookup on, a host-name pattern matches when it resolves to the address; a name that does
// not resolve gives false rather than an error.
TEST(MatchAddress, ResolvesHostNamesWhenAsked) {
  EXPECT_TRUE(MatchAddress("127.0.0.1", "localhost", true));
  EXPECT_FALSE(MatchAddress("10.1.2.3", "localhost", true));
  EXPECT_FALSE(MatchAddress("127.0.0.1", "no-such-host.invalid", true));
}

TEST(Whitelist, SplitsAndMatchesEntries) {
  // Without the comma flag, entries are split on line ends only, and CR characters, empty lines
  // and blanks around an entry are dropped.
  EXPECT_EQ(SplitWhitelist("10.0.0.*\r\n\n 192.168.1.5 \n", false),
            (std::vector<std::string>{"10.0.0.*", "192.168.1.5"}));
  // With the second argument true, commas also separate entries, and commas and line ends can be
  // mixed in one list.
  EXPECT_EQ(SplitWhitelist("10.0.0.*, 192.168.1.5\n1.2.3.4", true),
            (std::vector<std::string>{"10.0.0.*", "192.168.1.5", "1.2.3.4"}));
  // With the comma flag off, the whole line stays one entry, blank after the comma included.
  EXPECT_EQ(SplitWhitelist("10.0.0.*, 192.168.1.5", false),
            (std::vector<std::string>{"10.0.0.*, 192.168.1.5"}));

  const char* list = "10.0.0.*\n2001:db8:*:*:*:*:*:*";
  // An address passes when any entry matches it, and entries of both families may share one list.
  EXPECT_TRUE(MatchWhitelist("10.0.0.9", list, false, false));
  EXPECT_TRUE(MatchWhitelist("2001:db8:1:2:3:4:5:6", list, false, false));
  EXPECT_FALSE(MatchWhitelist("10.0.1.9", list, false, false));
  // An empty list matches nothing.
  EXPECT_FALSE(MatchWhitelist("10.0.0.9", "", false, false));
  EXPECT_TRUE(MatchWhitelist("1.2.3.4", "5.6.7.8, 1.2.3.4", true, false));

  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackAddress("0:0:0:0:0:0:0:1"));
  // Loopback is recognised in the full eight-group form only; the shortened "::1" is not.
  EXPECT_FALSE(IsLoopbackAddress("::1"));
}

// Each pair of bytes becomes one group in lower-case hex without leading zeros, and runs of zero
// groups are written out rather than shortened to "::".
TEST(FormatIPv6, WritesEightGroupsWithoutShortening) {
  unsigned char loopback[16] = {};
  loopback[15] = 1;
  EXPECT_EQ(FormatIPv6(loopback), "0:0:0:0:0:0:0:1");
  // Traced: 0x20,0x01 gives 2001, 0x0d,0xb8 gives db8, six zero bytes give three 0 groups,
  // 0xAB,0xCD gives abcd and 0x00,0x70 gives 70.
  const unsigned char doc[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 0x70};
  EXPECT_EQ(FormatIPv6(doc), "2001:db8:0:0:0:0:abcd:70");
}

TEST(HostTexts, ProxiesHostsAndLoopback) {
  EXPECT_EQ(AddressWithProxy("1.2.3.4", ""), "1.2.3.4");
  // A non-empty proxy address is appended in parentheses; an empty one leaves the address
  // unchanged.
  EXPECT_EQ(AddressWithProxy("1.2.3.4", "10.0.0.1"), "1.2.3.4 (proxy 10.0.0.1)");

  EXPECT_EQ(HostPart("example.com:8080"), "example.com");
  // Without a colon there is no port separator, so the host part comes back empty.
  EXPECT_EQ(HostPart("example.com"), "");

  // UrlHost drops scheme, user info, port, path and query, keeps the host's case and any IPv6
  // brackets; with no scheme the text up to the first slash is the host.
  struct UrlCase {
    const char* url;
    const char* host;
  } urls[] = {
      {"http://example.com/path?q=1", "example.com"},
      {"https://Example.com:8443", "Example.com"},
      {"http://user:pw@host.net:81/x", "host.net"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "[0:0:0:0:0:0:0:1]"},
      {"http://[::1]", "[::1]"},
      {"example.org/a", "example.org"},
      {"http://", ""},
  };
  for (const auto& c : urls) EXPECT_EQ(UrlHost(c.url), c.host) << c.url;

  // Dotted names pass even with digits in a label and with a port, while dotted IPv4 addresses, a
  // bare name such as localhost and bracketed IPv6 do not.
  struct DomainCase {
    const char* host;
    bool expected;
  } domains[] = {
      {"example.com", true},  {"poker.example.co.uk:443", true}, {"a.b2", true},
      {"192.168.1.1", false}, {"192.168.1.1:80", false},         {"localhost", false},
      {"localhost:80", false}, {"[::1]", false},                  {"", false},
  };
  for (const auto& c : domains) EXPECT_EQ(HostIsDomainName(c.host), c.expected) << c.host;

  for (const char* h : {"localhost", "LocalHost", "127.0.0.1", "[0:0:0:0:0:0:0:1]", "[::1]"}) {
    EXPECT_TRUE(HostIsLoopback(h)) << h;
  }
  // Other 127 addresses, unbracketed "::1" and names that only start with localhost are not.
  for (const char* h : {"127.0.0.2", "::1", "localhost.example.com", "example.com", ""}) {
    EXPECT_FALSE(HostIsLoopback(h)) << h;
  }
}

}  // namespace
}  // namespace vl
