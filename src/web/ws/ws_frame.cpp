/*
 * Builds and parses WebSocket frames, and derives the handshake accept key. Outgoing frames are
 * written unmasked as final text or close frames. ReadFrame parses one client frame from the start
 * of a buffer. It reports one of three outcomes: more bytes are needed, the frame is refused, or
 * the frame yields an unmasked payload plus the byte count the caller must erase from its buffer.
 */
#include "web/ws/ws_frame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vl {

void AppendTextFrame(std::string& out, std::string_view payload) {
  const std::uint64_t n = payload.size();
  char head[10];
  std::size_t len = 0;
  // The first byte is FIN plus opcode 1. Server frames never set the mask bit, so the second byte
  // holds the bare length or its marker.
  head[len++] = static_cast<char>(0x81);
  if (n <= 125) {
    head[len++] = static_cast<char>(n);
  } else if (n <= 65535) {
    head[len++] = static_cast<char>(126);
    head[len++] = static_cast<char>((n >> 8) & 0xFF);
    head[len++] = static_cast<char>(n & 0xFF);
  } else {
    head[len++] = static_cast<char>(127);
    // Example: 70000 bytes gives 127 followed by eight big-endian bytes 00 00 00 00 00 01 11 70.
    for (int shift = 56; shift >= 0; shift -= 8) head[len++] = static_cast<char>((n >> shift) & 0xFF);
  }
  out.append(head, len);
  out += payload;
}

std::string EncodeTextFrame(std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 10);
  AppendTextFrame(frame, payload);
  return frame;
}

std::string EncodeCloseFrame(std::uint16_t code) {
  std::string frame;
  frame += static_cast<char>(0x88);
  frame += static_cast<char>(0x02);
  frame += static_cast<char>((code >> 8) & 0xFF);
  frame += static_cast<char>(code & 0xFF);
  return frame;
}

std::string WebSocketAccept(std::string_view key) {
  const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // This has room for the 28 Base64 characters of the 20-byte digest, plus the NUL that
  // EVP_EncodeBlock writes; len excludes that NUL.
  unsigned char out[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  const int len = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(len));
}

TFrameResult ReadFrame(std::string_view data, std::size_t maxPayload) {
  TFrameResult r;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  // With fewer than two bytes, r stays fsNeedMore with nothing consumed.
  if (data.size() < 2) return r;
  const unsigned opcode = byte(0) & 0x0F;
  if (opcode != 1) {
    r.status = TFrameStatus::fsError;
    r.error = "opcode " + std::to_string(opcode) + " not accepted";
    return r;
  }
  if ((byte(1) & 0x80) == 0) {
    r.status = TFrameStatus::fsError;
    r.error = "unmasked frame";
    return r;
  }
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t pos = 2;
  if (length == 126) {
    // The 16-bit extended length has not fully arrived yet.
    if (data.size() < 4) return r;
    length = (std::uint64_t{byte(2)} << 8) | byte(3);
    pos = 4;
  } else if (length == 127) {
    if (data.size() < 10) return r;
    length = 0;
    for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
    pos = 10;
  }
  if (length > maxPayload) {
    r.status = TFrameStatus::fsError;
    r.error = "payload of " + std::to_string(length) + " bytes";
    return r;
  }
  // The whole frame is not buffered yet, so nothing is consumed; the caller reads more and calls
  // again from the same start.
  if (data.size() < pos + 4 + length) return r;
  const unsigned char mask[4] = {byte(pos), byte(pos + 1), byte(pos + 2), byte(pos + 3)};
  pos += 4;
  r.payload.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < length; ++i)
    r.payload[i] = static_cast<char>(byte(pos + i) ^ mask[i & 3]);
  r.status = TFrameStatus::fsText;
  r.consumed = pos + static_cast<std::size_t>(length);
  return r;
}

}  // namespace vl
