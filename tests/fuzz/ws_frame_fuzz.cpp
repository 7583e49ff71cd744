// The WebSocket frame reader against any bytes a client may send.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "web/ws/ws_frame.h"

namespace {

using namespace vl;

// A client's frame of payload with the given mask, length in its shortest form.
std::string MaskedFrame(std::string_view payload, const unsigned char mask[4]) {
  std::string f;
  f += static_cast<char>(0x81);
  const std::size_t n = payload.size();
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else if (n <= 0xFFFF) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(0x80 | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF);
  }
  for (int i = 0; i < 4; ++i) f += static_cast<char>(mask[i]);
  for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const TFrameResult r = ReadFrame(in);
  switch (r.status) {
    case TFrameStatus::fsError:
      FUZZ_CHECK(!r.error.empty());
      // Errors come from the head: more bytes cannot mend them.
      FUZZ_CHECK(ReadFrame(std::string(in) + std::string(8, '\0')).status == TFrameStatus::fsError);
      break;
    case TFrameStatus::fsNeedMore:
      FUZZ_CHECK(r.consumed == 0 && r.payload.empty());
      break;
    case TFrameStatus::fsText: {
      FUZZ_CHECK(r.consumed >= 6 && r.consumed <= size);
      FUZZ_CHECK(r.payload.size() <= kMaxFramePayload);
      FUZZ_CHECK(r.consumed - r.payload.size() <= 14);
      // The frame alone, or followed by the next one's first byte, reads the same.
      const std::string_view frame = in.substr(0, r.consumed);
      for (const std::string& again : {std::string(frame), std::string(frame) + '\x81'}) {
        const TFrameResult a = ReadFrame(again);
        FUZZ_CHECK(a.status == TFrameStatus::fsText && a.consumed == r.consumed && a.payload == r.payload);
      }
      // A frame cut short is never taken for a whole one.
      for (std::size_t k = 0; k < r.consumed; k += 1 + k / 4)
        FUZZ_CHECK(ReadFrame(in.substr(0, k)).status != TFrameStatus::fsText);
      // Written again with the same mask in the shortest form, it reads back.
      const std::size_t len7 = static_cast<unsigned char>(in[1]) & 0x7F;
      const std::size_t maskAt = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
      const std::string rewritten = MaskedFrame(r.payload, data + maskAt);
      const TFrameResult b = ReadFrame(rewritten);
      FUZZ_CHECK(b.status == TFrameStatus::fsText && b.consumed == rewritten.size() && b.payload == r.payload);
      break;
    }
  }
  // The server's own frame carries the bytes unchanged after its head.
  const std::string out = EncodeTextFrame(in);
  const std::size_t head = size < 126 ? 2 : size <= 0xFFFF ? 4 : 10;
  FUZZ_CHECK(out.size() == head + size && static_cast<unsigned char>(out[0]) == 0x81);
  FUZZ_CHECK(std::string_view(out).substr(head) == in);
  return 0;
}
