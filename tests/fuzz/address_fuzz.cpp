// Address patterns, whitelists and URL hosts against any text (no name is
// ever looked up here).

#include <string>

#include "core/helpers/net.h"
#include "fuzz_check.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const std::size_t cut = in.find('\n');
  const std::string_view address = in.substr(0, cut);
  const std::string_view pattern = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 1);

  const bool match = MatchAddress(address, pattern, false);
  // A whitelist of that one pattern says the same.
  if (pattern.find_first_of("\r\n, \t") == std::string_view::npos && !pattern.empty())
    FUZZ_CHECK(MatchWhitelist(address, pattern, true, false) == match);
  for (const auto& entry : SplitWhitelist(in, true)) {
    FUZZ_CHECK(!entry.empty());
    FUZZ_CHECK(entry.find('\n') == std::string::npos);
    FUZZ_CHECK(entry.front() != ' ' && entry.back() != ' ');
  }
  // A dotted quad from the bytes matches itself and its wildcards, and no
  // other address.
  if (size >= 4) {
    const auto quad = [&](int last) {
      return std::to_string(data[0]) + "." + std::to_string(data[1]) + "." + std::to_string(data[2]) + "." +
             (last < 0 ? std::string("*") : std::to_string(last));
    };
    const std::string ip = quad(data[3]);
    FUZZ_CHECK(MatchAddress(ip, ip, false));
    FUZZ_CHECK(MatchAddress(ip, quad(-1), false));
    FUZZ_CHECK(!MatchAddress(ip, quad((data[3] + 1) % 256), false));
    FUZZ_CHECK(!MatchAddress(ip, "0:0:0:0:0:0:0:1", false));
  }

  const std::string host = UrlHost(in);
  FUZZ_CHECK(host.find('/') == std::string::npos && host.find('?') == std::string::npos);
  if (HostIsLoopback(host)) FUZZ_CHECK(!HostIsDomainName(host));
  FUZZ_CHECK(HostPart(in).find(':') == std::string::npos);
  FUZZ_CHECK(AddressWithProxy(address, "") == address);
  return 0;
}
