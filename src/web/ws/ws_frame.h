#pragma once
// The WebSocket frames the server speaks: masked text frames in, unmasked
// text and close frames out, and the opening handshake's accept key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// The largest text payload accepted from a client.
inline constexpr std::size_t kMaxFramePayload = 65536;

// 0x81, the length (7 bits, 126 + 16 bits or 127 + 64 bits, network order)
// and the payload unmasked.
std::string EncodeTextFrame(std::string_view payload);
// The same frame appended to out (no buffer of its own).
void AppendTextFrame(std::string& out, std::string_view payload);
// 0x88, 0x02 and the code in network order; no reason text.
std::string EncodeCloseFrame(std::uint16_t code);

// Base64(SHA-1(key + the protocol's GUID)).
std::string WebSocketAccept(std::string_view key);

enum class TFrameStatus { fsNeedMore, fsText, fsError };

struct TFrameResult {
  TFrameStatus status = TFrameStatus::fsNeedMore;
  std::size_t consumed = 0;  // bytes of the frame (fsText only)
  std::string payload;       // unmasked (fsText only)
  std::string error;         // why (fsError only)
};

// Reads one frame from the start of data. Only a masked text frame
// (opcode 1) of at most maxPayload bytes is accepted; the FIN and reserved
// bits are ignored. Errors are found as soon as the frame's head shows
// them, before its payload arrives.
TFrameResult ReadFrame(std::string_view data, std::size_t maxPayload = kMaxFramePayload);

}  // namespace vl
