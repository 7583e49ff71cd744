#pragma once
// The one text form of a peer address that limits, whitelists, the blacklist
// and the logs all compare: IPv4 as a dotted quad (also when it arrives
// IPv4-mapped on an IPv6 socket), IPv6 as eight groups without "::"
// shortening ("0:0:0:0:0:0:0:1").

#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace vl {

std::string NormalizePeerAddress(const boost::asio::ip::address& address);
// The same for an address given as text (a proxy header, "[::1]"); text that
// is no address comes back trimmed but otherwise as it was.
std::string NormalizePeerAddress(std::string_view text);

// Whether a request from this peer may name the client's address in the
// ProxyIPHeader header: only a proxy does, so only the loopback addresses and
// the addresses on MaxWhitelist (where a proxy's address is listed anyway,
// since all its clients arrive from it) are believed. Anyone else could
// otherwise pick any address, and so dodge the bad-password block and the
// API whitelist.
bool ProxyHeaderTrusted(std::string_view peerIP);

}  // namespace vl
