/*
 * Builds the HTML text of the generated pages (the site password form, the player client page and
 * the admin console page) by appending lines to one std::string. Settings are read through SysVar
 * at each call, so a changed setting shows on the next request. The client and admin pages share
 * the same shape: a head meta block, a script that fills a `params` object through TScriptObject,
 * source links tagged by SourceQuery with a version checksum, and a loader that fetches the app's
 * HTML into client_div after the load event and then calls the app's start function. The
 * request-parameter helpers here also pick the page language and carry login values into the
 * client page.
 */
#include "core/helpers/strings.h"
#include "core/helpers/number.h"
#include "web/http/pages.h"

#include <charconv>

#include "core/helpers/amount.h"
#include "core/helpers/escape.h"
#include "core/helpers/hash.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "web/http/mem_files.h"

namespace vl {

namespace {

// Shorthands for a setting's string and integer value; each call reads the setting again.
std::string S(TVarType var) { return SysVar(var).GetsValue(); }
int I(TVarType var) { return SysVar(var).GetiValue(); }

// The lines of one script object: name = "escaped text"; or name = number;
class TScriptObject {
 public:
  // The `var name = {};` line is written at construction, so every member line from Str and Num
  // comes after it. The object keeps a reference to `out`, which must outlive it.
  TScriptObject(std::string& out, std::string_view object) : out_(out), object_(object) {
    out_ += "      var " + object_ + " = {};\n";
  }
  void Str(std::string_view name, std::string_view value) {
    // The value is passed through ScriptEscape inside double quotes, but the member name is
    // inserted as given, so callers must pass valid script identifiers.
    out_ += "      " + object_ + "." + std::string(name) + " = \"" + ScriptEscape(value) + "\";\n";
  }
  // Numbers are written bare; for example, Num("packetPort", 8080) on object "params" writes `
  // params.packetPort = 8080;`.
  void Num(std::string_view name, long long value) {
    out_ += "      " + object_ + "." + std::string(name) + " = " + std::to_string(value) + ";\n";
  }

 private:
  std::string& out_;
  std::string object_;
};

// Copies operator-supplied HTML one line at a time, putting the indent in front of each line and
// dropping a trailing CR, so CRLF text comes out with LF endings. For example, "a\r\nb\n" gives
// indented "a", indented "b" and then one indented empty line, because the text after the last LF
// is still written.
void AddHTMLBlock(std::string& out, const std::string& html, std::string_view indent) {
  if (html.empty()) return;
  std::size_t start = 0;
  // The `<=` lets the loop visit the position just past a final LF, which is what produces that
  // last empty line.
  while (start <= html.size()) {
    const auto lf = html.find('\n', start);
    std::string_view line(html.data() + start, (lf == std::string::npos ? html.size() : lf) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += indent;
    out += line;
    out += "\n";
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// The `&amp;` escapes in SourceQuery are right here because the URL sits inside an HTML attribute.
void AddSourceScript(std::string& out, std::string_view prefix, std::string_view name, std::uint32_t crc) {
  out += "    <script src=\"" + std::string(prefix) + SourceQuery(name, crc) + "\"></script>\n";
}

// The WebSocket check and the loader that puts the app's HTML into
// client_div and then starts it.
void AddLoader(std::string& out, std::string_view prefix, std::string_view htm, std::uint32_t crc,
               std::string_view start) {
  // The fetch URL is script text, not HTML: no entity escapes.
  const std::string url = std::string(prefix) + "?Name=" + std::string(htm) + "&Ver=" + UrlEncode(kServerVersion) +
                          "&Crc=" + FormatHex8(crc);
  // This inline check runs while the page is parsed and only shows a warning; it does not stop the
  // loader below.
  out += "    <script>if (!(\"WebSocket\" in window)) alert(\"Error: this browser does not support WebSockets\");</script>\n";
  out += "    <script>\n";
  // The load event fires after the synchronous source scripts in the head have run, so the start
  // function already exists when it is called.
  out += "      window.addEventListener(\"load\", function () {\n";
  out += "        fetch(\"" + url + "\").then(function (r) { return r.text(); }).then(function (html) {\n";
  out += "          document.getElementById(\"client_div\").innerHTML = html;\n";
  // `start` is inserted as a bare name, so it must be a global function defined by the loaded
  // scripts ("poker" or "admin").
  out += "          " + std::string(start) + "();\n";
  out += "        });\n";
  out += "      });\n";
  out += "    </script>\n";
}

// The player client lays itself out for the device's width (phones get their
// own layout); the admin console keeps its fixed 960-px desktop page.
void AddHeadMeta(std::string& out, std::string_view imagePrefix, std::string_view sourcePrefix,
                 std::string_view manifest, std::string_view viewport) {
  out += "    <meta charset=\"UTF-8\">\n";
  out += "    <meta name=\"viewport\" content=\"" + std::string(viewport) + "\">\n";
  out += "    <meta name=\"mobile-web-app-capable\" content=\"yes\">\n";
  out += "    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">\n";
  // Both icons are the MobileIcon image, served through the image route of whichever side builds
  // the page.
  out += "    <link rel=\"icon\" sizes=\"128x128\" href=\"" + std::string(imagePrefix) + "?Name=MobileIcon\">\n";
  out += "    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"" + std::string(imagePrefix) +
         "?Name=MobileIcon\">\n";
  // The manifest link carries no Crc, so ServeMemFile does not give it the long-lived cache
  // header.
  out += "    <link rel=\"manifest\" href=\"" + std::string(sourcePrefix) + "?Name=" + std::string(manifest) + "\">\n";
}

}  // namespace

// An empty value and an absent name both give "", so use HasParam when the two must be told apart.
std::string ParamValue(const TNameValues& params, std::string_view name) {
  for (const auto& [n, v] : params)
    if (AsciiEqualsNoCase(n, name)) return v;
  return {};
}

bool HasParam(const TNameValues& params, std::string_view name) {
  for (const auto& [n, v] : params)
    if (AsciiEqualsNoCase(n, name)) return true;
  return false;
}

// Text that fails to parse gives 0, and so does a number that is out of range or names a disabled
// language. For example, "Language=3" gives 3 only when 3 <= kLanguageCount and
// LanguageEnabled(3).
int PageLanguage(const TNameValues& params) {
  const std::string text = ParamValue(params, "Language");
  const int n = ParseWholeAs<int>(text).value_or(0);
  return n >= 1 && n <= kLanguageCount && LanguageEnabled(n) ? n : 0;
}

// A plain page, or a secure page when vtProxyWSS is set, gets vtWSPort. Only a secure page without
// vtProxyWSS gets vtWSSPort.
int PacketPort(bool securePage) {
  return !securePage || SysVar(vtProxyWSS).GetbValue() ? I(vtWSPort) : I(vtWSSPort);
}

// The first 16 hex characters of the SHA-256 of the data folder path; the value stays fixed while
// that path does and changes if the folder moves.
std::string SiteID() { return Sha256Hex(GlobalVar().DataFolder()).substr(0, 16); }

// The page's language for screen readers and hyphenation: the built-in
// language is English; the operator's own languages carry no code, so their
// pages name none rather than a wrong one.
namespace {
std::string LangAttribute(int language) { return language == 0 ? " lang=\"en\"" : ""; }
}  // namespace

// In HTML the browser turns `&amp;` back into `&`, so the server receives Name, Ver and Crc
// parameters. ServeMemFile compares Crc, ignoring case, against the checksum to decide on long
// caching.
std::string SourceQuery(std::string_view name, std::uint32_t versionCrc) {
  return "?Name=" + std::string(name) + "&amp;Ver=" + UrlEncode(kServerVersion) + "&amp;Crc=" + FormatHex8(versionCrc);
}

// The form has no action attribute, so it submits to the same URL with SitePassword and the hidden
// Language field; ClientRoot then checks the password and keeps the chosen language.
std::string SitePasswordForm(int language) {
  const std::string site = S(vtSiteName);
  std::string out;
  out += "<!DOCTYPE html>\n";
  out += "<html" + LangAttribute(language) + ">\n";
  out += "  <head>\n";
  out += "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  out += "    <title>" + XmlEscape(site) + "</title>\n";
  out += "  </head>\n";
  out += "  <body>\n";
  // vtSitePasswordPOST picks the method. RequestParams reads form-encoded POST bodies as well as
  // the query, so ClientRoot sees the fields either way.
  out += std::string("    <form method=\"") + (SysVar(vtSitePasswordPOST).GetbValue() ? "post" : "get") + "\">\n";
  // ReplaceVars fills the site name into the welcome text of the chosen language.
  out += "      <h3>" + ReplaceVars(LangText(LangKey::SitePWWelcome, language), {site}) + "</h3>\n";
  out += "      <p>" + LangText(LangKey::SitePWMessage, language) + "</p>\n";
  out += "      " + LangText(LangKey::SitePWPrompt, language) + "<br>\n";
  out += "      <input type=\"text\" name=\"SitePassword\" size=\"30\" autofocus>\n";
  out += "      <input type=\"submit\" value=\"" + XmlEscape(LangText(LangKey::SitePWButton, language)) + "\">\n";
  out += "      <input type=\"hidden\" name=\"Language\" value=\"" + std::to_string(language) + "\">\n";
  out += "    </form>\n";
  out += "  </body>\n";
  out += "</html>\n";
  return out;
}

// The four edge sizes set both the panel sizes and the client_div insets, so client_div fills
// exactly the space between the panels. For example, top 50 and left 0 give a 50 px top panel and
// a client_div that starts 50px down at the left edge.
std::string ClientPage(const TWebFiles& files, const TNameValues& params, bool securePage) {
  const int language = PageLanguage(params);
  const std::uint32_t crc = files.ClientVersionCrc();
  const std::string background = S(vtClientColorBackground);
  const std::string top = std::to_string(I(vtWebTopSize)), left = std::to_string(I(vtWebLeftSize)),
                    right = std::to_string(I(vtWebRightSize)), bottom = std::to_string(I(vtWebBottomSize));

  std::string out;
  out += "<!DOCTYPE html>\n";
  out += "<html" + LangAttribute(language) + " style=\"width: 100%; height: 100%; overflow: hidden;\">\n";
  out += "  <head>\n";
  out += "    <title>" + XmlEscape(S(vtSiteName)) + "</title>\n";
  AddHeadMeta(out, "Image", "Source", "Manifest", "width=device-width, initial-scale=1");
  out += "    <link rel=\"stylesheet\" type=\"text/css\" href=\"Source" + SourceQuery("PokerMinCss", crc) + "\">\n";

  out += "    <style>\n";
  out += "      body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; }\n";
  // All edge panels start with display: none, and every panel shares the client background colour.
  out += "      .edgepanel { position: absolute; display: none; overflow: hidden; background-color: " + background +
         "; }\n";
  out += "      #top_panel { top: 0; left: 0; right: 0; height: " + top + "px; }\n";
  out += "      #left_panel { top: " + top + "px; bottom: " + bottom + "px; left: 0; width: " + left + "px; }\n";
  out += "      #right_panel { top: " + top + "px; bottom: " + bottom + "px; right: 0; width: " + right + "px; }\n";
  out += "      #bottom_panel { bottom: 0; left: 0; right: 0; height: " + bottom + "px; }\n";
  // The loader image URL carries the image checksum, but the /image route serves without a version
  // check, so this image gets no long-lived caching.
  out += "      #client_div { position: absolute; top: " + top + "px; left: " + left + "px; right: " + right +
         "px; bottom: " + bottom + "px; background: " + background + " url(\"Image?Name=Loader&Crc=" +
         FormatHex8(GlobalVar().ImageCheckSum()) + "\") no-repeat center; }\n";
  out += "    </style>\n";
  // The operator's head HTML comes after the built-in style, so its rules of equal specificity
  // override the ones above.
  AddHTMLBlock(out, S(vtWebHeadHTML), "    ");

  out += "    <script>\n";
  // `params` holds the values the client script reads when it starts; each string goes through
  // ScriptEscape.
  TScriptObject p(out, "params");
  p.Str("siteID", SiteID());
  p.Str("sitePlatform", "Win32");
  p.Num("packetPort", PacketPort(securePage));
  p.Str("sitePassword", S(vtSitePassword));
  // useSSL is the text "Yes" or "No", not a script boolean.
  p.Str("useSSL", securePage ? "Yes" : "No");
  p.Str("rabbitHunt", S(vtRabbitHunt));
  p.Str("sitAndGoTab", S(vtSitAndGoTab));
  p.Num("bannerOfs", I(vtTableBannerOffset));
  p.Str("fontFamily", S(vtFontFamily));
  p.Str("fontSmall", S(vtFontSizeSmall));
  p.Str("fontNormal", S(vtFontSizeNormal));
  p.Str("fontLarge", S(vtFontSizeLarge));
  p.Str("buttonRadius", S(vtButtonRadius));
  p.Str("gradients", S(vtClientGradients));
  p.Num("minWidth", I(vtWebMinWidth));
  p.Num("minHeight", I(vtWebMinHeight));
  p.Str("connectFull", LangText(LangKey::LobbyButtonFull, language));
  p.Str("connectReg", LangText(LangKey::LobbyButtonReg, language));
  p.Str("connectRotate", LangText(LangKey::ConnectRotate, language));
  p.Str("connectMsg", LangText(LangKey::ConnectMessage, language));
  p.Str("connectError", LangText(LangKey::ConnectError, language));
  p.Str("connectError4000", LangText(LangKey::ConnectError4000, language));
  p.Str("connectError4001", LangText(LangKey::ConnectError4001, language));
  p.Str("connectError4002", LangText(LangKey::ConnectError4002, language));
  p.Str("connectError4003", LangText(LangKey::ConnectError4003, language));
  p.Str("connectTextColor", S(vtClientColorBackgroundText));
  p.Str("showNetChips", S(vtClientNetChips));
  // guiMode is written only when the GUIMode parameter is given, and it is lower-cased.
  if (const std::string gui = ParamValue(params, "GUIMode"); !gui.empty()) p.Str("guiMode", AsciiLower(gui));
  p.Num("language", language);
  // Trim is used only for the emptiness test; the link is written untrimmed.
  if (const std::string link = S(vtLoginErrorLink); !Trim(link).empty()) p.Str("loginErrorLink", link);
  if (const std::string link = S(vtLogoutLink); !Trim(link).empty()) p.Str("logoutLink", link);
  // Login values from the query or form are passed to the script under the parameter name with its
  // first letter made lower-case; for example, "LoginName" becomes "loginName". Absent or empty
  // values are left out.
  for (const char* name : {"LoginName", "LoginPassword", "SessionKey"}) {
    const std::string value = ParamValue(params, name);
    if (value.empty()) continue;
    std::string member(name);
    // This arithmetic relies on each listed name starting with an ASCII capital letter.
    member[0] = static_cast<char>(member[0] - 'A' + 'a');
    p.Str(member, value);
  }
  // The table members are written only when TableName is given; tableType is then always written,
  // even as "".
  if (const std::string table = ParamValue(params, "TableName"); !table.empty()) {
    p.Str("tableName", table);
    p.Str("tableType", ParamValue(params, "TableType"));
    if (const std::string v = ParamValue(params, "TablePassword"); !v.empty()) p.Str("tablePassword", v);
    if (const std::string v = ParamValue(params, "TableDelimiter"); !v.empty()) p.Str("tableDelimiter", v);
  }

  // `pset` carries the player-setting defaults, each written as a string whatever its setting
  // type.
  TScriptObject ps(out, "pset");
  const std::pair<const char*, TVarType> defaults[] = {
      {"DecimalUSA", vtPSDecimalUSA},
      {"LobbyChatTime", vtPSLobbyChatTime},
      {"TableChatTime", vtPSTableChatTime},
      {"ChatBlockAsterisk", vtPSChatBlockAsterisk},
      {"TimeFormat12", vtPSTimeFormat12},
      {"BringToFront", vtPSBringToFront},
      {"HandHelper", vtPSHandHelper},
      {"AutoMuck", vtPSAutoMuck},
      {"Deck", vtPSCardDeck},
      {"DealFaceDown", vtPSDealFaceDown},
      {"MuteDealer", vtPSMuteDealer},
      {"Rules6Holdem", vtPSRules6Holdem},
      {"PreFlopButton1", vtPSPreFlopButton1},
      {"PreFlopButton2", vtPSPreFlopButton2},
      {"PreFlopButton3", vtPSPreFlopButton3},
      {"PreFlopButton4", vtPSPreFlopButton4},
      {"PostFlopButton1", vtPSPostFlopButton1},
      {"PostFlopButton2", vtPSPostFlopButton2},
      {"PostFlopButton3", vtPSPostFlopButton3},
      {"PostFlopButton4", vtPSPostFlopButton4},
  };
  for (const auto& [name, var] : defaults) ps.Str(name, S(var));
  out += "    </script>\n";
  // Synchronous scripts run in document order, so both come after the params script and can read
  // `params` and `pset`.
  AddSourceScript(out, "Source", "JQueryMinJs", crc);
  AddSourceScript(out, "Source", "PokerMinJs", crc);
  out += "  </head>\n";

  out += "  <body>\n";
  out += "    <div id=\"top_panel\" class=\"edgepanel\">\n";
  AddHTMLBlock(out, S(vtWebTopHTML), "      ");
  out += "    </div>\n";
  out += "    <div id=\"left_panel\" class=\"edgepanel\">\n";
  AddHTMLBlock(out, S(vtWebLeftHTML), "      ");
  out += "    </div>\n";
  out += "    <div id=\"client_div\"></div>\n";
  out += "    <div id=\"right_panel\" class=\"edgepanel\">\n";
  AddHTMLBlock(out, S(vtWebRightHTML), "      ");
  out += "    </div>\n";
  out += "    <div id=\"bottom_panel\" class=\"edgepanel\">\n";
  AddHTMLBlock(out, S(vtWebBottomHTML), "      ");
  out += "    </div>\n";
  // Fetches the client HTML from /source under the client checksum and then calls poker().
  AddLoader(out, "Source", "ClientHtm", crc, "poker");
  out += "  </body>\n";
  out += "</html>\n";
  return out;
}

// The admin page uses a fixed 960 px viewport, its own image, source and manifest routes, and the
// admin checksum. Its params carry only the port, the SSL flag and the disabled flag.
std::string AdminPage(const TWebFiles& files, bool securePage) {
  const std::uint32_t crc = files.AdminVersionCrc();
  std::string out;
  out += "<!DOCTYPE html>\n";
  out += "<html lang=\"en\" style=\"width: 100%; height: 100%; overflow: hidden;\">\n";
  out += "  <head>\n";
  out += "    <title>Velloran Admin</title>\n";
  AddHeadMeta(out, "AdminImage", "AdminSource", "AManifest", "width=960");
  out += "    <link rel=\"stylesheet\" type=\"text/css\" href=\"AdminSource" + SourceQuery("AdminMinCss", crc) + "\">\n";
  out += "    <style>\n";
  out += "      body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; font: 0.9em Arial; }\n";
  // The admin loader image carries no Crc.
  out += "      #client_div { position: absolute; top: 0; left: 0; right: 0; bottom: 0; "
         "background: #C9BBA1 url(\"AdminImage?Name=Loader\") no-repeat center; }\n";
  out += "    </style>\n";
  out += "    <script>\n";
  TScriptObject p(out, "params");
  // The admin script reads the port as wsPort, while the client page calls the same PacketPort
  // value packetPort.
  p.Num("wsPort", PacketPort(securePage));
  p.Str("useSSL", securePage ? "Yes" : "No");
  // The console's login says at once that the Administrator cannot log in.
  p.Str("adminDisabled", SplitSaltHash(SysVar(vtAdminHash).GetsValue()).salt.empty() ? "Yes" : "No");
  out += "    </script>\n";
  AddSourceScript(out, "AdminSource", "AJQueryMinJs", crc);
  AddSourceScript(out, "AdminSource", "AdminMinJs", crc);
  out += "  </head>\n";
  out += "  <body>\n";
  out += "    <div id=\"client_div\"></div>\n";
  AddLoader(out, "AdminSource", "AdminHtm", crc, "admin");
  out += "  </body>\n";
  out += "</html>\n";
  return out;
}

}  // namespace vl
