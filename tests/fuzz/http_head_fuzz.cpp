// What the server makes of a request head: the WebSocket handshake's lines
// and the answer built from them, the request path and URL-encoded values.

#include <string>

#include "core/helpers/escape.h"
#include "core/helpers/utf8.h"
#include "fuzz_check.h"
#include "web/ws/ws_frame.h"
#include "web/ws/ws_handshake.h"

namespace {

using namespace vl;

bool Trimmed(std::string_view s) {
  return s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t');
}

std::size_t CountLineEnds(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const std::string_view proxyHeader = size > 0 && (data[0] & 1) ? "X-Forwarded-For" : "";

  TWsHandshake hs;
  std::size_t start = 0;
  while (start <= in.size()) {
    std::size_t lf = in.find('\n', start);
    if (lf == std::string_view::npos) lf = in.size();
    std::string_view line = in.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    hs.AddLine(line, proxyHeader);

    // The path of any line, taken as a request target.
    if (const auto path = DecodeWebPath(line)) {
      FUZZ_CHECK(SanitizeUtf8(*path) == *path);
      for (const char32_t cp : DecodeUtf8(*path)) FUZZ_CHECK(cp >= 0x20 && (cp < 0x7F || cp > 0x9F));
      // Written fully encoded, it decodes to itself.
      FUZZ_CHECK(DecodeWebPath(UrlEncode(*path)) == path);
    }
    const std::string value = UrlDecode(line);
    FUZZ_CHECK(SanitizeUtf8(value) == value);
    FUZZ_CHECK(UrlDecode(UrlEncode(line)) == SanitizeUtf8(line));
    start = lf + 1;
  }

  FUZZ_CHECK(Trimmed(hs.key));
  FUZZ_CHECK(!hs.hasProxyIP || !proxyHeader.empty());
  FUZZ_CHECK(!hs.SameOrigin() || (hs.hasOrigin && hs.originHost == hs.host));
  // The answer is a fixed head whatever the key: nothing of the client's
  // text can add or end a header line.
  const std::string answer = HandshakeAnswer(hs.key);
  FUZZ_CHECK(answer.ends_with("\r\n\r\n"));
  FUZZ_CHECK(CountLineEnds(answer) == CountLineEnds(HandshakeAnswer("dGhlIHNhbXBsZSBub25jZQ==")));
  FUZZ_CHECK(answer.find(WebSocketAccept(hs.key)) != std::string::npos);
  return 0;
}
