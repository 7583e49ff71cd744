/*
 * Puts peer addresses, whether read from a socket or given as text such as a proxy header, into
 * the one text form that limits and logs compare, and decides whose proxy header is believed. The
 * text overload trims blanks and one pair of brackets, parses, and hands the result to the address
 * overload.
 */
#include "web/connect/peer_address.h"

#include "core/helpers/net.h"
#include "core/settings/settings_table.h"

namespace vl {

std::string NormalizePeerAddress(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().to_string();
  const boost::asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  const boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  unsigned char raw[16];
  for (std::size_t i = 0; i < 16; ++i) raw[i] = bytes[i];
  return FormatIPv6(raw);
}

std::string NormalizePeerAddress(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string_view bare = text;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(bare), ec);
  if (ec) return std::string(text);
  return NormalizePeerAddress(address);
}

bool ProxyHeaderTrusted(std::string_view peerIP) {
  return IsLoopbackAddress(peerIP) || MatchWhitelist(peerIP, SysVar(vtMaxWhitelist).GetsValue(), true, true);
}

}  // namespace vl
