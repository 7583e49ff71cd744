// The API's pure parts: parameters, the answer writer in both forms, field
// selection, the command table, the date form and the Start/Count window.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "api/api_commands.h"
#include "api/api_log_files.h"

namespace vl {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Names match in any letter case and the first pair wins, so "PLAYER"=alice hides the later
// "Player"=mallory. Has tells a present-but-empty value from an absent one, and the fallback is
// used only when the name is absent. Trimmed strips surrounding spaces ("  note  " gives "note"),
// and Lower also trims, so " YeS " gives "yes".
TEST(ApiParams, NamesInAnyCaseAndTheFirstOccurrenceCounts) {
  const TApiParams p(TNameValues{{"command", "AccountsGet"},
                                 {"PLAYER", "alice"},
                                 {"Player", "mallory"},
                                 {"Log", "  note  "},
                                 {"Empty", ""},
                                 {"JSON", " YeS "}});
  EXPECT_EQ(p.Value("Command"), "AccountsGet");
  EXPECT_EQ(p.Value("player"), "alice");
  EXPECT_TRUE(p.Has("empty"));
  EXPECT_EQ(p.Value("Empty", "fallback"), "");
  EXPECT_FALSE(p.Has("Password"));
  EXPECT_EQ(p.Value("Password", "fallback"), "fallback");
  EXPECT_EQ(p.Trimmed("log"), "note");
  EXPECT_EQ(p.Lower("json"), "yes");
}

// Each answer is rendered in both forms. Plain form puts Result first and writes Name=Value pairs
// joined by CRLF; an answer with fields also ends with a CRLF, while a bare Ok or an Error does
// not. JSON form writes a single object with Result first.
TEST(ApiAnswer, BothFormsOfEveryKindOfItem) {
  struct Case {
    const char* what;
    TApiAnswer answer;
    std::string plain, json;
  };
  TApiAnswer fields;
  // Amount takes a scaled integer: 125'000 is expected to print as 12.50, which appears as an
  // unquoted number in JSON. Text keeps the quote as is in plain form and escapes it in JSON;
  // YesNo prints No or Yes as a string.
  fields.Text("Player", "a\"b").Amount("Balance", 125'000).Number("Count", -3).YesNo("LoggedIn", false).Raw("Empty", "");
  TApiAnswer lists;
  // The flag on List decides quoting in JSON: true gives ["x","y"], false gives bare [1.00]. Plain
  // form numbers each list from 1 on its own: Wait1, Wait2, then Chips1.
  lists.Number("Count", 2).List("Wait", {"x", "y"}, true).List("Chips", {"1.00"}, false);
  TApiAnswer records;
  // Each column carries a quote flag, as with List. Plain form writes record by record (Player1,
  // Balance1, Player2, Balance2), while JSON groups the values by column into one array per name.
  records.Number("Accounts", 2).Records({{"Player", true}, {"Balance", false}}, {{"a", "1.00"}, {"b", "2.50"}});
  TApiAnswer lines;
  // Lines are written verbatim in plain form, after the Start and Count fields; in JSON they go
  // into a "Data" array with their quotes escaped.
  lines.Number("Start", 3).Number("Count", 2).Lines({"one=1", "two \"2\""});
  const Case cases[] = {
      {"ok without fields", TApiAnswer(), "Result=Ok", R"({"Result":"Ok"})"},
      {"error", TApiAnswer::Error("Unknown account"), "Result=Error\r\nError=Unknown account",
       R"({"Result":"Error","Error":"Unknown account"})"},
      {"fields", fields, "Result=Ok\r\nPlayer=a\"b\r\nBalance=12.50\r\nCount=-3\r\nLoggedIn=No\r\nEmpty=\r\n",
       R"({"Result":"Ok","Player":"a\"b","Balance":12.50,"Count":-3,"LoggedIn":"No","Empty":""})"},
      {"lists numbered on their own", lists, "Result=Ok\r\nCount=2\r\nWait1=x\r\nWait2=y\r\nChips1=1.00\r\n",
       R"({"Result":"Ok","Count":2,"Wait":["x","y"],"Chips":[1.00]})"},
      {"records record by record", records,
       "Result=Ok\r\nAccounts=2\r\nPlayer1=a\r\nBalance1=1.00\r\nPlayer2=b\r\nBalance2=2.50\r\n",
       R"({"Result":"Ok","Accounts":2,"Player":["a","b"],"Balance":[1.00,2.50]})"},
      {"lines", lines, "Result=Ok\r\nStart=3\r\nCount=2\r\none=1\r\ntwo \"2\"\r\n",
       R"({"Result":"Ok","Start":3,"Count":2,"Data":["one=1","two \"2\""]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.Render(false), c.plain) << c.what;
    EXPECT_EQ(c.answer.Render(true), c.json) << c.what;
  }
  // No refusal can read as Ok.
  EXPECT_FALSE(TApiAnswer::Error("").Ok());
  // A record with fewer values than there are columns is refused with invalid_argument rather than
  // rendered short.
  EXPECT_THROW(TApiAnswer().Records({{"A", true}, {"B", true}}, {{"only one"}}), std::invalid_argument);
}

// Fields is a comma list matched by whole name in any case. Blank items (the ",," here) and the
// spaces around names are dropped, so no prefix, longer name or empty name is wanted.
TEST(ApiFields, WholeNamesInAnyCase) {
  const TApiFields none(TApiParams(TNameValues{}));
  EXPECT_FALSE(none.Any());
  const TApiFields f(TApiParams(TNameValues{{"Fields", "player, BALANCE,,Email"}}));
  EXPECT_TRUE(f.Any());
  EXPECT_TRUE(f.Wants("Player"));
  EXPECT_TRUE(f.Wants("balance"));
  EXPECT_TRUE(f.Wants("email"));
  EXPECT_FALSE(f.Wants("Balance2"));
  EXPECT_FALSE(f.Wants("Play"));
  EXPECT_FALSE(f.Wants(""));
}

// Adding a name that differs only in letter case from an existing one throws. Find ignores case
// but returns the entry with its registered spelling.
TEST(ApiCommands, LookupIgnoresCaseAndANameIsTakenOnce) {
  TApiCommands table;
  table.Add("AccountsGet", [](const TApiCall&) { return TApiAnswer().Text("Which", "get"); });
  table.Add("SystemStats", [](const TApiCall&) { return TApiAnswer(); });
  EXPECT_THROW(table.Add("accountsget", [](const TApiCall&) { return TApiAnswer(); }), std::logic_error);
  ASSERT_NE(table.Find("accountsget"), nullptr);
  EXPECT_EQ(table.Find("ACCOUNTSGET")->name, "AccountsGet");
  EXPECT_EQ(table.Find("AccountsGe"), nullptr);
  EXPECT_EQ(table.Names(), (std::vector<std::string>{"AccountsGet", "SystemStats"}));
}

// Only four digits, dash, two digits, dash, two digits pass, and the values are not range-checked,
// so 0000-00-00 and 9999-99-99 are accepted. Any surrounding space, slash, short part or letter is
// refused, and with it every path piece.
TEST(ApiLogFiles, OnlyTheDateFormNamesAFile) {
  for (const char* good : {"2026-01-31", "0000-00-00", "9999-99-99"}) EXPECT_TRUE(IsApiDate(good)) << good;
  for (const char* bad : {"", "2026-1-31", "2026-01-3", "2026/01/31", "../../../etc", "2026-01-31 ",
                          " 2026-01-31", "2026-01-31/..", "2026-0a-31"})
    EXPECT_FALSE(IsApiDate(bad)) << bad;
  // The view is ten characters long with a NUL as its last one, so the check covers the whole view
  // and not just the text up to a terminator.
  EXPECT_FALSE(IsApiDate(std::string_view("2026-01-3\0", 10)));
}

// LineWindow returns {first line, count}. A missing Count, or one below 1, means all remaining
// lines, and a window past the end keeps its start with count 0. Any negative Start means the last
// Count lines whatever its size: -10 with 10 of 25 gives {15, 10}; kMin with 1 gives {24, 1}; -1
// with no count takes all 25 from 0.
TEST(ApiLogFiles, StartAndCountWindow) {
  struct Case {
    std::int64_t start;
    std::optional<std::int64_t> count;
    std::int64_t lines;
    TLineWindow expected;
  };
  const Case cases[] = {
      {0, std::nullopt, 25, {0, 25}},
      {-10, 10, 25, {15, 10}},  // the last ten
      {20, 10, 25, {20, 5}},    // cut at the end
      {30, std::nullopt, 25, {30, 0}},
      {30, 10, 25, {30, 0}},
      {0, 0, 25, {0, 25}},  // below 1 means all
      {0, -4, 25, {0, 25}},
      {5, 1, 25, {5, 1}},
      {-1, std::nullopt, 25, {0, 25}},
      {-1, 40, 25, {0, 25}},
      {0, 5, 0, {0, 0}},
      {-3, 2, 0, {0, 0}},
      // Sums that would overflow saturate instead of wrapping round.
      {kMax, kMax, 25, {kMax, 0}},
      {10, kMax, 25, {10, 15}},
      {kMax - 1, 3, 25, {kMax - 1, 0}},
      {kMin, kMax, 25, {0, 25}},
      {kMin, 1, 25, {24, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineWindow(c.start, c.count, c.lines), c.expected)
        << c.start << " " << (c.count ? std::to_string(*c.count) : "none") << " " << c.lines;
  }
  // From the parameters: unreadable Start is 0, unreadable Count is all.
  const auto window = [](TNameValues p) { return LineWindow(TApiParams(p), 25); };
  EXPECT_EQ(window({{"Start", "-10"}, {"Count", "10"}}), (TLineWindow{15, 10}));
  EXPECT_EQ(window({{"Start", "x"}, {"Count", "3"}}), (TLineWindow{0, 3}));
  // An unreadable Count means all, so Start 2 gives 25 - 2 = 23 lines.
  EXPECT_EQ(window({{"Start", "2"}, {"Count", "lots"}}), (TLineWindow{2, 23}));
  // Twenty digits do not fit in 64 bits, so this Start is unreadable and falls back to 0.
  EXPECT_EQ(window({{"Start", "99999999999999999999"}}), (TLineWindow{0, 25}));
  // The largest 64-bit value still parses, and the saturating sums leave the window empty at that
  // start.
  EXPECT_EQ(window({{"Start", "9223372036854775807"}, {"Count", "9223372036854775807"}}), (TLineWindow{kMax, 0}));
}

}  // namespace
}  // namespace vl
