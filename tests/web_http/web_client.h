/*
 * TRawClient wraps one blocking IPv4 loopback socket and gathers received bytes into a buffer. Its
 * Wait functions poll against a deadline and append what arrives, while Take removes bytes from
 * the front, so readers consume the stream in order. ReadHttpReply parses one response out of that
 * buffer and leaves any later bytes, such as WebSocket frames after a 101, for ReadServerFrame.
 * HttpGet, WsRequest, ClientFrame and WsOpen build requests and frames on top of this.
 */
#pragma once
// A tiny blocking HTTP and WebSocket client over a plain loopback socket,
// for the web front's tests. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::testing {

class TRawClient {
 public:
  // from: the loopback address to connect from ("127.0.0.2" ...), so that a
  // test can be several clients' addresses; null for the system's choice.
  explicit TRawClient(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding before connecting fixes the source address. The port stays zero, so the system picks
    // one.
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        throw std::runtime_error(std::string("cannot bind to ") + from);
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    // Disabling Nagle's delay sends small writes, such as frames sent piece by piece, at once
    // instead of holding them to merge.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~TRawClient() { Close(); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  void Close() {
    // Setting fd_ to -1 makes Close safe to call twice, including from the destructor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Ends the sending side: the server reads the end of the stream, while
  // this side still reads what comes.
  void Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
      // would end the test. Partial sends loop over the rest.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what arrives within the time; false at end of stream (or error).
  bool ReadSome(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout or poll error returns true, not end of stream, so callers go back and check their
    // deadline.
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return true;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Zero means the peer closed, and an error is treated the same way. eof_ stays set from then
    // on.
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  // Waits until `in_` holds at least n bytes; false when the stream ended or
  // the time ran out first.
  bool WaitBytes(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (in_.size() < n) {
      // The remaining time is recomputed each round, so several short reads together never wait
      // past the limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || eof_) return false;
      // At end of stream this succeeds only if the final read brought enough bytes.
      if (!ReadSome(left)) return in_.size() >= n;
    }
    return true;
  }

  bool WaitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The whole buffer is searched, so text already received returns at once.
    while (in_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || eof_) return false;
      // The result is ignored because eof_ is checked at the top of the next round.
      ReadSome(left);
    }
    return true;
  }

  // True when the server closes the connection within the time.
  bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!eof_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ReadSome(left);
    }
    return true;
  }

  std::string Take(std::size_t n) {
    // substr clamps, so asking for more than is buffered returns everything.
    std::string out = in_.substr(0, n);
    in_.erase(0, n);
    return out;
  }
  std::string& Buffer() { return in_; }
  bool Eof() const { return eof_; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string in_;
  bool eof_ = false;
};

struct THttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Names compare without regard to case and the first match wins. An absent header returns an
  // empty string, the same as an empty value.
  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < n.size() && same; ++i) same = std::tolower(n[i]) == std::tolower(name[i]);
      if (same) return v;
    }
    return {};
  }
};

// Reads one answer: the head, then Content-Length bytes (or up to the close).
inline std::optional<THttpReply> ReadHttpReply(TRawClient& client,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!client.WaitFor("\r\n\r\n", limit)) return std::nullopt;
  const std::size_t end = client.Buffer().find("\r\n\r\n");
  // The head is consumed through the blank line, so the body or frames that follow stay buffered.
  const std::string head = client.Take(end + 4);
  THttpReply reply;
  std::size_t pos = head.find("\r\n");
  const std::string status = head.substr(0, pos);
  if (status.size() < 12) return std::nullopt;
  // The code is the three characters after "HTTP/1.1 "; for example "HTTP/1.1 404" gives 404.
  // Lines shorter than 12 characters are rejected.
  reply.status = std::stoi(status.substr(9, 3));
  // Each round takes the line after pos and stops at the empty line that ends the head.
  while (pos + 2 < head.size()) {
    const std::size_t next = head.find("\r\n", pos + 2);
    const std::string line = head.substr(pos + 2, next - pos - 2);
    pos = next;
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace_back(line.substr(0, colon), value);
  }
  const std::string length = reply.Header("Content-Length");
  if (!length.empty()) {
    const std::size_t n = std::stoul(length);
    if (!client.WaitBytes(n, limit)) return std::nullopt;
    reply.body = client.Take(n);
  } else if (reply.status != 304 && reply.status != 101) {
    client.WaitClosed(limit);
    reply.body = client.Take(client.Buffer().size());
  }
  return reply;
}

// One request on a new connection.
inline std::optional<THttpReply> HttpGet(int port, const std::string& target,
                                         const std::vector<std::string>& headers = {}) {
  TRawClient client(port);
  // The Host names the port connected to, and extra headers are passed as complete "Name: value"
  // lines.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& h : headers) request += h + "\r\n";
  request += "\r\n";
  client.Send(request);
  return ReadHttpReply(client);
}

// ---- WebSocket.

// The handshake head; origin empty leaves the Origin header out.
inline std::string WsRequest(const std::string& path, const std::string& host, const std::string& origin,
                             const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==") {
  std::string r = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  if (!key.empty()) r += "Sec-WebSocket-Key: " + key + "\r\n";
  r += "Sec-WebSocket-Version: 13\r\n\r\n";
  return r;
}

// A client frame, masked unless told otherwise.
inline std::string ClientFrame(std::string_view payload, unsigned opcode = 1, bool masked = true) {
  std::string f;
  // The FIN bit is set, so each call produces one complete message. Opcode 1 is text.
  f += static_cast<char>(0x80 | opcode);
  const std::uint64_t n = payload.size();
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  // Lengths up to 125 fit in 7 bits, 126 adds a 16-bit length and 127 a 64-bit big-endian one. For
  // example, 300 masked bytes give the header bytes FE 01 2C.
  if (n <= 125) {
    f += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (n <= 65535) {
    f += static_cast<char>(maskBit | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(maskBit | 127);
    for (int s = 56; s >= 0; s -= 8) f += static_cast<char>((n >> s) & 0xFF);
  }
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) f.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i)
    f += masked ? static_cast<char>(payload[i] ^ mask[i & 3]) : payload[i];
  return f;
}

struct TServerFrame {
  unsigned opcode = 0;
  std::string payload;
  // The close code of a close frame.
  int CloseCode() const {
    // The code is the first two payload bytes, big-endian; bytes 03 E8 give 1000. A payload
    // shorter than two bytes gives -1.
    return payload.size() >= 2
               ? (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1])
               : -1;
  }
};

// Reads one unmasked server frame.
inline std::optional<TServerFrame> ReadServerFrame(TRawClient& client,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The header is awaited in stages as the length field demands. Nothing is taken until the whole
  // frame is buffered, so a timeout leaves the buffer untouched.
  if (!client.WaitBytes(2, limit)) return std::nullopt;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(client.Buffer()[i]); };
  TServerFrame frame;
  frame.opcode = b(0) & 0x0F;
  std::uint64_t n = b(1) & 0x7F;
  std::size_t head = 2;
  if (n == 126) {
    if (!client.WaitBytes(4, limit)) return std::nullopt;
    n = (std::uint64_t{b(2)} << 8) | b(3);
    head = 4;
  } else if (n == 127) {
    if (!client.WaitBytes(10, limit)) return std::nullopt;
    n = 0;
    for (std::size_t i = 2; i < 10; ++i) n = (n << 8) | b(i);
    head = 10;
  }
  if (!client.WaitBytes(head + n, limit)) return std::nullopt;
  client.Take(head);
  frame.payload = client.Take(static_cast<std::size_t>(n));
  return frame;
}

// Sends the handshake and reads the 101 head; the status, or 0 when the
// server closed the connection instead.
inline int WsOpen(TRawClient& client, const std::string& request) {
  // ReadHttpReply reads no body after a 101, so any frames sent right after the handshake stay
  // buffered.
  client.Send(request);
  auto reply = ReadHttpReply(client);
  return reply ? reply->status : 0;
}

}  // namespace vl::testing
