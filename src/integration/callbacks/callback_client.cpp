#include "integration/callbacks/callback_client.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "core/helpers/curl_handle.h"

namespace vl {

namespace {


size_t DiscardBody(char* /*data*/, size_t size, size_t count, void* /*user*/) { return size * count; }

// Keeps the last status line ("HTTP/1.1 500 Internal Server Error") of the
// reply; with redirects not followed there is one, after any interim 1xx.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    *static_cast<std::string*>(user) = line;
  }
  return n;
}

using TSteady = std::chrono::steady_clock;

// What the progress callback needs to tell a stalled reply from a slow one.
struct TActivity {
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds readTimeout{0};
  TSteady::time_point start;
  TSteady::time_point lastChange;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool timedOut = false;

  void Begin() {
    start = lastChange = TSteady::now();
    lastDown = lastUp = 0;
    timedOut = false;
  }
};

// Called by libcurl about once a second, and whenever data moves. Until the
// first byte of the request goes out the connect time-out is in charge
// (libcurl's own, TLS handshake included); from then on the read time-out
// counts from the last byte that moved either way.
int CheckActivity(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
  auto& a = *static_cast<TActivity*>(user);
  const auto now = TSteady::now();
  const bool connecting = downNow == 0 && upNow == 0 && now - a.start < a.connectTimeout;
  if (connecting || downNow != a.lastDown || upNow != a.lastUp) {
    a.lastDown = downNow;
    a.lastUp = upNow;
    a.lastChange = now;
    return 0;
  }
  if (now - a.lastChange < a.readTimeout) return 0;
  a.timedOut = true;
  return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

}  // namespace

struct TCallbackClient::TImpl {
  // Declared after the header list so that it is cleaned up first: it uses
  // the list until then.
  TCurlList headers;
  TCurlHandle handle;
  char error[CURL_ERROR_SIZE] = {};
  std::string statusLine;
  TActivity activity;
};

TCallbackClient::TCallbackClient(const TCallbackOptions& options) : options_(options) { Disconnect(); }

TCallbackClient::~TCallbackClient() = default;

void TCallbackClient::Disconnect() {
  // A new handle has no connection cache: nothing of the old connection,
  // read or unread, survives.
  auto impl = std::make_unique<TImpl>();
  impl->handle = MakeCurlHandle("libcurl could not create a client");
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  // No "100-continue" round trip for larger bodies.
  if (headers != nullptr) headers = curl_slist_append(headers, "Expect:");
  if (headers == nullptr) throw std::runtime_error("libcurl could not create a client");
  impl->headers.reset(headers);

  CURL* h = impl->handle.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The URL comes from a setting: posts go to web servers only, never to
  // files or other protocols libcurl would also speak.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
  impl->activity.connectTimeout = options_.connectTimeout;
  impl->activity.readTimeout = options_.readTimeout;
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckActivity);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &impl->activity);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kCallbackUserAgent);
  // The operator's script may use a certificate of its own making; the
  // highest protocol version both sides support is negotiated.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, impl->headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl->error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, KeepStatusLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &impl->statusLine);
  impl_ = std::move(impl);
}

std::string TCallbackClient::Post(const std::string& url, const std::string& body) {
  CURL* h = impl_->handle.get();
  impl_->error[0] = '\0';
  impl_->statusLine.clear();
  impl_->activity.Begin();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (impl_->activity.timedOut) return "Read timed out";
    std::string message = impl_->error[0] != '\0' ? impl_->error : curl_easy_strerror(rc);
    return message.empty() ? "HTTP post failed" : message;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    return impl_->statusLine.empty() ? "HTTP status " + std::to_string(status) : impl_->statusLine;
  }
  return {};
}

}  // namespace vl
