/*
 * Turns one parsed HTTP request into a THttpAnswer that the caller sends. RouteRequest decodes the
 * path, may redirect plain HTTP to HTTPS, and builds a TRouteContext holding the parameters from
 * the query and form body, the client address and whether the request counts as secure; the
 * address comes from a proxy header only when the peer is trusted. Paths equal to the admin path
 * or starting with "/admin" go to AdminSide, and all others go to ClientSide. ClientSide answers
 * 503 while the server is not running; otherwise it dispatches by lower-cased path to the
 * generated pages, the API hook, avatars, in-memory files or files under the data folder's
 * WebRoot. The date helpers write Last-Modified values and read If-Modified-Since values.
 */
#include "core/helpers/strings.h"
#include "core/helpers/number.h"
#include "web/http/routes.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/gzip.h"
#include "core/helpers/net.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "platform/stacktrace.h"
#include "web/connect/peer_address.h"
#include "web/http/http_hooks.h"
#include "web/http/pages.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// Formatting indexes this array by month - 1, and parsing looks up three-letter month names in it.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by DayOfWeek, which must therefore give 0 for Sunday.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Digits only (a date field), else -1.
int ToInt(std::string_view text) {
  // More than nine digits is rejected so the value fits an int. A minus sign is not allowed, so
  // "-5" gives -1 like any other bad text.
  if (text.size() > 9) return -1;
  return ParseWholeAs<int>(text, {.minus = false}).value_or(-1);
}

// Path characters that go unescaped in a redirect target.
bool PathSafe(unsigned char c) {
  // Letters, digits, the unreserved and sub-delimiter characters of URL syntax, ':', '@' and '/'.
  // '%', '?', '#' and spaces are escaped.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string PathEncode(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (PathSafe(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first, then the low one; a space (0x20) becomes "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The context every route of one request shares.
struct TRouteContext {
  // Both are references, so the context must not outlive the front or the request.
  const THttpFront& front;
  const THttpRequest& request;
  std::string path;   // decoded
  std::string lpath;  // decoded, small letters
  TNameValues params;
  // ip is the client address: the peer, or the proxy header value when that header is trusted.
  // proxyIP is then the peer that sent the header; otherwise it is empty.
  std::string ip, proxyIP;
  // True when the Host header names a loopback host; this tests the name the request used, not the
  // peer address.
  bool local = false;
  bool secure = false;
  std::string Address() const { return AddressWithProxy(ip, proxyIP); }
};

THttpAnswer NotFound(std::string body = {}) {
  THttpAnswer a;
  a.status = 404;
  a.body = std::move(body);
  return a;
}

// Only equal dates count, compared through the same FormatDateTime form: a header date later than
// the file still gets the full answer. A header that fails to parse gives 0.
bool NotModified(const THttpRequest& request, TDateTime fileDate) {
  const std::string since = request.Header("If-Modified-Since");
  if (since.empty()) return false;
  return FormatDateTime(19, ParseHttpDateToLocal(since)) == FormatDateTime(19, fileDate);
}

// A file asked for under the checksum its page names (versionCrc) never
// changes under that address, so the browser may keep it for a year; the
// page itself is never cached, so a new version is a new address.
THttpAnswer ServeMemFile(const TRouteContext& ctx, TMemFilePtr file, std::optional<std::uint32_t> versionCrc = {}) {
  // A name not found in the file list gives a null pointer and a 404.
  if (!file) return NotFound();
  THttpAnswer a;
  a.activity = true;
  // The file counts as versioned only when the caller passes a checksum and the request's Crc
  // parameter equals its eight-hex-digit form, ignoring case.
  const bool versioned = versionCrc && AsciiEqualsNoCase(ParamValue(ctx.params, "Crc"), FormatHex8(*versionCrc));
  if (versioned) a.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
  // Vary is set whenever a gzip copy exists, even on a 304 and when the plain copy is sent,
  // because the body depends on Accept-Encoding.
  if (file->FGzip) a.headers.emplace_back("Vary", "Accept-Encoding");
  // A 304 answer carries only the cache headers and the activity flag.
  if (NotModified(ctx.request, file->FDate)) {
    a.status = 304;
    return a;
  }
  a.contentType = file->FMime;
  a.headers.emplace_back("Last-Modified", FormatHttpDate(file->FDate));
  a.servedCategory = file->FSource;
  a.servedName = file->FName;
  a.address = ctx.Address();
  // The gzip bytes go out only when the client accepts gzip; otherwise the file itself is handed
  // over.
  if (file->FGzip && AcceptsGzip(ctx.request.Header("Accept-Encoding"))) {
    a.headers.emplace_back("Content-Encoding", "gzip");
    a.bytes = file->FGzip;
  } else {
    a.file = std::move(file);
  }
  return a;
}

// conditional: a matching If-Modified-Since gives 304.
THttpAnswer ServeDiskFile(const TRouteContext& ctx, const std::string& path, std::string mime = {},
                          bool conditional = true) {
  // An error reading the size or the time, such as a file removed after lookup, gives a 404.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return NotFound();
  const auto time = fs::last_write_time(path, ec);
  if (ec) return NotFound();
  const TDateTime date = FileTimeToLocal(time);
  THttpAnswer a;
  a.activity = true;
  if (conditional && NotModified(ctx.request, date)) {
    a.status = 304;
    return a;
  }
  // An explicit mime type wins; otherwise the type comes from the file name.
  a.contentType = mime.empty() ? MimeTypeForFile(path) : std::move(mime);
  a.headers.emplace_back("Last-Modified", FormatHttpDate(date));
  a.servedCategory = "File";
  a.servedName = fs::path(path).filename().string();
  a.address = ctx.Address();
  // The content is not read here; the answer names the path and size.
  a.diskPath = path;
  a.diskSize = size;
  return a;
}

// Generated pages must never be cached; their Last-Modified is the date of the program file.
THttpAnswer PageAnswer(std::string body) {
  THttpAnswer a;
  a.activity = true;
  a.headers.emplace_back("Cache-Control", "no-cache, no-store, must-revalidate");
  a.headers.emplace_back("Last-Modified", FormatHttpDate(ProgramFileDate()));
  a.body = std::move(body);
  return a;
}

// With a site password set, no password gives the form and a wrong one gives the plain "incorrect"
// text, neither with PageAnswer's no-cache headers. Only an exact, case-sensitive match, or no
// site password at all, gets the client page.
THttpAnswer ClientRoot(const TRouteContext& ctx) {
  const std::string sitePassword = SysVar(vtSitePassword).GetsValue();
  if (!sitePassword.empty()) {
    const std::string given = ParamValue(ctx.params, "SitePassword");
    if (given != sitePassword) {
      const int language = PageLanguage(ctx.params);
      THttpAnswer a;
      a.activity = true;
      a.body = given.empty() ? SitePasswordForm(language) : LangText(LangKey::SitePWIncorrect, language);
      return a;
    }
  }
  return PageAnswer(ClientPage(ctx.front.files, ctx.params, ctx.secure));
}

THttpAnswer Api(const TRouteContext& ctx) {
  THttpAnswer a;
  a.activity = true;
  a.contentType = "text/plain";
  // Without an API hook the body is kApiUnavailable.
  auto api = ctx.front.hooks.Api();
  if (!api) {
    a.body = std::string(kApiUnavailable);
    return a;
  }
  try {
    THttpApiReply reply = api->ProcessAPI(ctx.params, ctx.ip, ctx.proxyIP, ctx.request.paced);
    a.body = std::move(reply.body);
    a.holdMs = reply.holdMs;
    // A paced request never asks to be routed again.
    a.routeAgain = reply.again && !ctx.request.paced;
  } catch (const std::exception& e) {
    // An exception is logged with the Command parameter and a stack trace, and the answer goes out
    // with an empty body.
    LogData().AddError("ProcessAPI (" + ParamValue(ctx.params, "Command") + ") error: " + e.what());
    LogData().AddError("ProcessAPI stack trace 7.31: " + StackTraceLine());
    a.body.clear();
  }
  return a;
}

// A missing hook or an unknown account (nullopt) is logged and gives a 404. An empty path gives a
// 404 without a log entry.
THttpAnswer Avatar(const TRouteContext& ctx) {
  const std::string player = ParamValue(ctx.params, "Player");
  auto avatars = ctx.front.hooks.AvatarFiles();
  std::optional<std::string> file;
  if (avatars) file = avatars->AvatarFile(player);
  if (!file) {
    LogData().AddError("Custom avatar error: account not found for " + player);
    return NotFound();
  }
  if (file->empty()) return NotFound();
  return ServeDiskFile(ctx, *file);
}

THttpAnswer AdminDownload(const TRouteContext& ctx) {
  // An empty key would match every session that has no ticket.
  const std::string key = ParamValue(ctx.params, "Key");
  auto downloads = ctx.front.hooks.AdminDownloads();
  if (key.empty() || !downloads) return NotFound();
  auto ticket = downloads->TakeDownload(key);
  if (!ticket) return NotFound();
  THttpAnswer a;
  // An in-memory ticket is sent as-is; otherwise the file on disk is served.
  if (ticket->bytes) {
    a.contentType = "application/octet-stream";
    a.address = ctx.Address();
    a.bytes = std::move(ticket->bytes);
  } else {
    // Always a fresh copy: a ticket's file changes between downloads.
    a = ServeDiskFile(ctx, ticket->path, "application/octet-stream", false);
    // ServeDiskFile gives a 404 when the file cannot be read.
    if (a.status != 200) {
      LogData().AddError("Admin file download error (file not found) - " + ticket->path);
      return NotFound();
    }
    a.servedCategory.clear();  // the download has its own event
  }
  // The download is not counted as activity; once it is sent, the after-send event records the
  // admin and the path.
  a.activity = false;
  a.afterSendCategory = "Admin";
  a.afterSendEvent = ticket->adminName + " downloaded " + ticket->path;
  // The attachment name is the last component of the ticket's path.
  a.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"" + fs::path(ticket->path).filename().string() + "\"");
  return a;
}

THttpAnswer AdminSide(const TRouteContext& ctx) {
  const std::string& p = ctx.lpath;
  // Every comparison is on the lower-cased path; the page path comes from vtAdminPath, also
  // lower-cased.
  if (p == "/" + AsciiLower(SysVar(vtAdminPath).GetsValue())) return PageAnswer(AdminPage(ctx.front.files, ctx.secure));
  if (p == "/adminimage") return ServeMemFile(ctx, ctx.front.files.AdminImages().Find(ParamValue(ctx.params, "Name")));
  // Admin sources are versioned by the admin checksum, but admin images are not.
  if (p == "/adminsource") return ServeMemFile(ctx, ctx.front.files.AdminSources().Find(ParamValue(ctx.params, "Name")),
                                                    ctx.front.files.AdminVersionCrc());
  if (p == "/admindownload") return AdminDownload(ctx);
  // The unknown path is echoed into the body, so it is XML-escaped.
  return NotFound("Invalid admin command: " + XmlEscape(p));
}

THttpAnswer ClientSide(const TRouteContext& ctx) {
  // While the server is not running, every client path gets a 503 with an empty body; admin paths
  // are still served.
  if (!GlobalVar().Running()) {
    THttpAnswer a;
    a.status = 503;
    return a;
  }
  const std::string& p = ctx.lpath;
  if (p == "/") return ClientRoot(ctx);
  // The API path comes from vtAPIPath, so it can be any name the operator sets.
  if (p == "/" + AsciiLower(SysVar(vtAPIPath).GetsValue())) return Api(ctx);
  if (p == "/avatar") return Avatar(ctx);
  if (p == "/image") return ServeMemFile(ctx, ctx.front.files.Images().Find(ParamValue(ctx.params, "Name")));
  if (p == "/sound") return ServeMemFile(ctx, ctx.front.files.Sounds().Find(ParamValue(ctx.params, "Name")));
  if (p == "/source") return ServeMemFile(ctx, ctx.front.files.ClientSources().Find(ParamValue(ctx.params, "Name")),
                                               ctx.front.files.ClientVersionCrc());
  // Any other path is looked up under WebRoot using the decoded path in its original case. A miss
  // gives a 404 that names the path.
  const std::string file = WebRootFile(GlobalVar().DataFolder(), ctx.path);
  if (file.empty()) return NotFound("Invalid command: " + XmlEscape(p));
  THttpAnswer a = ServeDiskFile(ctx, file);
  if (a.status == 404) a.body = "Invalid command: " + XmlEscape(p);
  return a;
}

std::optional<THttpAnswer> HttpsRedirect(const THttpRequest& request, std::string_view path,
                                         std::string_view query) {
  // Redirects only plain-HTTP requests, only when both SSL and the SSL redirect are on, and only
  // when the trimmed Host header passes HostIsDomainName.
  if (request.httpsBinding || !SysVar(vtSSL).GetbValue() || !SysVar(vtSSLRedirect).GetbValue()) return std::nullopt;
  const std::string host = request.Header("Host");
  if (!HostIsDomainName(Trim(host))) return std::nullopt;
  THttpAnswer a;
  a.status = 302;
  std::string location = "https://" + UrlHost("http://" + std::string(Trim(host))) + ":" +
                         std::to_string(SysVar(vtHTTPSPort).GetiValue()) + PathEncode(path);
  if (!query.empty()) location += "?" + std::string(query);
  a.headers.emplace_back("Location", std::move(location));
  return a;
}

}  // namespace

// Returns the first header whose name matches ignoring ASCII case, or "" when there is none.
std::string THttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (AsciiEqualsNoCase(n, name)) return v;
  return {};
}

bool THttpRequest::HasHeader(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (AsciiEqualsNoCase(n, name)) return true;
  return false;
}

// Each '&' piece is URL-decoded as a whole and then split at its first '='. For example,
// "a=1&b&&c=x=y" gives a="1", b="" and c="x=y", and the empty piece is skipped.
TNameValues ParseQuery(std::string_view query) {
  TNameValues out;
  if (query.empty()) return out;
  std::size_t start = 0;
  // The `<=` lets a trailing '&' produce one final empty piece, which is then skipped.
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string piece =
        UrlDecode(query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start));
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      if (eq == std::string::npos)
        out.Add(piece, "");
      else
        out.Add(piece.substr(0, eq), piece.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

// Query parameters come first and form-body parameters are appended after them, so ParamValue,
// which takes the first match, prefers the query when a name appears in both.
TNameValues RequestParams(const THttpRequest& request) {
  const auto q = request.target.find('?');
  TNameValues params = ParseQuery(q == std::string::npos ? std::string_view{} : std::string_view(request.target).substr(q + 1));
  const std::string type = AsciiLower(request.Header("Content-Type"));
  if (AsciiEqualsNoCase(request.method, "POST") && type.starts_with("application/x-www-form-urlencoded"))
    for (const auto& [n, v] : ParseQuery(request.body)) params.Add(n, v);
  return params;
}

// A nullopt result makes RouteRequest answer 400.
std::optional<std::string> DecodePath(std::string_view path) { return DecodeWebPath(path); }

// Converts local time to UTC, keeping the given value if the conversion fails, and writes the RFC
// 1123 form, such as "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(TDateTime local) {
  const TDateTime utc = LocalToUtc(local).value_or(local);
  const CivilTime c = DecodeDateTime(utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[DayOfWeek(utc)], c.day,
                kMonths[c.month - 1], c.year, c.hour, c.minute, c.second);
  return text;
}

TDateTime ParseHttpDateToLocal(std::string_view text) {
  // Tolerates the three date forms HTTP has used: "Sun, 06 Nov 1994 08:49:37 GMT",
  // "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
  int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  std::size_t i = 0;
  // Tokens are split on spaces, commas and dashes. A token of the form hh:mm:ss sets the time; any
  // other token containing ':' is ignored.
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '-') ++j;
    const std::string_view token = text.substr(i, j - i);
    i = j;
    if (token.empty()) continue;
    if (token.find(':') != std::string_view::npos) {
      if (token.size() == 8 && token[2] == ':' && token[5] == ':') {
        hour = ToInt(token.substr(0, 2));
        minute = ToInt(token.substr(3, 2));
        second = ToInt(token.substr(6, 2));
      }
      continue;
    }
    // A month is recognised only in a token of exactly three letters, so "Sunday" or "Nov" inside
    // a longer word is not taken as one.
    if (token.size() >= 3 && month < 0) {
      for (int m = 0; m < 12; ++m)
        if (AsciiEqualsNoCase(token.substr(0, 3), kMonths[static_cast<std::size_t>(m)]) && token.size() == 3) month = m + 1;
      if (month > 0) continue;
    }
    const int n = ToInt(token);
    if (n < 0) continue;
    // The first number of one or two digits is the day and the next number is the year. Two-digit
    // years below 70 become 20xx and the rest 19xx, so "94" gives 1994. In "Sun Nov  6 08:49:37
    // 1994", "Sun" is skipped, "Nov" is the month, "6" the day and "1994" the year.
    if (token.size() <= 2 && day < 0) {
      day = n;
    } else if (year < 0) {
      year = token.size() <= 2 ? (n < 70 ? 2000 + n : 1900 + n) : n;
    }
  }
  // Any missing field gives 0, and so does a date that TryEncodeDateTime rejects.
  if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0 || second < 0) return 0;
  const auto utc = TryEncodeDateTime({year, month, day, hour, minute, second, 0});
  return utc ? UtcToLocal(*utc) : 0;
}

std::string_view StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

std::string WebRootFile(const std::string& dataFolder, std::string_view path) {
  // Rejects NUL bytes and any "..", "../" or "..\\" before touching the file system.
  if (path.find('\0') != std::string_view::npos) return {};
  if (path.find("../") != std::string_view::npos || path.find("..\\") != std::string_view::npos) return {};
  if (path.ends_with("/..") || path == "..") return {};
  std::error_code ec;
  const fs::path root = fs::canonical(fs::path(dataFolder) / "WebRoot", ec);
  if (ec) return {};
  std::string_view rel = path;
  while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
  if (rel.empty()) return {};
  // canonical resolves links and fails when the file does not exist, which gives "".
  const fs::path resolved = fs::canonical(root / fs::path(std::string(rel)), ec);
  if (ec) return {};
  // Links may point anywhere; only what resolves inside the folder is served.
  const auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  if (rootEnd != root.end()) return {};
  // Directories and other non-regular files give "".
  if (!fs::is_regular_file(resolved, ec)) return {};
  return resolved.string();
}

THttpAnswer RouteRequest(const THttpFront& front, const THttpRequest& request) {
  const auto q = request.target.find('?');
  const std::string_view rawPath = std::string_view(request.target).substr(0, q);
  const std::string_view query = q == std::string::npos ? std::string_view{} : std::string_view(request.target).substr(q + 1);
  std::optional<std::string> path = DecodePath(rawPath);
  // A path that cannot be decoded gets a 400 before any other check.
  if (!path) {
    THttpAnswer a;
    a.status = 400;
    a.body = "Invalid path";
    return a;
  }
  // The redirect check comes before the context is built, so a redirected request is never routed.
  if (auto redirect = HttpsRedirect(request, *path, query)) return *redirect;

  // ip starts as the peer address, and proxyIP stays empty unless a trusted proxy header replaces
  // ip below.
  TRouteContext ctx{front, request, std::move(*path), {}, RequestParams(request), request.peerIP, {}, false, false};
  ctx.lpath = AsciiLower(ctx.path);
  ctx.local = HostIsLoopback(UrlHost("http://" + std::string(Trim(request.Header("Host")))));
  const std::string proxyHeader = SysVar(vtProxyIPHeader).GetsValue();
  // The proxy header is used only when it is configured, present in the request and sent by a peer
  // that ProxyHeaderTrusted accepts.
  if (!proxyHeader.empty() && request.HasHeader(proxyHeader) && ProxyHeaderTrusted(request.peerIP)) {
    ctx.ip = NormalizePeerAddress(request.Header(proxyHeader));
    ctx.proxyIP = request.peerIP;
  }
  // Secure means an HTTPS binding, or vtProxyWSS set with a Host that is not loopback.
  ctx.secure = request.httpsBinding || (SysVar(vtProxyWSS).GetbValue() && !ctx.local);

  const std::string adminPage = "/" + AsciiLower(SysVar(vtAdminPath).GetsValue());
  // Any path starting with "/admin" goes to the admin side, as does the configured admin page
  // path.
  if (ctx.lpath == adminPage || ctx.lpath.starts_with("/admin")) {
    // Only client-side answers keep a counted connection from the sweep.
    THttpAnswer a = AdminSide(ctx);
    a.activity = false;
    return a;
  }
  return ClientSide(ctx);
}

}  // namespace vl
