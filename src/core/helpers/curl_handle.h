#pragma once
// The libcurl client handles that outgoing HTTP (callbacks) and SMTP (mail)
// are made of, owned by RAII pointers.
//
// Use: MakeCurlHandle() starts libcurl once per process and returns a fresh
// easy handle; TCurlList holds a header or recipient list. Failure: both
// raise std::runtime_error with `what` when libcurl cannot start or cannot
// make the handle. Threading: MakeCurlHandle may be called from any thread;
// one handle is used by one thread at a time.

#include <curl/curl.h>

#include <memory>

namespace vl {

struct TCurlCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct TCurlListCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlCleanup>;
using TCurlList = std::unique_ptr<curl_slist, TCurlListCleanup>;

// A new easy handle; raises "libcurl failed to start" or `what`.
TCurlHandle MakeCurlHandle(const char* what);

}  // namespace vl
