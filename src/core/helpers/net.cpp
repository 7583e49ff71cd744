/*
 * Matches address texts against whitelist patterns and parses host names out of URLs and host:port
 * texts. MatchAddress sorts each pattern by its text: one with ":" is IPv6, one with "*" or a
 * valid dotted quad is IPv4, and anything else is a host name. A host name is resolved through
 * getaddrinfo into addresses of the address's own family, and those are then compared group by
 * group like any other pattern. IPv6 results are written by FormatIPv6, so they have the same
 * eight-group form as the addresses they are compared with. SplitWhitelist turns a setting into
 * patterns, and MatchWhitelist tries each of them in turn.
 */
#include "core/helpers/net.h"

#include "core/helpers/strings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace vl {

namespace {


// An empty text is not a number, so a doubled or trailing dot such as "1..2.3" fails the IPv4
// check.
bool IsAllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Dotted quad of numbers 0-255.
bool IsIPv4Text(std::string_view s) {
  // Each part must be one to three digits with a value of at most 255, and there must be exactly
  // four parts. So "1.2.3" (three parts) and "1.2.3.4." (an empty fifth part) both fail.
  int parts = 0;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    // The size limit comes first, so v is at most 999 and cannot overflow.
    if (part.size() > 3 || !IsAllDigits(part)) return false;
    int v = 0;
    for (char c : part) v = v * 10 + (c - '0');
    if (v > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Compares group by group; the pattern's groups past what it has are empty.
bool MatchGroups(std::string_view address, std::string_view pattern, char sep, int groups,
                 bool ignoreCase) {
  for (int g = 0; g < groups; ++g) {
    const std::size_t a = address.find(sep);
    const std::size_t p = pattern.find(sep);
    const std::string_view ag = address.substr(0, a);
    const std::string_view pg = pattern.substr(0, p);
    // "*" is tested before the comparison, so it accepts any single group, an empty one included.
    if (pg != "*" && !(ignoreCase ? AsciiEqualsNoCase(ag, pg) : ag == pg)) return false;
    // Once the last separator is passed, the rest becomes empty, so every later group compares as
    // "".
    address = a == std::string_view::npos ? std::string_view() : address.substr(a + 1);
    pattern = p == std::string_view::npos ? std::string_view() : pattern.substr(p + 1);
  }
  return true;
}

bool MatchSameFamily(std::string_view address, std::string_view pattern, bool v6) {
  // IPv6 hex digits compare in any letter case.
  return v6 ? MatchGroups(address, pattern, ':', 8, true)
            : MatchGroups(address, pattern, '.', 4, false);
}

// Frees the getaddrinfo list on every return path of Resolve.
struct AddrInfoFree {
  void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

// The addresses of a host name in the wanted family.
std::vector<std::string> Resolve(std::string_view name, bool v6) {
  std::vector<std::string> result;
  // The family hint limits results to the address's family, and SOCK_STREAM keeps each address
  // from being listed again for every socket type.
  addrinfo hints{};
  hints.ai_family = v6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  // getaddrinfo needs a NUL-terminated name, hence the copy. A failed lookup gives no addresses,
  // so the pattern matches nothing.
  if (getaddrinfo(std::string(name).c_str(), nullptr, &hints, &raw) != 0) return result;
  std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
  for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    // inet_ntop would shorten IPv6 with "::". FormatIPv6 keeps all eight groups, so the result
    // compares group by group with the address.
    if (ai->ai_family == AF_INET6) {
      unsigned char bytes[16];
      std::memcpy(bytes, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
      result.push_back(FormatIPv6(bytes));
    } else if (ai->ai_family == AF_INET) {
      char buf[INET_ADDRSTRLEN];
      const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) result.emplace_back(buf);
    }
  }
  return result;
}

}  // namespace

bool MatchAddress(std::string_view address, std::string_view pattern, bool resolveNames) {
  const bool addressV6 = address.find(':') != std::string_view::npos;
  if (pattern.find(':') != std::string_view::npos) {
    return addressV6 && MatchSameFamily(address, pattern, true);
  }
  if (pattern.find('*') != std::string_view::npos || IsIPv4Text(pattern)) {
    return !addressV6 && MatchSameFamily(address, pattern, false);
  }
  // An empty pattern never matches, and names are looked up only when the caller allows the
  // blocking lookup.
  if (!resolveNames || pattern.empty()) return false;
  for (const std::string& resolved : Resolve(pattern, addressV6)) {
    if (MatchSameFamily(address, resolved, addressV6)) return true;
  }
  return false;
}

std::vector<std::string> SplitWhitelist(std::string_view list, bool commaSeparated) {
  std::vector<std::string> entries;
  auto addEntry = [&](std::string_view e) {
    e = Trim(e, " \t\r\n");
    if (!e.empty()) entries.emplace_back(e);
  };
  while (!list.empty()) {
    const std::size_t nl = list.find('\n');
    std::string_view line = list.substr(0, nl);
    if (commaSeparated) {
      for (std::size_t c; (c = line.find(", ")) != std::string_view::npos;) {
        addEntry(line.substr(0, c));
        line.remove_prefix(c + 2);
      }
    }
    addEntry(line);
    // A text ending in "\n" leaves an empty rest, which ends the loop with no blank entry.
    if (nl == std::string_view::npos) break;
    list.remove_prefix(nl + 1);
  }
  return entries;
}

bool MatchWhitelist(std::string_view address, std::string_view list, bool commaSeparated,
                    bool resolveNames) {
  // The list is split again on each call, and the first matching entry decides. Each host-name
  // entry may wait on DNS.
  for (const std::string& pattern : SplitWhitelist(list, commaSeparated)) {
    if (MatchAddress(address, pattern, resolveNames)) return true;
  }
  return false;
}

bool IsLoopbackAddress(std::string_view address) {
  // Exact text only, in the server's eight-group form; "::1" is not recognised here.
  return address == "127.0.0.1" || address == "0:0:0:0:0:0:0:1";
}

// Each group is two bytes, high byte first, written in lower-case hex without leading zeros.
// Loopback gives "0:0:0:0:0:0:0:1".
std::string FormatIPv6(const unsigned char (&bytes)[16]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The longest result is eight groups of four digits plus seven colons, which is 39 characters.
  out.reserve(40);
  for (int g = 0; g < 8; ++g) {
    if (g > 0) out.push_back(':');
    const unsigned v = static_cast<unsigned>(bytes[2 * g]) << 8 | bytes[2 * g + 1];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      // shift == 0 makes an all-zero group write "0" rather than nothing.
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
  }
  return out;
}

std::string AddressWithProxy(std::string_view ip, std::string_view proxyIp) {
  std::string out(ip);
  if (!proxyIp.empty()) {
    out.append(" (proxy ");
    out.append(proxyIp);
    out.push_back(')');
  }
  return out;
}

std::string HostPart(std::string_view text) {
  // "host:80" gives "host", but "host" alone gives "", not the text itself.
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
}

std::string UrlHost(std::string_view url) {
  std::string_view rest = url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }
  // The path is cut before the "@" search, so an "@" in a path or query is not mistaken for a user
  // part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    // If there is no closing bracket, the rest is kept as it is, port included.
    return std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool HostIsDomainName(std::string_view host) {
  if (!host.empty() && host.front() == '[') return false;  // an IPv6 literal
  host = host.substr(0, host.rfind(':'));
  const std::size_t dot = host.rfind('.');
  if (dot == std::string_view::npos) return false;
  return !IsAllDigits(host.substr(dot + 1));
}

bool HostIsLoopback(std::string_view host) {
  // Both bracketed IPv6 spellings are listed, since hosts taken from URLs keep their brackets.
  return AsciiEqualsNoCase(host, "localhost") || host == "127.0.0.1" ||
         host == "[0:0:0:0:0:0:0:1]" || host == "[::1]";
}

}  // namespace vl
