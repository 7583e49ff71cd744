#pragma once
// Routes of the HTTP front that are answered by other subsystems. Each
// subsystem installs its hook on the front's THttpHooks (owned by the
// composition root) when it starts; until then the route answers as
// described at each hook.
//
// Threading: set and read from any thread; a reader gets its own reference,
// so a hook replaced meanwhile lives until that request is answered.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/helpers/json.h"

namespace vl {

// What the API answers one request with.
struct THttpApiReply {
  std::string body;  // plain text or JSON
  // Sent only after this long (a wrong password's pause).
  std::uint64_t holdMs = 0;
  // Nothing was done: the request is to come again, paced, after holdMs
  // (its address's turn for a password check).
  bool again = false;
};

// The HTTP API. Without one the API path answers kApiUnavailable.
class IHttpApi {
 public:
  virtual ~IHttpApi() = default;
  // Answers one request; paced when it has waited its address's turn
  // already. Throws on failure; the caller logs.
  virtual THttpApiReply ProcessAPI(const TNameValues& params, const std::string& ip, const std::string& proxyIP,
                                   bool paced) = 0;
};
inline constexpr std::string_view kApiUnavailable = "Result=Error\r\nError=API not available";

// Custom avatars. Without one every player counts as unknown.
class IAvatarFiles {
 public:
  virtual ~IAvatarFiles() = default;
  // nullopt when there is no such account; else the path of the player's
  // avatar image file (empty when the player has none).
  virtual std::optional<std::string> AvatarFile(const std::string& player) = 0;
};

// One download handed out by an admin session.
struct TAdminDownload {
  std::string adminName;  // for the event line
  std::string path;       // the file, for the event line and, without bytes, the body
  // The bytes to send, when the owner copied them (under the lock of the
  // store that owns the file); else the file at path is streamed.
  std::shared_ptr<const std::string> bytes;
};

// Download tickets. Without one no key matches.
class IAdminDownloads {
 public:
  virtual ~IAdminDownloads() = default;
  // The download whose ticket key equals key, clearing that ticket so it is
  // served once; nullopt when none matches. Never called with an empty key.
  virtual std::optional<TAdminDownload> TakeDownload(std::string_view key) = 0;
};

class THttpHooks {
 public:
  void SetApi(std::shared_ptr<IHttpApi> api);
  void SetAvatarFiles(std::shared_ptr<IAvatarFiles> avatars);
  void SetAdminDownloads(std::shared_ptr<IAdminDownloads> downloads);
  std::shared_ptr<IHttpApi> Api() const;
  std::shared_ptr<IAvatarFiles> AvatarFiles() const;
  std::shared_ptr<IAdminDownloads> AdminDownloads() const;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<IHttpApi> api_;
  std::shared_ptr<IAvatarFiles> avatars_;
  std::shared_ptr<IAdminDownloads> downloads_;
};

}  // namespace vl
