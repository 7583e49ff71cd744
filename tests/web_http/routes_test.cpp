// Routing of requests to their answers: both sides, the offline answer, the
// file tables with 304, WebRoot containment, the HTTPS redirect, the site
// password, the API and download hooks, query parsing and HTTP dates.

#include "web/http/routes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/helpers/amount.h"
#include "core/helpers/datetime.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "web/embedded/embedded_files.h"
#include "web/http/http_hooks.h"
#include "gunzip.h"
#include "web_http/web_test_support.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TOnlineServer and routes hand-built requests straight through its front.
// Settings changed by ScopedSetting and hooks set on server_ therefore take effect on the next
// call without any socket.
class RoutesTest : public ::testing::Test {
 protected:
  THttpAnswer Get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {},
                  bool httpsBinding = false) {
    THttpRequest r;
    r.method = "GET";
    r.target = target;
    r.headers = std::move(headers);
    // The default Host is added only when the caller gave none, so the redirect cases keep their
    // own Host header.
    if (!r.HasHeader("Host")) r.headers.emplace_back("Host", "127.0.0.1:8080");
    r.peerIP = "127.0.0.1";
    r.httpsBinding = httpsBinding;
    return RouteRequest(server_.Front(), r);
  }
  // The bytes an answer sends from memory.
  static std::string Body(const THttpAnswer& a) {
    // An answer carries its payload in one of three places, checked in this order: an embedded
    // file's memory, the bytes pointer (the gzip form in the compression test), or the plain body
    // text. Answers served from diskPath are not read here.
    if (a.file) return std::string(reinterpret_cast<const char*>(a.file->FMem), a.file->FSize);
    if (a.bytes) return *a.bytes;
    return a.body;
  }

  TOnlineServer server_;
};

TEST_F(RoutesTest, AdminPathsCompareInSmallLettersAndAdminSideWorksOffline) {
  // The admin path is stored in mixed case. The cases show the path part matching in any case,
  // while Name values must match exactly: "Drive" is found, "drive" is a 404.
  ScopedSetting path(vtAdminPath, "Secret");
  struct Case {
    const char* target;
    int status;
    const char* body;  // a text the body holds
  };
  // The body text must occur in the answer. An empty text is found in any body, so those cases
  // check only the status.
  const Case cases[] = {
      {"/secret", 200, "<title>Velloran Admin</title>"},
      {"/SECRET", 200, "<title>Velloran Admin</title>"},
      {"/adminsource?Name=AdminMinJs", 200, ""},
      {"/AdminImage?Name=Drive", 200, "PNG"},
      {"/adminimage?Name=drive", 404, ""},
      {"/admin", 404, "Invalid admin command: /admin"},
      {"/adminx%3Cy%3E", 404, "Invalid admin command: /adminx&lt;y&gt;"},
      {"/admindownload", 404, ""},
  };
  // Both passes expect the same answers, so the admin side stays available while the server is not
  // running.
  for (bool online : {true, false}) {
    GlobalVar().SetRunning(online);
    for (const auto& c : cases) {
      const THttpAnswer a = Get(c.target);
      EXPECT_EQ(a.status, c.status) << c.target;
      EXPECT_NE(Body(a).find(c.body), std::string::npos) << c.target << ": " << Body(a);
      EXPECT_FALSE(a.activity) << c.target;  // only the client side counts for the sweep
    }
  }
  const THttpAnswer js = Get("/adminsource?Name=AdminMinJs");
  EXPECT_EQ(js.contentType, "application/javascript");
  // No Accept-Encoding was sent, so the script must come back as the embedded text byte for byte.
  EXPECT_EQ(Body(js), FindEmbeddedFile("ADMINMINJS")->Text());
}

TEST_F(RoutesTest, ClientSideAnswers503WhileOffline) {
  GlobalVar().SetRunning(false);
  // Every client route, including an unknown path that is a 404 when running, answers 503 while
  // offline.
  for (const char* target : {"/", "/image?Name=Logo", "/api?Command=X", "/source?Name=PokerMinJs", "/nosuch"}) {
    const THttpAnswer a = Get(target);
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_FALSE(a.activity) << target;
  }
}

// Names are matched exactly, extension included: "logo" and "beep" are 404s. The admin script is
// not in the client source table. Refusals carry an empty body and no activity; hits are marked
// "Resource" and count as activity.
TEST_F(RoutesTest, TableEntriesByExactNameWithTheirTypes) {
  struct Case {
    const char* target;
    const char* resource;  // nullptr: 404
    const char* mime;
  };
  const Case cases[] = {
      {"/image?Name=Logo", "LOGO", "image/png"},
      {"/Image?Name=Loader", "LOADER", "image/gif"},
      {"/sound?Name=beep.ogg", "BEEPOGG", "audio/ogg"},
      {"/sound?Name=pot.mp3", "POTMP3", "audio/mpeg"},
      {"/source?Name=PokerMinCss", "POKERMINCSS", "text/css"},
      {"/source?Name=Manifest", "MANIFEST", "application/manifest+json"},
      {"/image?Name=logo", nullptr, ""},
      {"/sound?Name=beep", nullptr, ""},
      {"/source?Name=AdminMinJs", nullptr, ""},
      {"/image", nullptr, ""},
  };
  for (const auto& c : cases) {
    const THttpAnswer a = Get(c.target);
    if (!c.resource) {
      EXPECT_EQ(a.status, 404) << c.target;
      EXPECT_EQ(a.body, "") << c.target;
      EXPECT_FALSE(a.activity) << c.target;
      continue;
    }
    EXPECT_EQ(a.status, 200) << c.target;
    EXPECT_EQ(a.contentType, c.mime) << c.target;
    EXPECT_EQ(Body(a), FindEmbeddedFile(c.resource)->Text()) << c.target;
    EXPECT_EQ(a.servedCategory, "Resource") << c.target;
    EXPECT_TRUE(a.activity) << c.target;
  }
  // The table image is requested under whatever ID the file set reports, and that ID must map to
  // VLTABLE.
  const std::string table = server_.Files().TableID();
  EXPECT_EQ(Body(Get("/image?Name=" + table)), FindEmbeddedFile("VLTABLE")->Text());
}

// Text files go out gzip-compressed to a browser that takes it (made once
// at load, the same bytes each time), as they are to one that does not;
// files asked for under the page's checksum may be kept for a year.
TEST_F(RoutesTest, SourcesCompressedForBrowsersThatTakeItAndVersionedOnesKept) {
  // A missing header reads as "-", so it cannot be confused with a header whose value is empty.
  auto header = [](const THttpAnswer& a, std::string_view name) -> std::string {
    for (const auto& [n, v] : a.headers)
      if (n == name) return v;
    return "-";
  };
  // The checksum is sent as 8 upper-case hex digits. The second case sends it in lower case to
  // show that the match ignores hex case.
  const std::string crc = FormatHex8(server_.Files().ClientVersionCrc());
  const struct {
    std::string target;
    const char* acceptEncoding;  // nullptr: no header
    const char* resource;
    bool gzip;
    bool kept;
  } cases[] = {
      {"/source?Name=PokerMinJs&Crc=" + crc, "gzip, deflate, br", "POKERMINJS", true, true},
      {"/source?Name=JQueryMinJs&Crc=" + AsciiLower(crc), "gzip", "JQUERYMINJS", true, true},
      {"/source?Name=PokerMinCss", "gzip", "POKERMINCSS", true, false},
      {"/source?Name=PokerMinJs&Crc=00000000", "gzip", "POKERMINJS", true, false},
      {"/source?Name=PokerMinJs&Crc=" + crc, nullptr, "POKERMINJS", false, true},
      {"/source?Name=PokerMinJs", "gzip;q=0, br", "POKERMINJS", false, false},
      {"/image?Name=Logo", "gzip", "LOGO", false, false},  // a PNG is compressed already
      {"/adminsource?Name=AdminMinJs&Crc=" + FormatHex8(server_.Files().AdminVersionCrc()), "gzip", "ADMINMINJS", true,
       true},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.acceptEncoding) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
    const THttpAnswer a = Get(c.target, headers);
    ASSERT_EQ(a.status, 200) << c.target;
    const std::string plain(FindEmbeddedFile(c.resource)->Text());
    // "gzip;q=0" refuses gzip even though it is named, so that case expects the plain form.
    if (c.gzip) {
      EXPECT_EQ(header(a, "Content-Encoding"), "gzip") << c.target;
      EXPECT_EQ(Gunzip(Body(a)), plain) << c.target;
      // The compressed form must be under half the plain size; for example, 10000 plain bytes need
      // fewer than 5000 compressed. This shows real compression took place.
      EXPECT_LT(Body(a).size() * 2, plain.size()) << c.target;
      // This compares the bytes handles of two answers, so the second request must reuse the
      // stored compressed form rather than compress again.
      EXPECT_EQ(Get(c.target, headers).bytes, a.bytes) << "compressed once: " << c.target;
    } else {
      EXPECT_EQ(header(a, "Content-Encoding"), "-") << c.target;
      EXPECT_EQ(Body(a), plain) << c.target;
    }
    // Caches must keep the two forms apart for every file that has both.
    EXPECT_EQ(header(a, "Vary"), std::string(c.resource) == "LOGO" ? "-" : "Accept-Encoding")
        << c.target;
    // Long caching is expected only when the Crc matches the current version checksum; 31536000
    // seconds is 365 days.
    EXPECT_EQ(header(a, "Cache-Control"), c.kept ? "public, max-age=31536000, immutable" : "-") << c.target;
  }
}

TEST_F(RoutesTest, RepeatedRequestWithTheFileTimeGets304) {
  const THttpAnswer first = Get("/image?Name=Chips");
  ASSERT_EQ(first.status, 200);
  std::string modified;
  for (const auto& [n, v] : first.headers)
    if (n == "Last-Modified") modified = v;
  ASSERT_FALSE(modified.empty());

  // Sending back the first answer's own Last-Modified gives a 304 with no file attached. An older
  // date, or an unreadable one, gets the full 200.
  const THttpAnswer again = Get("/image?Name=Chips", {{"If-Modified-Since", modified}});
  EXPECT_EQ(again.status, 304);
  EXPECT_FALSE(again.file);
  EXPECT_EQ(Get("/image?Name=Chips", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 200);
  EXPECT_EQ(Get("/image?Name=Chips", {{"If-Modified-Since", "garbage"}}).status, 200);
  // The date taken from the Chips image also satisfies the admin image, so the check compares
  // times rather than requiring the same file.
  EXPECT_EQ(Get("/adminimage?Name=Drive", {{"If-Modified-Since", modified}}).status, 304);
}

TEST_F(RoutesTest, UnknownClientPathsAnswerInvalidCommand) {
  // The message shows the path decoded, lowered and HTML-escaped: "%3C" becomes "<" and then
  // "&lt;", and "No" becomes "no".
  const THttpAnswer a = Get("/No%3Csuch%3E.html");
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.body, "Invalid command: /no&lt;such&gt;.html");
  EXPECT_FALSE(a.activity);
}

TEST_F(RoutesTest, WebRootServesOnlyRegularFilesInsideTheFolder) {
  const fs::path root = server_.Dir() / "WebRoot";
  WriteFileBytes(root / "index.html", "<p>hello</p>");
  fs::create_directories(root / "sub");
  WriteFileBytes(root / "sub" / "page.txt", "inside");
  WriteFileBytes(server_.Dir() / "secret.txt", "outside");
  // escape.txt links out of the folder, up links to its parent and alias.html links inside. Only
  // the inside link is expected to be served, so containment is judged on the resolved target, not
  // the spelled path.
  fs::create_symlink(server_.Dir() / "secret.txt", root / "escape.txt");
  fs::create_symlink(server_.Dir().Path(), root / "up");
  fs::create_symlink(root / "index.html", root / "alias.html");
  WriteFileBytes(root / "caf\xC3\xA9.html", "accent");

  struct Case {
    const char* target;
    const char* body;  // nullptr: refused
    // Refusals default to 404. The 400 cases below set their own status.
    int status = 404;  // of a refusal
  };
  const Case cases[] = {
      {"/index.html", "<p>hello</p>"},
      {"/sub/page.txt", "inside"},
      {"/alias.html", "<p>hello</p>"},
      {"/../secret.txt", nullptr},
      {"/sub/../../secret.txt", nullptr},
      {"/%2e%2e/secret.txt", nullptr},
      {"/..%5csecret.txt", nullptr},
      {"/escape.txt", nullptr},
      {"/up/secret.txt", nullptr},
      {"/sub", nullptr},
      {"/sub/", nullptr},
      {"/missing.html", nullptr},
      // File names are UTF-8, percent-encoded or not.
      {"/caf%C3%A9.html", "accent"},
      {"/caf%c3%a9.html", "accent"},
      {"/caf\xC3\xA9.html", "accent"},
      // Not UTF-8, or a control character: refused before any route.
      {"/caf%E9.html", nullptr, 400},
      {"/index.html%00.png", nullptr, 400},
      {"/a%0D%0Ab.html", nullptr, 400},
      {"/a\x7F.html", nullptr, 400},
      {"/a%C2%85.html", nullptr, 400},
      {"/%C0%AE%C0%AE/secret.txt", nullptr, 400},
  };
  for (const auto& c : cases) {
    const THttpAnswer a = Get(c.target);
    if (!c.body) {
      EXPECT_EQ(a.status, c.status) << c.target;
      // The refusal text depends on the status: 404 gives "Invalid command: " and 400 gives
      // "Invalid path". Neither sets a disk path.
      EXPECT_TRUE(a.body.starts_with(c.status == 404 ? "Invalid command: " : "Invalid path")) << c.target;
      EXPECT_TRUE(a.diskPath.empty()) << c.target;
      continue;
    }
    ASSERT_EQ(a.status, 200) << c.target;
    // WebRoot files are answered by disk path rather than from memory, so the test reads the file
    // back to compare.
    EXPECT_EQ(ReadFileBytes(a.diskPath), c.body) << c.target;
    EXPECT_EQ(a.servedCategory, "File");
  }
  // The content type is expected to follow the file's extension.
  EXPECT_EQ(Get("/index.html").contentType, "text/html");
  EXPECT_EQ(Get("/sub/page.txt").contentType, "text/plain");
}

TEST_F(RoutesTest, HttpsRedirectOnlyForDomainNamesOffTheHttpsBinding) {
  ScopedSetting ssl(vtSSL, "Yes"), redirect(vtSSLRedirect, "Yes"), port(vtHTTPSPort, "8443");
  const THttpAnswer a = Get("/some%20page?x=1&y=%20", {{"Host", "Poker.Example.com:8080"}});
  ASSERT_EQ(a.status, 302);
  ASSERT_EQ(a.headers.size(), 1u);
  // The Host keeps its letter case, its port is replaced by the HTTPS port, and the path and query
  // stay percent-encoded as they were sent.
  EXPECT_EQ(a.headers[0].second, "https://Poker.Example.com:8443/some%20page?x=1&y=%20");
  // A Host without a port still gets the HTTPS port appended.
  EXPECT_EQ(Get("/", {{"Host", "example.com"}}).headers[0].second, "https://example.com:8443/");

  // No redirect for an IP literal, for localhost, for a request already on the HTTPS binding, or
  // once the setting is off.
  EXPECT_NE(Get("/", {{"Host", "192.168.1.5:8080"}}).status, 302);
  EXPECT_NE(Get("/", {{"Host", "localhost:8080"}}).status, 302);
  EXPECT_NE(Get("/", {{"Host", "example.com"}}, true).status, 302);
  // The later ScopedSetting overrides the earlier one for the rest of the test.
  ScopedSetting off(vtSSLRedirect, "No");
  EXPECT_NE(Get("/", {{"Host", "example.com"}}).status, 302);
}

TEST_F(RoutesTest, SitePasswordGuardsTheClientPage) {
  ScopedSetting password(vtSitePassword, "open sesame");
  const THttpAnswer form = Get("/");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form method=\"get\">"), std::string::npos) << form.body;
  // Until the password is given, the page must not contain the client script's "params" text.
  EXPECT_EQ(form.body.find("params"), std::string::npos);

  EXPECT_EQ(Get("/?SitePassword=wrong").body, "Site Password is incorrect");
  // A '+' in the query decodes to a space, so this matches the password "open sesame".
  EXPECT_NE(Get("/?SitePassword=open+sesame").body.find("var params"), std::string::npos);

  // The POST form sends the password in the body.
  THttpRequest post;
  post.method = "POST";
  post.target = "/";
  post.headers = {{"Host", "127.0.0.1"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  post.body = "SitePassword=open%20sesame&Language=0";
  // RouteRequest is called directly because Get only builds GET requests. The body uses %20 for
  // the space instead of '+'.
  EXPECT_NE(RouteRequest(server_.Front(), post).body.find("var params"), std::string::npos);
}

// Echoes the command, address, proxy and paced flag so tests see what the route passed. "Fail"
// throws. "Wait" asks for a paced retry after 250 ms unless already paced. "Hold" asks for a 1000
// ms hold with no retry.
class RecordingApi : public IHttpApi {
 public:
  THttpApiReply ProcessAPI(const TNameValues& params, const std::string& ip, const std::string& proxyIP,
                           bool paced) override {
    if (ParamValueOf(params, "Command") == "Fail") throw std::runtime_error("boom");
    if (ParamValueOf(params, "Command") == "Wait" && !paced) return {"not yet", 250, true};
    if (ParamValueOf(params, "Command") == "Hold") return {"held", 1000, false};
    return {"Command=" + ParamValueOf(params, "Command") + ";IP=" + ip + ";Proxy=" + proxyIP +
                (paced ? ";paced" : ""),
            0, false};
  }
  static std::string ParamValueOf(const TNameValues& params, const std::string& name) { return params.Value(name); }
};

TEST_F(RoutesTest, ApiRouteGoesToTheHookWithTheRealAddress) {
  ScopedSetting api(vtAPIPath, "MyApi"), proxy(vtProxyIPHeader, "X-Real-IP");
  THttpAnswer a = Get("/myapi?Command=Ping");
  EXPECT_EQ(a.contentType, "text/plain");
  // With no API hook set, the route still answers as text/plain with kApiUnavailable.
  EXPECT_EQ(a.body, kApiUnavailable);

  server_.Hooks().SetApi(std::make_shared<RecordingApi>());
  // The API path matches in any case. With no proxy header present, the peer is the client and
  // Proxy is empty.
  EXPECT_EQ(Get("/MYAPI?Command=Ping").body, "Command=Ping;IP=127.0.0.1;Proxy=");
  // The header name matches in any case and its value is trimmed. The header's address becomes the
  // client, and the peer becomes the Proxy.
  EXPECT_EQ(Get("/myapi?Command=Ping", {{"x-real-ip", " 10.1.2.3 "}}).body, "Command=Ping;IP=10.1.2.3;Proxy=127.0.0.1");
  // An IPv4-mapped IPv6 form is reduced to its plain IPv4 address.
  EXPECT_EQ(Get("/myapi?Command=Ping", {{"X-Real-IP", "::ffff:10.1.2.4"}}).body,
            "Command=Ping;IP=10.1.2.4;Proxy=127.0.0.1");

  // Only the loopback address and the addresses on MaxWhitelist are
  // proxies whose header is believed; anyone else keeps his own address.
  const auto from = [this](const std::string& peer) {
    THttpRequest r;
    r.method = "GET";
    r.target = "/myapi?Command=Ping";
    r.headers = {{"Host", "127.0.0.1:8080"}, {"X-Real-IP", "10.9.9.9"}};
    r.peerIP = peer;
    return RouteRequest(server_.Front(), r).body;
  };
  EXPECT_EQ(from("203.0.113.7"), "Command=Ping;IP=203.0.113.7;Proxy=");
  EXPECT_EQ(from("127.0.0.2"), "Command=Ping;IP=127.0.0.2;Proxy=");
  {
    ScopedSetting proxies(vtMaxWhitelist, "192.0.2.*, 198.51.100.1");
    EXPECT_EQ(from("192.0.2.44"), "Command=Ping;IP=10.9.9.9;Proxy=192.0.2.44");
    EXPECT_EQ(from("198.51.100.1"), "Command=Ping;IP=10.9.9.9;Proxy=198.51.100.1");
    EXPECT_EQ(from("198.51.100.2"), "Command=Ping;IP=198.51.100.2;Proxy=");
  }

  // The API's waits travel with the answer: the connection holds it, or
  // routes the request again as paced; never a sleep here.
  a = Get("/myapi?Command=Hold");
  EXPECT_EQ(a.body, "held");
  EXPECT_EQ(a.holdMs, 1000u);
  EXPECT_FALSE(a.routeAgain);
  a = Get("/myapi?Command=Wait");
  EXPECT_EQ(a.holdMs, 250u);
  EXPECT_TRUE(a.routeAgain);
  THttpRequest again;
  again.method = "GET";
  again.target = "/myapi?Command=Wait";
  again.headers = {{"Host", "127.0.0.1:8080"}};
  again.peerIP = "127.0.0.1";
  // The paced second pass makes the hook answer. The reply then has no hold and no further retry.
  again.paced = true;
  a = RouteRequest(server_.Front(), again);
  EXPECT_EQ(a.body, "Command=Wait;IP=127.0.0.1;Proxy=;paced");
  EXPECT_EQ(a.holdMs, 0u);
  EXPECT_FALSE(a.routeAgain);

  const int errors = LogData().ErrorCount();
  a = Get("/myapi?Command=Fail");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  const std::string log = LogData().GetAllErrors();
  // A thrown hook error logs two entries, the message and a stack trace. The client still gets a
  // 200 with an empty body.
  EXPECT_EQ(LogData().ErrorCount(), errors + 2);
  EXPECT_NE(log.find("ProcessAPI (Fail) error: boom"), std::string::npos) << log;
  EXPECT_NE(log.find("ProcessAPI stack trace 7.31: "), std::string::npos) << log;
  server_.Hooks().SetApi(nullptr);
}

// A single-use ticket: only key "K1" yields a download, and only once. calls counts how often the
// route asked.
class OneTicket : public IAdminDownloads {
 public:
  std::optional<TAdminDownload> TakeDownload(std::string_view key) override {
    ++calls;
    if (key != "K1" || taken) return std::nullopt;
    taken = true;
    return TAdminDownload{"root", path, nullptr};
  }
  std::string path;
  bool taken = false;
  int calls = 0;
};

TEST_F(RoutesTest, AdminDownloadNeedsAMatchingNonEmptyKey) {
  auto tickets = std::make_shared<OneTicket>();
  tickets->path = (server_.Dir() / "Export.txt").string();
  WriteFileBytes(tickets->path, "exported");
  // Before any download hook is set, even the right key is refused.
  EXPECT_EQ(Get("/admindownload?Key=K1").status, 404);  // no admin sessions yet
  server_.Hooks().SetAdminDownloads(tickets);

  EXPECT_EQ(Get("/admindownload").status, 404);
  EXPECT_EQ(Get("/admindownload?Key=").status, 404);
  // A missing or empty key is refused without asking the hook.
  EXPECT_EQ(tickets->calls, 0);
  EXPECT_EQ(Get("/admindownload?Key=K2").status, 404);

  const THttpAnswer a = Get("/admindownload?Key=K1", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "application/octet-stream");
  EXPECT_EQ(ReadFileBytes(a.diskPath), "exported");
  // The route reports the download as an "Admin" event to record after sending, naming the user
  // and path returned by the hook.
  EXPECT_EQ(a.afterSendCategory, "Admin");
  EXPECT_EQ(a.afterSendEvent, "root downloaded " + tickets->path);
  // The ticket was taken, so the same key now fails.
  EXPECT_EQ(Get("/admindownload?Key=K1").status, 404);
  server_.Hooks().SetAdminDownloads(nullptr);
}

TEST_F(RoutesTest, AvatarOfAnUnknownAccountIsLoggedAnd404) {
  const THttpAnswer a = Get("/avatar?Player=Bob");
  EXPECT_EQ(a.status, 404);
  EXPECT_NE(LogData().GetAllErrors().find("Custom avatar error: account not found for Bob"), std::string::npos);
}

TEST(RoutesParsing, QueryPiecesAreSplitThenDecoded) {
  // Pieces are split on '&' before decoding, so "%3D%26" becomes "=&" without starting a new
  // piece. Only the first '=' splits, so "f=x=y" gives f and "x=y". A bare name gets an empty
  // value, an empty name is kept, and the empty piece between "&&" is dropped.
  const TNameValues params = ParseQuery("a=1&b=two+words&c&=d&e=%3D%26&&f=x=y&g=%C3%A9");
  const TNameValues expected{{"a", "1"}, {"b", "two words"}, {"c", ""}, {"", "d"},
                             {"e", "=&"}, {"f", "x=y"},      {"g", "\xC3\xA9"}};
  EXPECT_EQ(params, expected);
  EXPECT_TRUE(ParseQuery("").empty());
}

TEST(RoutesParsing, HttpDatesInAllThreeFormsReadBack) {
  // The parser returns local time, so the GMT instant is converted before comparing.
  const TDateTime local = UtcToLocal(EncodeDateTime(1994, 11, 6, 8, 49, 37));
  EXPECT_EQ(FormatHttpDate(local), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The three date forms HTTP accepts, including the two-digit-year form, must all give the same
  // instant.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"})
    EXPECT_EQ(ParseHttpDateToLocal(text), local) << text;
  // An empty text, a word, an impossible day and a date without a time each parse to 0.
  for (const char* text : {"", "yesterday", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994"})
    EXPECT_EQ(ParseHttpDateToLocal(text), 0) << text;
}

}  // namespace
}  // namespace vl::testing
