// The generated pages: the client page's parameters in order, what is
// written only when given, escaping, the port choice, the panels, and the
// admin page and site password form.

#include "web/http/pages.h"

#include <gtest/gtest.h>

#include "core/helpers/amount.h"
#include "lang/lang_list.h"
#include "web_http/web_test_support.h"

namespace vl::testing {
namespace {

// The position of each text in order; fails at the first missing or
// out-of-order one.
void ExpectInOrder(const std::string& page, const std::vector<std::string>& texts) {
  // Each search starts just past the previous match, so the texts must appear in this order
  // without overlapping. ASSERT_NE here returns only from this helper, and the test goes on.
  std::size_t pos = 0;
  for (const auto& t : texts) {
    const auto found = page.find(t, pos);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << page;
    pos = found + t.size();
  }
}

TNameValues Params(std::initializer_list<TNameValues::TEntry> entries) { return TNameValues(entries); }

// Every test gets a started server for Files(), with the WebSocket port set to 8080 and the secure
// port to 8443.
class PagesTest : public ::testing::Test {
 protected:
  TOnlineServer server_;
  ScopedSetting ws_{vtWSPort, "8080"}, wss_{vtWSSPort, "8443"};
};

TEST_F(PagesTest, ClientPageWritesTheParametersInOrder) {
  // The site name tests HTML escaping in the title. A logout link of only spaces counts as unset,
  // so params.logoutLink must not appear.
  ScopedSetting site(vtSiteName, "Ace's <Club>"), logout(vtLogoutLink, "  "), error(vtLoginErrorLink, "http://x/err");
  // The login name holds a quote and "</script>", which must come out as \x22, \x3C and \x3E
  // inside the script string.
  const std::string page = ClientPage(server_.Files(), Params({{"loginname", "Al\"ice</script>"},
                                              {"TableName", "Table 1"},
                                              {"TableType", "R"},
                                              {"TableDelimiter", "|"},
                                              {"GUIMode", "MOBILE"},
                                              {"Language", "3"}}),
                                      false);
  const std::string crc = FormatHex8(server_.Files().ClientVersionCrc());
  // Attributes use "&amp;", but the CSS url() and the ClientHtm fetch use a bare "&". The loader
  // carries the image checksum, not the client CRC. "MOBILE" becomes "mobile", and the port is
  // 8080 because the request is not secure.
  ExpectInOrder(page, {
                          "<!DOCTYPE html>",
                          // Language 3 is not enabled: the built-in (English) page.
                          "<html lang=\"en\" style=\"width: 100%; height: 100%; overflow: hidden;\">",
                          "<title>Ace's &lt;Club&gt;</title>",
                          "href=\"Image?Name=MobileIcon\"",
                          "href=\"Source?Name=Manifest\"",
                          "href=\"Source?Name=PokerMinCss&amp;Ver=7.31&amp;Crc=" + crc + "\"",
                          "url(\"Image?Name=Loader&Crc=" + FormatHex8(GlobalVar().ImageCheckSum()) + "\")",
                          "params.siteID = \"",
                          "params.sitePlatform = \"Win32\";",
                          "params.packetPort = 8080;",
                          "params.sitePassword = \"\";",
                          "params.useSSL = \"No\";",
                          "params.rabbitHunt = \"Yes\";",
                          "params.sitAndGoTab = ",
                          "params.bannerOfs = 0;",
                          "params.fontFamily = ",
                          "params.fontSmall = \"0.75em\";",
                          "params.fontNormal = ",
                          "params.fontLarge = ",
                          "params.buttonRadius = ",
                          "params.gradients = ",
                          "params.minWidth = 800;",
                          "params.minHeight = ",
                          "params.connectFull = \"Fullscreen Mode\";",
                          "params.connectReg = ",
                          "params.connectRotate = ",
                          "params.connectMsg = ",
                          "params.connectError = ",
                          "params.connectError4000 = \"Same-origin policy violation\";",
                          "params.connectError4001 = ",
                          "params.connectError4002 = ",
                          "params.connectError4003 = \"Exceeded Max Sessions\";",
                          "params.connectTextColor = ",
                          "params.showNetChips = ",
                          "params.guiMode = \"mobile\";",
                          "params.language = 0;",
                          "params.loginErrorLink = \"http://x/err\";",
                          "params.loginName = \"Al\\x22ice\\x3C/script\\x3E\";",
                          "params.tableName = \"Table 1\";",
                          "params.tableType = \"R\";",
                          "params.tableDelimiter = \"|\";",
                          "var pset = {};",
                          "pset.DecimalUSA = ",
                          "pset.Deck = \"1\";",
                          "pset.PreFlopButton1 = \"3bb\";",
                          "pset.PostFlopButton4 = ",
                          "</script>",
                          "<script src=\"Source?Name=JQueryMinJs&amp;Ver=7.31&amp;Crc=" + crc + "\"></script>",
                          "<script src=\"Source?Name=PokerMinJs&amp;Ver=7.31&amp;Crc=" + crc + "\"></script>",
                          "</head>",
                          "<div id=\"top_panel\" class=\"edgepanel\">",
                          "<div id=\"client_div\"></div>",
                          "Error: this browser does not support WebSockets",
                          "Source?Name=ClientHtm&Ver=7.31&Crc=" + crc,
                          "poker();",
                          "</html>",
                      });
  // Written only when given or set.
  for (const char* absent : {"params.logoutLink", "params.loginPassword", "params.sessionKey", "params.tablePassword"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  // Nothing a visitor sends can end the script element.
  EXPECT_EQ(page.find("</script>\";"), std::string::npos);
}

// TableType is dropped when no TableName is given, while SessionKey is written on its own.
TEST_F(PagesTest, TableTypeOnlyWithATableName) {
  const std::string page = ClientPage(server_.Files(), Params({{"TableType", "T"}, {"SessionKey", "K"}}), false);
  EXPECT_EQ(page.find("params.tableType"), std::string::npos);
  EXPECT_NE(page.find("params.sessionKey = \"K\";"), std::string::npos);
}

TEST_F(PagesTest, PacketPortFollowsTheSecureFlagAndProxyWss) {
  struct Case {
    bool secure;
    const char* proxyWSS;
    int port;
  };
  // Secure without proxy WSS picks the WSS port (8443). With ProxyWSS "Yes", the WS port (8080) is
  // used either way, while useSSL still follows the secure flag.
  for (const Case c : {Case{false, "No", 8080}, Case{true, "No", 8443}, Case{true, "Yes", 8080}, Case{false, "Yes", 8080}}) {
    ScopedSetting proxy(vtProxyWSS, c.proxyWSS);
    EXPECT_EQ(PacketPort(c.secure), c.port) << c.secure << c.proxyWSS;
    const std::string admin = AdminPage(server_.Files(), c.secure);
    EXPECT_NE(admin.find("params.wsPort = " + std::to_string(c.port) + ";"), std::string::npos);
    EXPECT_NE(admin.find(std::string("params.useSSL = \"") + (c.secure ? "Yes" : "No") + "\";"), std::string::npos);
  }
}

TEST_F(PagesTest, AdminPageSaysWhetherTheAdministratorHasAPassword) {
  using TCase = std::pair<std::string, const char*>;
  // An empty admin hash means "Yes" (disabled); any set hash means "No".
  for (const auto& [hash, disabled] : {TCase{"", "Yes"}, TCase{"0A1B2C3D-" + std::string(64, 'E'), "No"}}) {
    ScopedSetting admin(vtAdminHash, hash);
    EXPECT_NE(AdminPage(server_.Files(), false).find(std::string("params.adminDisabled = \"") + disabled + "\";"), std::string::npos)
        << "'" << hash << "'";
  }
}

TEST_F(PagesTest, OperatorHtmlGoesIntoHeadAndPanelsIndented) {
  // The head HTML's CRLF lines become LF lines indented by four spaces, placed before the first
  // script. Top panel HTML is indented by six spaces. The panel sizes become the pixel offsets of
  // client_div and left_panel.
  ScopedSetting head(vtWebHeadHTML, "<meta name=\"a\">\r\n<meta name=\"b\">"), top(vtWebTopHTML, "<b>Top</b>"),
      size(vtWebTopSize, "40"), left(vtWebLeftSize, "12");
  const std::string page = ClientPage(server_.Files(), {}, false);
  ExpectInOrder(page, {"    <meta name=\"a\">\n    <meta name=\"b\">\n", "<script>", "<div id=\"top_panel\"",
                       "      <b>Top</b>\n"});
  EXPECT_NE(page.find("#client_div { position: absolute; top: 40px; left: 12px; right: 0px; bottom: 0px;"),
            std::string::npos);
  EXPECT_NE(page.find("#left_panel { top: 40px; bottom: 0px; left: 0; width: 12px; }"), std::string::npos);
}

// Phones lay the client out at their own width; the console stays a 960-px page.
TEST_F(PagesTest, ClientFollowsTheDeviceWidthAndTheConsoleKeepsItsWidth) {
  const std::string client = ClientPage(server_.Files(), {}, false), admin = AdminPage(server_.Files(), false);
  EXPECT_NE(client.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_EQ(client.find("width=960"), std::string::npos);
  EXPECT_NE(admin.find("<meta name=\"viewport\" content=\"width=960\">"), std::string::npos);
}

TEST_F(PagesTest, AdminPageLinksCarryTheAdminVersion) {
  const std::string crc = FormatHex8(server_.Files().AdminVersionCrc());
  // Admin links use the admin version CRC instead of the client one, and the admin loader
  // background has no CRC.
  ExpectInOrder(AdminPage(server_.Files(), false), {"<title>Velloran Admin</title>",
                                   "href=\"AdminImage?Name=MobileIcon\"",
                                   "href=\"AdminSource?Name=AManifest\"",
                                   "AdminSource?Name=AdminMinCss&amp;Ver=7.31&amp;Crc=" + crc,
                                   "#C9BBA1 url(\"AdminImage?Name=Loader\")",
                                   "AdminSource?Name=AJQueryMinJs&amp;Ver=7.31&amp;Crc=" + crc,
                                   "AdminSource?Name=AdminMinJs&amp;Ver=7.31&amp;Crc=" + crc,
                                   "AdminSource?Name=AdminHtm&Ver=7.31&Crc=" + crc,
                                   "admin();"});
}

TEST_F(PagesTest, SitePasswordFormInTheRequestedEnabledLanguage) {
  ScopedSetting site(vtSiteName, "My <Site>"), one(vtLanguage1, "Yes"), two(vtLanguage2, "Yes");
  // Lang texts are shared state set for language 2 only. %1% is replaced by the site name.
  Lang(LangKey::SitePWWelcome).SetValue(2, "Willkommen bei %1%");
  Lang(LangKey::SitePWButton).SetValue(2, "Senden");
  const TNameValues asks{{"Language", "2"}};
  ASSERT_EQ(PageLanguage(asks), 2);
  ExpectInOrder(SitePasswordForm(PageLanguage(asks)),
                {"<!DOCTYPE html>\n<html>\n  <head>\n",
                 "    <title>My &lt;Site&gt;</title>\n  </head>\n  <body>\n",
                 "    <form method=\"get\">\n",
                 "      <h3>Willkommen bei My <Site></h3>\n",
                 "      <p>This is a private server. Enter the site password to continue.</p>\n",
                 "      Site password:<br>\n",
                 "name=\"SitePassword\" size=\"30\" autofocus",
                 "value=\"Senden\"",
                 "name=\"Language\" value=\"2\"",
                 "    </form>\n  </body>\n</html>\n"});
  // Language 4 is not enabled and "x" is not a number, so both fall back to language 0.
  EXPECT_EQ(PageLanguage(TNameValues{{"Language", "4"}}), 0);
  EXPECT_EQ(PageLanguage(TNameValues{{"Language", "x"}}), 0);
  // Clears the texts so later tests see language 2 unset again.
  Lang(LangKey::SitePWWelcome).SetValue(2, "");
  Lang(LangKey::SitePWButton).SetValue(2, "");

  // The SitePasswordPOST setting switches the form's method from get to post.
  ScopedSetting post(vtSitePasswordPOST, "Yes");
  EXPECT_NE(SitePasswordForm(0).find("<form method=\"post\">"), std::string::npos);
}

}  // namespace
}  // namespace vl::testing
