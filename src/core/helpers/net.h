#pragma once
// Network address texts: wildcard matching, whitelists and host names.
// IPv4 addresses are dotted quads; IPv6 addresses are eight groups without
// "::" shortening ("0:0:0:0:0:0:0:1").

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// True when the address matches the pattern group by group ("*" matches any
// one group; missing groups are empty). A pattern with ":" is IPv6, one with
// "*" or a dotted quad IPv4, anything else a host name, which is resolved
// only when resolveNames is set (and may block on DNS). Different families
// never match.
bool MatchAddress(std::string_view address, std::string_view pattern, bool resolveNames);

// The patterns of a whitelist setting: one per line, and also separated by
// ", " when commaSeparated; blank entries dropped, entries trimmed.
std::vector<std::string> SplitWhitelist(std::string_view list, bool commaSeparated);
// True when any entry of the whitelist matches the address.
bool MatchWhitelist(std::string_view address, std::string_view list, bool commaSeparated,
                    bool resolveNames);
// "127.0.0.1" or "0:0:0:0:0:0:0:1".
bool IsLoopbackAddress(std::string_view address);

// The text of a 16-byte IPv6 address in the form the server writes.
std::string FormatIPv6(const unsigned char (&bytes)[16]);

// ip, or ip + " (proxy " + proxyIp + ")" when a proxy address is known.
std::string AddressWithProxy(std::string_view ip, std::string_view proxyIp);
// The text before the first ":", empty when there is none.
std::string HostPart(std::string_view text);
// The host of a URL: no scheme, user, port, path or query; an IPv6 host keeps
// its brackets.
std::string UrlHost(std::string_view url);
// True when the host (port removed) has a "." and its last label is not a
// number: a domain name rather than an IPv4 address or "localhost".
bool HostIsDomainName(std::string_view host);
// True for "localhost", "127.0.0.1", "[0:0:0:0:0:0:0:1]" and "[::1]".
bool HostIsLoopback(std::string_view host);

}  // namespace vl
