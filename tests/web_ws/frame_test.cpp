// Frames in both directions, the accept key and the handshake head lines.

#include "web/ws/ws_frame.h"

#include <gtest/gtest.h>

#include "web/ws/ws_handshake.h"
#include "web/ws/ws_session.h"
#include "web_http/web_client.h"

namespace vl::testing {
namespace {

// The accept value is a function of the key alone, and the handshake answer embeds that same value
// after the Upgrade and Connection lines, ending with the blank line that closes the head.
TEST(WsFrame, AcceptKeyOfTheProtocolsSample) {
  EXPECT_EQ(WebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(HandshakeAnswer("dGhlIHNhbXBsZSBub25jZQ=="),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

// Each case pairs a payload size with the exact head expected for it, so the boundaries 125/126
// and 65535/65536 show where the length moves from the second byte to a 16-bit and then a 64-bit
// extended field.
TEST(WsFrame, OutgoingLengthsUseTheShortestForm) {
  struct Case {
    std::size_t size;
    std::string head;
  };
  // Server frames carry no mask, so the frame size is head plus payload: 65536 bytes take a
  // 10-byte head, giving 65546.
  const Case cases[] = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7D"},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, "\x81\x7E\xFF\xFF"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const auto& c : cases) {
    const std::string payload(c.size, 'p');
    const std::string frame = EncodeTextFrame(payload);
    EXPECT_EQ(frame.substr(0, c.head.size()), c.head) << c.size;
    EXPECT_EQ(frame.size(), c.head.size() + c.size) << c.size;
  }
  // A close frame carries a two-byte payload holding the code big-endian, so 4003 becomes the two
  // bytes after the length byte.
  EXPECT_EQ(EncodeCloseFrame(4003), "\x88\x02\x0F\xA3");
  // Quotes inside the text are escaped in the JSON, and the message always asks the client to
  // disconnect.
  EXPECT_EQ(KillMessage("Say \"bye\""), R"({"Command":"Message","Text":"Say \"bye\"","Disconnect":"Yes"})");
}

// ClientFrame takes the payload, then the opcode (text when left out) and whether to mask; only
// masked text frames of at most 65536 payload bytes read as fsText.
TEST(WsFrame, OnlyMaskedTextFramesUpToTheLimitAreAccepted) {
  struct Case {
    std::string frame;
    TFrameStatus status;
  };
  const std::string big(65536, 'x');
  const Case cases[] = {
      {ClientFrame("{\"Response\":\"Chat\"}"), TFrameStatus::fsText},
      {ClientFrame(big), TFrameStatus::fsText},
      {ClientFrame(std::string(126, 'y')), TFrameStatus::fsText},
      {ClientFrame("", 1), TFrameStatus::fsText},
      {ClientFrame("text", 1, false), TFrameStatus::fsError},          // unmasked
      {ClientFrame(big + "x"), TFrameStatus::fsError},                   // 65537 bytes
      {ClientFrame("ping", 9), TFrameStatus::fsError},
      {ClientFrame("pong", 10), TFrameStatus::fsError},
      {ClientFrame("\x03\xE8", 8), TFrameStatus::fsError},              // close
      {ClientFrame("bin", 2), TFrameStatus::fsError},
      {ClientFrame("more", 0), TFrameStatus::fsError},                  // continuation
  };
  for (const auto& c : cases) {
    const TFrameResult r = ReadFrame(c.frame);
    // The low four bits of the first byte are the opcode, printed so a failing case can be told
    // apart.
    EXPECT_EQ(r.status, c.status) << c.frame.size() << " bytes, opcode " << (c.frame[0] & 15);
    if (r.status == TFrameStatus::fsText) {
      EXPECT_EQ(r.consumed, c.frame.size());
    }
  }
  // FIN and the reserved bits are ignored.
  std::string noFin = ClientFrame("abc");
  // Clears FIN and sets all three reserved bits while keeping opcode 1, which must still read as
  // text.
  noFin[0] = 0x71;
  const TFrameResult r = ReadFrame(noFin);
  ASSERT_EQ(r.status, TFrameStatus::fsText);
  EXPECT_EQ(r.payload, "abc");
}

TEST(WsFrame, PartialFramesNeedMoreAndErrorsShowFromTheHead) {
  // Two frames back to back: a 300-byte payload needs the 16-bit length, so its head is 2 + 2 + 4
  // mask bytes = 8.
  const std::string frame = ClientFrame(std::string(300, 'z')) + ClientFrame("next");
  // Cuts 0, 1, 3 and 7 fall inside that 8-byte head and 299 inside the payload, so none is a whole
  // frame yet.
  for (std::size_t cut : {0u, 1u, 3u, 7u, 299u}) EXPECT_EQ(ReadFrame(frame.substr(0, cut)).status, TFrameStatus::fsNeedMore) << cut;
  const TFrameResult first = ReadFrame(frame);
  ASSERT_EQ(first.status, TFrameStatus::fsText);
  EXPECT_EQ(first.payload, std::string(300, 'z'));
  // consumed covers only the first frame, so reading from there yields the second one intact.
  EXPECT_EQ(ReadFrame(std::string_view(frame).substr(first.consumed)).payload, "next");

  // A 64-bit length beyond the limit is refused before its payload arrives.
  const std::string huge("\x81\xFF\x00\x00\x00\x01\x00\x00\x00\x00", 10);
  // The length field here says 2^32 bytes, far past 65536, so the error shows from these 10 bytes
  // alone.
  EXPECT_EQ(ReadFrame(huge).status, TFrameStatus::fsError);
  // A masked, empty ping is refused from its two head bytes, before its mask key has even arrived.
  EXPECT_EQ(ReadFrame(std::string("\x89\x80", 2)).status, TFrameStatus::fsError);
}

TEST(WsHandshakeHead, LinesGiveAdminFlagHostsKeyAndProxyAddress) {
  TWsHandshake hs;
  // Header names match in any case, values are trimmed and the port dropped; the second argument
  // names the header taken as the proxy address.
  for (const char* line : {"GET /Admin HTTP/1.1", "HOST:  poker.example.com:8080 ", "Origin: https://poker.example.com",
                           "Sec-WebSocket-Key:   abc==  ", "x-forwarded-for: 10.0.0.9", "X-Other: 1"})
    hs.AddLine(line, "X-Forwarded-For");
  EXPECT_TRUE(hs.isAdmin);
  EXPECT_EQ(hs.host, "poker.example.com");
  EXPECT_EQ(hs.originHost, "poker.example.com");
  EXPECT_TRUE(hs.SameOrigin());
  EXPECT_EQ(hs.key, "abc==");
  EXPECT_TRUE(hs.hasProxyIP);
  EXPECT_EQ(hs.proxyIP, "10.0.0.9");

  TWsHandshake player;
  // With an empty proxy header name, no forwarded address is taken even when the header is
  // present.
  for (const char* line : {"GET / HTTP/1.1", "Host: 127.0.0.1:8080", "x-forwarded-for: 10.0.0.9"}) player.AddLine(line, "");
  EXPECT_FALSE(player.isAdmin);
  EXPECT_FALSE(player.hasProxyIP);
  EXPECT_FALSE(player.SameOrigin());  // no Origin at all
  player.AddLine("Origin: http://127.0.0.2:8080", "");
  EXPECT_FALSE(player.SameOrigin());
  player.AddLine("Origin: http://127.0.0.1", "");
  EXPECT_TRUE(player.SameOrigin());
}

}  // namespace
}  // namespace vl::testing
