#pragma once
// Routing of one HTTP request to its answer: the HTTPS redirect, the client
// side (pages, API, avatars, images, sounds, sources, WebRoot files) and the
// admin side (page, images, sources, downloads). No I/O happens here except
// reading file metadata; the connection sends what the answer names.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/helpers/json.h"
#include "web/http/http_hooks.h"
#include "web/http/mem_files.h"

namespace vl {

struct THttpRequest {
  std::string method;  // "GET", "POST", "HEAD", ...
  std::string target;  // as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peerIP;         // the socket's peer address, normalised
  bool httpsBinding = false;  // arrived on the HTTPS listener
  // Routed again after waiting for its address's turn at a password check.
  bool paced = false;

  // A header's value, name compared without regard to letter case; empty
  // when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct THttpAnswer {
  int status = 200;
  std::string contentType = "text/html";
  std::string charset = "utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // besides type and length

  // The body: text, or a memory file, or shared bytes, or a disk file.
  std::string body;
  TMemFilePtr file;
  std::shared_ptr<const std::string> bytes;
  std::string diskPath;
  std::uint64_t diskSize = 0;

  // A client-side answer that counts as activity for connection control.
  bool activity = false;
  // Written when the body has been sent: the "served" event (category and
  // name), or the download event.
  std::string servedCategory, servedName;
  std::string afterSendEvent, afterSendCategory;
  // Who the body went to, for the served event and send errors.
  std::string address;

  // The connection waits this long before it sends the answer (a wrong
  // password's pause) or, with routeAgain, before it routes the request
  // again as paced (nothing was done yet). Waits never hold a thread.
  std::uint64_t holdMs = 0;
  bool routeAgain = false;
};

// Raw query pieces split at "&", each URL-decoded, as name=value entries.
TNameValues ParseQuery(std::string_view query);

// The request's parameters: the query, then a form-encoded POST body.
TNameValues RequestParams(const THttpRequest& request);

// Percent-decodes a request path into UTF-8 ("+" stays); nullopt when the
// bytes are not UTF-8 or hold a control character (C0, DEL or C1).
std::optional<std::string> DecodePath(std::string_view path);

// A local time as an HTTP date (GMT), and back; 0 when unreadable.
std::string FormatHttpDate(TDateTime local);
TDateTime ParseHttpDateToLocal(std::string_view text);

// The default text of a status ("Not Found").
std::string_view StatusText(int status);

// What the routes serve from: the file tables, and the hooks of the
// subsystems that answer some routes. Both are owned by the composition
// root and outlive every connection.
struct THttpFront {
  TWebFiles& files;
  const THttpHooks& hooks;
};

// Answers one request.
THttpAnswer RouteRequest(const THttpFront& front, const THttpRequest& request);

// The WebRoot file a client path names, or "" when the path may not be
// served (no such regular file, "..", NUL bytes, outside the folder after
// resolving links).
std::string WebRootFile(const std::string& dataFolder, std::string_view path);

}  // namespace vl
