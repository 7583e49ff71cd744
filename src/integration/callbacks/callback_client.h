#pragma once
// The poster's HTTP client: one form POST at a time over HTTP or HTTPS
// (libcurl), with a connect time-out, a read time-out and the server's user
// agent. A connection may be kept for the next post.

#include <chrono>
#include <memory>
#include <string>

namespace vl {

struct TCallbackOptions {
  std::chrono::milliseconds connectTimeout{15000};
  // Once connected, no byte received or sent for this long ends the post.
  std::chrono::milliseconds readTimeout{30000};
  // After a failed event, so that an outage does not spin.
  std::chrono::milliseconds failurePause{900};
};

inline constexpr const char* kCallbackUserAgent = "Mozilla/5.0 (compatible; VL Server)";

class TCallbackClient {
 public:
  explicit TCallbackClient(const TCallbackOptions& options);
  ~TCallbackClient();
  TCallbackClient(const TCallbackClient&) = delete;
  TCallbackClient& operator=(const TCallbackClient&) = delete;

  // Posts an application/x-www-form-urlencoded body to url and reads the
  // reply, which is discarded. "" on success, else the failure's text (no
  // connection, TLS, a time-out, a status of 400 or above).
  std::string Post(const std::string& url, const std::string& body);
  // Drops the connection and anything left unread on it; the next post
  // connects afresh.
  void Disconnect();

 private:
  struct TImpl;
  TCallbackOptions options_;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace vl
