/*
 * Creates libcurl easy handles, starting libcurl's global state once before the first one.
 */
#include "core/helpers/curl_handle.h"

#include <mutex>
#include <stdexcept>

namespace vl {

TCurlHandle MakeCurlHandle(const char* what) {
  static std::once_flag once;
  // If the global start throws, call_once leaves the flag unset, so a later call tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to start");
  });
  TCurlHandle handle(curl_easy_init());
  if (!handle) throw std::runtime_error(what);
  return handle;
}

}  // namespace vl
