/*
 * Tests for the check that TSysVar::Validate makes on a candidate value for one setting, run
 * against a TSettingsTable whose other settings may first be given values. Each Case says which
 * settings to preset, which setting to validate, the candidate, and the exact message expected,
 * where an empty message means the value is accepted. The candidate is only checked, never stored,
 * so cross-checks see the preset values and the defaults. The range and file tests loop over
 * tables of settings and build a fresh table for each entry, so no preset carries over. The file
 * tests use a TempFolder to hold one real image beside a path that does not exist.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/settings_table.h"
#include "temp_folder.h"

namespace vl {
namespace {

// One validation check: the presets in others are applied in listed order, then candidate is
// validated against var.
struct Case {
  std::vector<std::pair<TVarType, std::string>> others;  // current values of other settings
  TVarType var;
  std::string candidate;
  std::string message;  // "" = valid
};

// gtest calls this overload to print a parameter, so a failing case shows as key = "candidate"
// rather than as the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << CatalogueEntry(c.var).key << " = \"" << c.candidate << "\"";
}

// The fixture holds no state; every case builds its own globals and table inside the test body.
class Validation : public ::testing::TestWithParam<Case> {};

TEST_P(Validation, GivesTheMessageOfTheFirstBrokenRule) {
  const Case& c = GetParam();
  // A fresh TGlobalVar and table for each parameter keep one case's presets from reaching the
  // next.
  TGlobalVar globals;
  TSettingsTable table(globals);  // never built: holds the defaults, stores nothing
  // The presets go in before the check because cross-checks such as the port clashes and the
  // balance rules read the other settings' current values.
  for (const auto& [vt, value] : c.others) table.Var(vt).SetsValue(value);
  // Only the first broken rule's message comes back, so when several rules fail, the expected text
  // fixes which rule is checked first.
  EXPECT_EQ(table.Var(c.var).Validate(c.candidate), c.message);
}

// These messages are shared by several cases and suites, so one change of wording is made in one
// place.
const std::string kSweep = "Value for Connection sweep minutes must be from 2 to 120";
const std::string kResetsNegative =
    "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" is enabled.";
const std::string kResetsStarting =
    "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance "
    "resets\" "
    "feature.";
const std::string kNegativeTransfers =
    "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency transfers\" is enabled.";
const std::string kNegativeResets =
    "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" is enabled.";

// As the expected values show, "0" passes for the sweep while "1" and "" fail, and text with a
// trailing letter ("5x") or a number too long for any integer ("99999999999999999999") fails with
// the range message instead of being cut short.
INSTANTIATE_TEST_SUITE_P(
    IntegerRanges, Validation,
    ::testing::Values(
        Case{{}, vtConnectionSweep, "0", ""}, Case{{}, vtConnectionSweep, "1", kSweep},
        Case{{}, vtConnectionSweep, "", kSweep}, Case{{}, vtConnectionSweep, "2", ""},
        Case{{}, vtConnectionSweep, "120", ""}, Case{{}, vtConnectionSweep, "121", kSweep},
        Case{{}, vtAllInPause, "abc", "Value for All-in pause seconds must be from 0 to 10"},
        Case{{}, vtAllInPause, "10", ""},
        Case{{}, vtAllInPause, "5x", "Value for All-in pause seconds must be from 0 to 10"},
        Case{{}, vtTableBannerOffset, "-100", ""},
        Case{{}, vtTableBannerOffset, "-101", "Value for Table banner offset must be from -100 to 100"},
        Case{{}, vtWebMinWidth, "799", "Value for Minimum client width must be from 800 to 1000000"},
        Case{{}, vtCallbackTimer, "99999999", ""},
        Case{{}, vtLogDays, "99999999999999999999", "Value for Maximum log days must be from 0 to 1000000"}));

// Amounts take decimals: "0.05" is the lowest passing opacity and "0.04" fails. A starting balance
// of "0" fails only once the matching resets flag is on, with a message that differs from the
// plain range message.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Validation,
    ::testing::Values(
        Case{{}, vtSeatOpacity, "0.05", ""}, Case{{}, vtSeatOpacity, "1", ""},
        Case{{}, vtSeatOpacity, "0.04", "Value for Seat opacity must be from 0.05 to 1"},
        Case{{}, vtSeatEmptyOpacity, "x", "Value for Empty seat opacity must be from 0.05 to 1"},
        Case{{},
             vtBalanceStarting,
             "2000000000",
             "Value for Starting primary balance must be from -1000000000 to 1000000000"},
        Case{{}, vtBalanceStarting, "-5", ""},
        Case{{{vtAllowBalanceResets, "Yes"}},
             vtBalanceStarting,
             "0",
             "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" is "
             "enabled."},
        Case{{{vtAllowBalanceResets2, "Yes"}},
             vtBalanceStarting2,
             "0",
             "Starting secondary balance must be greater than 0 when \"Allow secondary balance resets\" is "
             "enabled."}));

// A clash compares ports by number: "080" as WSS is expected to clash with the HTTP port even
// though nothing in these cases presets it.
INSTANTIATE_TEST_SUITE_P(
    Ports, Validation,
    ::testing::Values(
        // Without SSL the secure ports are never opened.
        Case{{}, vtHTTPSPort, "80", ""}, Case{{}, vtWSSPort, "abc", ""},
        Case{{{vtSSL, "Yes"}}, vtHTTPSPort, "443", ""},
        Case{{{vtSSL, "Yes"}}, vtHTTPSPort, "70000", "Value for HTTPS port must be from 0 to 65535"},
        Case{{{vtSSL, "Yes"}}, vtHTTPSPort, "8080", "HTTPS port must be different than WS port"},
        Case{{{vtSSL, "Yes"}}, vtHTTPSPort, "8443", "HTTPS port must be different than WSS port"},
        Case{{{vtSSL, "Yes"}}, vtWSSPort, "443", "WSS port must be different than HTTPS port"},
        Case{{{vtSSL, "Yes"}}, vtWSSPort, "080", "WSS port must be different than HTTP port"},
        // Several clashes: the first in the order HTTP, WS, HTTPS, WSS wins.
        Case{{{vtSSL, "yes"}, {vtHTTPPort, "9000"}, {vtWSPort, "9000"}},
             vtWSSPort,
             "9000",
             "WSS port must be different than HTTP port"},
        Case{{{vtSSL, "Yes"}, {vtWSPort, "9000"}, {vtWSSPort, "9000"}},
             vtHTTPSPort,
             "9000",
             "HTTPS port must be different than WS port"}));

// In the first case both transfers and resets are on, and the transfers message is expected, so
// that rule is checked first. Turning resets on with the default starting balance fails, while a
// starting balance of "100" passes. A URL of spaces counts as blank, and a blank URL passes once
// file logging is on.
INSTANTIATE_TEST_SUITE_P(
    CrossChecks, Validation,
    ::testing::Values(
        Case{{{vtAllowTransfers, "Yes"}, {vtAllowBalanceResets, "Yes"}},
             vtBalanceNegative,
             "Yes",
             kNegativeTransfers},
        Case{{{vtAllowBalanceResets, "Yes"}}, vtBalanceNegative, "Yes", kNegativeResets},
        Case{{{vtAllowTransfers2, "Yes"}},
             vtBalanceNegative2,
             "Yes",
             "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency transfers\" "
             "is "
             "enabled."},
        Case{{{vtAllowTransfers, "Yes"}}, vtBalanceNegative, "No", ""},
        Case{{{vtBalanceNegative, "Yes"}}, vtAllowBalanceResets, "Yes", kResetsNegative},
        Case{{}, vtAllowBalanceResets, "Yes", kResetsStarting},
        Case{{{vtBalanceStarting, "100"}}, vtAllowBalanceResets, "Yes", ""},
        Case{{{vtBalanceNegative, "Yes"}},
             vtAllowTransfers,
             "Yes",
             "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary balance\" is "
             "enabled."},
        Case{{},
             vtAllowPasswordRecovery,
             "Yes",
             "You must fill in the SMTP settings to enable the \"Allow password recovery\" option"},
        Case{{{vtSMTPHost, "mail.example.com"}}, vtValidateEmails, "Yes", ""},
        Case{{}, vtEnableAPI, "Yes", "You must specify an API Password when the API feature is enabled"},
        Case{{{vtEnableAPI, "Yes"}},
             vtAPIHash,
             "",
             "You must specify an API Password if you want to enable the API feature"},
        Case{{{vtCallbackEnable, "Yes"}},
             vtCallbackURL,
             "  ",
             "Must specify a URL or enable logging when Callback Events are enabled"},
        Case{{{vtCallbackEnable, "Yes"}, {vtCallbackFileSave, "Yes"}}, vtCallbackURL, "", ""},
        Case{{{vtAvatarGraphic, "/some/avatars.png"}},
             vtAvatarCount,
             "",
             "You must specify an Avatar Count value when Avatar Graphic is set"},
        Case{{}, vtAvatarCount, "", ""},
        Case{{}, vtAvatarCount, "65", "Value for Avatar count must be from 1 to 64"}));

// A flag is on when it reads as on, so "yes" in any letter case must meet the
// same cross-checks as "Yes".
INSTANTIATE_TEST_SUITE_P(
    FlagsInAnyLetterCase, Validation,
    ::testing::Values(
        Case{{{vtAllowTransfers, "Yes"}, {vtAllowBalanceResets, "Yes"}},
             vtBalanceNegative,
             "yes",
             kNegativeTransfers},
        Case{{}, vtAllowBalanceResets, "YES", kResetsStarting},
        Case{{}, vtEnableAPI, "yes", "You must specify an API Password when the API feature is enabled"},
        Case{{},
             vtValidateEmails,
             "yEs",
             "You must fill in the SMTP settings to enable the \"Validate email addresses\" option"}));

// Unlike flags, Site News Show is matched with case: "new" fails where "New" passes.
// Whitespace-only names and colors count as blank. Empty table text colors pass, but an empty
// observer chat color does not. Lobby chat tokens may start with "-" and have outer spaces, but
// not an inner space or 16 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, Validation,
    ::testing::Values(
        Case{{}, vtSiteNewsShow, "new", "Site News Show must be set to New, Yes, or No"},
        Case{{}, vtSiteNewsShow, "New", ""}, Case{{}, vtSiteNewsShow, "No", ""},
        Case{{}, vtSiteName, "", "Site name must be from 1 to 50 characters"},
        Case{{}, vtSiteName, "   ", "Site name must be from 1 to 50 characters"},
        Case{{}, vtSiteName, std::string(51, 'x'), "Site name must be from 1 to 50 characters"},
        // Fifty characters of two bytes each.
        Case{{},
             vtSiteName,
             [] {
               std::string s;
               // Each pass appends one two-byte character, making 100 bytes that must still count
               // as 50 characters to pass the 50-character limit.
               for (int i = 0; i < 50; ++i) s += "\xC3\xA9";
               return s;
             }(),
             ""},
        Case{{}, vtAPIPath, "", "API path cannot be blank"},
        Case{{}, vtAPIPath, "Avatar", "API path cannot use reserved string"},
        Case{{}, vtAPIPath, "avatars", ""},
        Case{{}, vtFormatPrimary, "$", "Missing %1% place holder in Primary currency format"},
        Case{{}, vtFormatSecondary, "%1% gold", ""},
        Case{{}, vtFontSizeSmall, " \t", "Default font settings cannot be blank"},
        Case{{}, vtTableTextColorOn, "#FFF", "Table text color values must in HTML color format: #RRGGBB"},
        Case{
            {}, vtTableTextColorOff, "FFFFFFF", "Table text color values must in HTML color format: #RRGGBB"},
        Case{{}, vtTableTextColorOff, "", ""},
        Case{{}, vtClientColorBackground, "#a0B1c9", ""},
        Case{{}, vtChatColorObserver, "", "Observer chat color must be in HTML color format: #RRGGBB"},
        Case{{}, vtClientColorList, "#12345G", "List color must be in HTML color format: #RRGGBB"},
        Case{{}, vtClientColorButtonText, "red;}</style>", "Button text color must be in HTML color format: #RRGGBB"},
        Case{{}, vtWebSite, "www.example.com", "http prefix missing from Support web site address"},
        Case{{}, vtWebSite, "HTTP://example.com", "http prefix missing from Support web site address"},
        Case{{}, vtWebSite, "https://example.com", ""}, Case{{}, vtLobbyChatPermission, "-VIP", ""},
        Case{{}, vtLobbyChatPermission, " Gold ", ""},
        Case{{}, vtLobbyChatPermission, "a b", "Invalid Lobby Chat Permission token"},
        Case{{}, vtLobbyChatPermission, std::string(16, 'a'), "Invalid Lobby Chat Permission token"},
        Case{{}, vtLocalIP, "", "No Local IP address specified"},
        Case{{}, vtChipGraphic, "/no/such/chips.png", "Chip graphic file not found: /no/such/chips.png"},
        Case{{},
             vtTableGraphicFinal,
             "/no/such/final.png",
             "Final table graphic file not found: /no/such/final.png"},
        // Settings without a rule take anything.
        Case{{}, vtSiteFAQ, "anything", ""}, Case{{}, vtMaxWSConnectionsIP, "abc", ""}));

// Every setting with a range: both ends pass, one step past either end fails
// with the range message.
struct RangeCase {
  TVarType var;
  // low and high appear verbatim in the expected message, so they must be written exactly as the
  // message prints the bounds. The other two are the nearest failing values, such as
  // "-1000000000.01" one cent under the balance floor.
  std::string low, high, belowLow, aboveHigh;
  TVarType sslOn = vtSiteName;  // vtSSL when the rule applies only while SSL is on
};

// For each entry the expected text is built from the setting's own description. For
// vtConnectionSweep with "2" and "120" this gives exactly kSweep.
TEST(ValidationRanges, BothEndsPassAndOnePastEachEndFails) {
  const std::vector<RangeCase> cases = {
      {vtAllInPause, "0", "10", "-1", "11"},
      {vtAvatarCount, "1", "64", "0", "65"},
      {vtBadPasswordMax, "0", "1000", "-1", "1001"},
      {vtBalanceReset, "0", "999999", "-1", "1000000"},
      {vtBalanceReset2, "0", "999999", "-1", "1000000"},
      {vtBalanceStarting, "-1000000000", "1000000000", "-1000000000.01", "1000000000.01"},
      {vtBalanceStarting2, "-1000000000", "1000000000", "-1000000000.01", "1000000000.01"},
      {vtCallbackFileDays, "0", "1000000", "-1", "1000001"},
      {vtCallbackHandPause, "0", "10", "-1", "11"},
      {vtCallbackTimer, "0", "99999999", "-1", "100000000"},
      {vtChatFloodMax, "0", "999999", "-1", "1000000"},
      {vtChatFloodPenalty, "0", "999999", "-1", "1000000"},
      {vtChatFloodPeriod, "0", "999999", "-1", "1000000"},
      {vtChopSeconds, "10", "60", "9", "61"},
      {vtConnectionSweep, "2", "120", "1", "121"},
      {vtDBTransDays, "0", "1000000", "-1", "1000001"},
      {vtHistoryDays, "0", "1000000", "-1", "1000001"},
      {vtHTTPSPort, "0", "65535", "-1", "65536", vtSSL},
      {vtWSSPort, "0", "65535", "-1", "65536", vtSSL},
      {vtInviteSeconds, "10", "120", "9", "121"},
      {vtLogDays, "0", "1000000", "-1", "1000001"},
      {vtLogErrorDupes, "0", "3600", "-1", "3601"},
      {vtLogMaxItems, "0", "1000000", "-1", "1000001"},
      {vtMaxDisconMinutes, "1", "60", "0", "61"},
      {vtMaxHTTPConnections, "0", "1000000", "-1", "1000001"},
      {vtMaxIdleMinutes, "0", "1000000", "-1", "1000001"},
      {vtMaxSessions, "0", "1000000", "-1", "1000001"},
      {vtMaxWSConnections, "0", "1000000", "-1", "1000001"},
      {vtPlayerNameMin, "1", "10", "0", "11"},
      {vtPSCardDeck, "1", "4", "0", "5"},
      {vtRebuySeconds, "0", "30", "-1", "31"},
      {vtRunTwiceSeconds, "5", "60", "4", "61"},
      {vtSeatEmptyOpacity, "0.05", "1", "0.04", "1.01"},
      {vtSeatOpacity, "0.05", "1", "0.04", "1.01"},
      {vtShowdownSeconds, "0", "15", "-1", "16"},
      {vtSMTPPort, "0", "65535", "-1", "65536"},
      {vtTableBannerOffset, "-100", "100", "-101", "101"},
      {vtTourneyDays, "0", "1000000", "-1", "1000001"},
      {vtTourneyStartSeconds, "10", "300", "9", "301"},
      {vtTrafficInterval, "0", "1000000", "-1", "1000001"},
      {vtWebBottomSize, "0", "1000000", "-1", "1000001"},
      {vtWebLeftSize, "0", "1000000", "-1", "1000001"},
      {vtWebRightSize, "0", "1000000", "-1", "1000001"},
      {vtWebTopSize, "0", "1000000", "-1", "1000001"},
      {vtWebMinHeight, "600", "1000000", "599", "1000001"},
      {vtWebMinWidth, "800", "1000000", "799", "1000001"},
  };
  for (const RangeCase& c : cases) {
    // A new table per entry, so turning SSL on for the port entries cannot leak into later ones.
    TGlobalVar globals;
    TSettingsTable table(globals);
    // The HTTPS and WSS range applies only while SSL is on, as the Ports suite shows, so without
    // this their out-of-range values would pass.
    if (c.sslOn == vtSSL) table.Var(vtSSL).SetsValue("Yes");
    const TSysVar& var = table.Var(c.var);
    SCOPED_TRACE(CatalogueEntry(c.var).key);
    const std::string message = "Value for " + var.Desc() + " must be from " + c.low + " to " + c.high;
    EXPECT_EQ(var.Validate(c.low), "");
    EXPECT_EQ(var.Validate(c.high), "");
    EXPECT_EQ(var.Validate(c.belowLow), message);
    EXPECT_EQ(var.Validate(c.aboveHigh), message);
  }
}

// Every graphic setting: empty passes, a missing file names itself, an
// existing file passes and a folder is not a file.
TEST(ValidationFiles, EveryGraphicSetting) {
  // The folder and the image inside it are removed when the test ends, even if an expectation
  // fails.
  testing::TempFolder folder;
  const auto image = folder.Path() / "image.png";
  // The temporary stream is flushed and closed at the end of this statement, so the file exists on
  // disk before any Validate call.
  std::ofstream(image) << "png";
  // A path inside the fresh folder that is never created, so it cannot exist by chance.
  const std::string missing = (folder.Path() / "missing.png").string();
  // The second member is the prefix each setting puts before "file not found" in its message.
  const std::pair<TVarType, std::string> cases[] = {
      {vtAvatarGraphic, "Avatar graphic"}, {vtChipGraphic, "Chip graphic"},
      {vtLoaderGraphic, "Loader graphic"}, {vtTableGraphic, "Table graphic"},
      {vtTableGraphicFinal, "Final table graphic"},
  };
  for (const auto& [vt, what] : cases) {
    SCOPED_TRACE(what);
    TGlobalVar globals;
    TSettingsTable table(globals);
    const TSysVar& var = table.Var(vt);
    EXPECT_EQ(var.Validate(""), "");
    EXPECT_EQ(var.Validate(image.string()), "");
    EXPECT_EQ(var.Validate(missing), what + " file not found: " + missing);
    // A folder that exists still fails with the same not-found message, so the check requires a
    // file and not just an existing path.
    EXPECT_EQ(var.Validate(folder.Path().string()), what + " file not found: " + folder.Path().string());
  }
}

// The same rules checked directly on two settings: a real file passes, and a folder path is
// reported as not found.
TEST(ValidationFiles, AnExistingGraphicPasses) {
  testing::TempFolder folder;
  const auto image = folder.Path() / "avatars.png";
  std::ofstream(image) << "png";
  TGlobalVar globals;
  TSettingsTable table(globals);
  EXPECT_EQ(table.Var(vtAvatarGraphic).Validate(image.string()), "");
  EXPECT_EQ(table.Var(vtLoaderGraphic).Validate(folder.Path().string()),
            "Loader graphic file not found: " + folder.Path().string());
}

}  // namespace
}  // namespace vl
