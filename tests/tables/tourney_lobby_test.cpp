// The tournament's lobby texts built from value views: the lobby row in
// each state, the waiting and players lists, the information lines.
#include "tables/tourney_lobby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/helpers/amount.h"
#include "core/helpers/json.h"
#include "lang/lang_list.h"
#include "rules/game_types.h"

namespace vl {
namespace {

// Builds an entry still in play, with its chips and table; the registering cases pass 0 chips and
// table 0.
TTourneyEntry Entry(std::string player, std::int64_t chips, int table = 1) {
  TTourneyEntry e;
  e.player = std::move(player);
  e.chips = chips;
  e.table = table;
  return e;
}

// Builds an entry that has finished at `place`; its chips and table keep their defaults.
TTourneyEntry Out(std::string player, int place) {
  TTourneyEntry e;
  e.player = std::move(player);
  e.out = true;
  e.place = place;
  return e;
}

// The definition every case starts from: a buy-in of 10 chips plus a fee of 1 (the rows show "10"
// and "1"), room for 100, and three players needed, which on-demand starts print as "3 regs".
TTrnyDefinition Def() {
  TTrnyDefinition d;
  d.FGameID = "Sunday";
  d.FMaxEntrants = 100;
  d.FBuyIn = 10 * kChip;
  d.FEntryFee = kChip;
  d.FMinPlayers = 3;
  return d;
}

// Quotes the expected text the way the row's JSON values are quoted.
std::string Q(std::string_view text) { return JsonQuote(text); }

// Keys each value of the language-0 row by the field name at the same index, so a case lists only
// the fields it checks; a name missing from the row makes `at` throw and fails the test.
std::map<std::string, std::string> RowOf(const TTrnyLobbyView& v) {
  const TTrnyLobbyRow row = TrnyLobbyRow(v, 0);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < row.size(); ++i) out[std::string(kTrnyRowFields[i])] = row[i];
  return out;
}

struct TRowCase {
  const char* name;
  TTrnyLobbyView view;
  std::map<std::string, std::string> expect;  // JSON values
};

// Each case starts from the closed view and sets only what its state needs; the same on-demand
// start shows SnG "Yes" with `true` as the second argument and "No" with `false`.
std::vector<TRowCase> RowCases() {
  std::vector<TRowCase> cases;
  {
    TTrnyLobbyView v = ClosedLobbyView(Def(), true);
    v.status = tsRegistering;
    v.entries = {Entry("amy", 0, 0), Entry("bob", 0, 0)};
    // With neither a start time nor an on-demand or full start the row reads manual start; Reg
    // counts the two entries.
    cases.push_back({"registering, manual start",
                     v,
                     {{"ID", "\"Sunday\""},
                      {"SnG", "\"No\""},
                      {"Reg", "2"},
                      {"Max", "100"},
                      {"Starts", "\"@ manual start\""},
                      {"StartsSort", "\"@ manual start\""},
                      {"StartTime", "\"No\""},
                      {"Running", "\"No\""},
                      {"Tables", "0"},
                      {"PreReg", "\"No\""},
                      {"Buyin", "10"},
                      {"EntryFee", "1"},
                      {"Rebuy", "\"\""},
                      {"Password", "\"No\""}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FStartOnDemand = true;
    d.FLateRegMinutes = 30;
    d.FMaxReentries = 2;
    // StartsSort writes each count as eight hex digits, so the text sorts like the number: 10 ->
    // 0000000A and 12 -> 0000000C; two re-entries show as "+r".
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    v.status = tsPlaying;
    v.lateOpen = true;
    v.entrants = 12;
    v.remaining = 10;
    v.tables = 2;
    cases.push_back({"on demand, playing in late registration (sit-and-go tab)",
                     v,
                     {{"SnG", "\"Yes\""},
                      {"Starts", Q("Playing: 10/12 late")},
                      {"StartsSort", Q("Playing: 0000000A/0000000C late")},
                      {"Running", "\"Yes\""},
                      {"Tables", "2"},
                      {"Reg", "0"},
                      {"Reentry", "\"+r\""}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FStartOnDemand = true;
    TTrnyLobbyView v = ClosedLobbyView(d, false);
    v.status = tsRegistering;
    // The three needed players come from the definition's minimum, padded to 00000003 in the sort
    // text.
    cases.push_back({"on demand registering, no sit-and-go tab",
                     v,
                     {{"SnG", "\"No\""},
                      {"Starts", "\"@ starts with 3 regs\""},
                      {"StartsSort", "\"@ starts with 00000003 regs\""}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FMaxRebuys = -1;
    d.FTicket = "T1";
    d.FPassword = "pw";
    d.FPrivateGame = true;
    // Unlimited rebuys (-1) give "+R", an optional ticket ",T" and a password on a private game
    // "Yes+"; the last run puts "*" before the playing text, which on a break has no "late".
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    v.status = tsBreak;
    v.lastRun = true;
    v.entrants = 9;
    v.remaining = 4;
    v.tables = 1;
    cases.push_back({"on break, last run, rebuys, optional ticket, private",
                     v,
                     {{"Starts", Q("*Playing: 4/9")},
                      {"Running", "\"Yes\""},
                      {"Rebuy", "\"+R\""},
                      {"Ticket", "\",T\""},
                      {"Password", "\"Yes+\""}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FPermRegister = "vip";
    d.FPermObserve = "vip";
    d.FTicket = "T1";
    d.FTicketRequired = true;
    // A required ticket gives "+T" where an optional one gives ",T"; with register and observe
    // permissions set, Password reads "Perm+".
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    v.status = tsResetting;
    v.entrants = 9;
    cases.push_back({"finished, resetting",
                     v,
                     {{"Starts", Q("Completed/Resetting")},
                      {"StartsSort", Q("Completed/Resetting")},
                      {"Running", "\"No\""},
                      {"Ticket", "\"+T\""},
                      {"Password", "\"Perm+\""}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FStartFull = true;
    d.FMaxEntrants = 6;
    // A full-start definition left in the closed view's own status is a sit-and-go shown as
    // "Offline".
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    cases.push_back(
        {"closed sit-and-go",
         v,
         {{"SnG", "\"Yes\""}, {"Starts", "\"Offline\""}, {"Running", "\"No\""}, {"Max", "6"}, {"Reg", "0"}}});
  }
  {
    TTrnyDefinition d = Def();
    d.FStartFull = true;
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    // Starting shows the entrant count, padded in the sort text like the other counts.
    v.status = tsStarting;
    v.entrants = 6;
    cases.push_back(
        {"sit-and-go starting", v, {{"Starts", "\"Starting: 6\""}, {"StartsSort", "\"Starting: 00000006\""}}});
  }
  {
    TTrnyDefinition d = Def();
    // A start time only puts "Time" in Starts; the time itself goes to StartTime, checked below.
    d.FStartTime = "2030-05-01 20:00";
    TTrnyLobbyView v = ClosedLobbyView(d, true);
    v.status = tsRegistering;
    cases.push_back({"registering with a start time", v, {{"Starts", "\"Time\""}, {"StartsSort", "\"Time\""}}});
  }
  return cases;
}

TEST(TourneyLobbyRow, FieldsByState) {
  for (const TRowCase& c : RowCases()) {
    SCOPED_TRACE(c.name);
    const auto row = RowOf(c.view);
    for (const auto& [field, value] : c.expect) EXPECT_EQ(row.at(field), value) << field;
  }
}

// 18 characters are the two quotes around "YYYY-MM-DD HH:MM"; only the year and the minutes are
// checked, since the local zone can shift the hour.
TEST(TourneyLobbyRow, StartTimeIsSentInUtcMinutes) {
  TTrnyDefinition d = Def();
  d.FStartTime = "2030-05-01 20:00";
  const std::string value = RowOf(ClosedLobbyView(d, false)).at("StartTime");
  // "YYYY-MM-DD HH:MM" quoted, whatever the machine's zone.
  ASSERT_EQ(value.size(), 18u) << value;
  EXPECT_EQ(value.substr(0, 6), "\"2030-");
  EXPECT_EQ(value.substr(14), ":00\"");
}

// The row cases plus every listed status in both start modes (fourteen more views), with a named
// game, rebuys, re-entries and a ticket, so each translatable text of the row turns up in some
// view.
std::vector<TTrnyLobbyView> ViewsInEveryState() {
  std::vector<TTrnyLobbyView> views;
  for (const TRowCase& c : RowCases()) views.push_back(c.view);
  TTrnyDefinition d = Def();
  d.FGameType = "No Limit Hold'em";
  d.FMaxRebuys = 2;
  d.FMaxReentries = 1;
  d.FTicket = "Gold";
  for (const bool onDemand : {false, true})
    for (const TTrnyStatus status :
         {tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused, tsResetting, tsPlaying}) {
      d.FStartOnDemand = onDemand;
      d.FStartFull = !onDemand;
      TTrnyLobbyView v = ClosedLobbyView(d, true);
      v.status = status;
      v.lateOpen = true;
      v.entrants = 12, v.remaining = 7, v.tables = 2;
      views.push_back(v);
    }
  return views;
}

// The row in another language, built from language 0's, must equal the row
// built in that language, whichever text language 3 translates (one at a
// time, then all), and be nothing where the language translates none.
TEST(TourneyLobbyRow, OtherLanguagesFromLanguageZero) {
  // The language entries the row reads, plus the game name's entry, which must exist for the
  // translation below to take effect.
  std::vector<TLangVar*> vars;
  for (const LangKey key :
       {LangKey::GameT, LangKey::GameR, LangKey::GameRE, LangKey::StatusOffline, LangKey::StatusClosing,
        LangKey::StatusLateReg, LangKey::StatusStartsFull, LangKey::StatusStartsOnDemand, LangKey::StatusStartsManual,
        LangKey::StatusStarting, LangKey::StatusPaused, LangKey::StatusCompleteReset, LangKey::StatusPlaying})
    vars.push_back(&Lang(key));
  vars.push_back(Languages().Find(GameLangKey("No Limit Hold'em")));
  ASSERT_NE(vars.back(), nullptr);
  const std::vector<TTrnyLobbyView> views = ViewsInEveryState();

  // For each view and each language, the row derived from language 0 must equal one built
  // directly; it may exist only for language 3 while something is translated, and `differs`
  // records whether any such row changed.
  const auto check = [&](bool translated) {
    bool differs = false;
    for (std::size_t k = 0; k < views.size(); ++k) {
      SCOPED_TRACE(k);
      const TTrnyLobbyRow zero = TrnyLobbyRow(views[k], 0);
      for (int lang = 1; lang <= kLanguageCount; ++lang) {
        const std::optional<TTrnyLobbyRow> other = TrnyLobbyRowIn(zero, views[k], lang);
        EXPECT_EQ(other.value_or(zero), TrnyLobbyRow(views[k], lang)) << lang;
        // Untranslated, no language gets a row of its own, and falling back to the language-0 row
        // must still match the direct build.
        if (lang != 3 || !translated) {
          EXPECT_FALSE(other.has_value()) << lang;
        }
        differs = differs || (lang == 3 && other && *other != zero);
      }
    }
    // Some state shows the translated text.
    EXPECT_EQ(differs, translated);
  };
  check(false);
  // One entry at a time: give language 3 a marked text, check, then clear it so the next entry
  // starts untranslated.
  for (TLangVar* var : vars) {
    SCOPED_TRACE(var->Value(0));
    var->SetValue(3, "x-" + var->Value(0));
    check(true);
    var->SetValue(3, "");
  }
  // All entries at once, then all cleared again; the final check shows that clearing brings back
  // the untranslated rows.
  for (TLangVar* var : vars) var->SetValue(3, "x-" + var->Value(0));
  check(true);
  for (TLangVar* var : vars) var->SetValue(3, "");
  check(false);
}

// startNow holds "BOB" while the entry is "bob", and the list still marks "bob *"; once playing,
// the list is empty and Count is 0 even with late registration open.
TEST(TourneyLobbyLists, WaitingMarksStartNowAndEmptiesOnceStarted) {
  TTrnyLobbyView v = ClosedLobbyView(Def(), false);
  v.status = tsRegistering;
  v.entries = {Entry("amy", 0, 0), Entry("bob", 0, 0), Entry("cy", 0, 0)};
  v.startNow = {"BOB"};
  EXPECT_EQ(TrnyWaitingMessage(v),
            "{\"Command\":\"Waiting\",\"Table\":\"Sunday\",\"Type\":\"T\",\"SnG\":\"No\",\"Count\":3,"
            "\"LateReg\":\"No\",\"Wait\":[\"amy\",\"bob *\",\"cy\"]}");
  v.status = tsPlaying;
  v.lateOpen = true;
  EXPECT_EQ(TrnyWaitingMessage(v),
            "{\"Command\":\"Waiting\",\"Table\":\"Sunday\",\"Type\":\"T\",\"SnG\":\"No\",\"Count\":0,"
            "\"LateReg\":\"Yes\",\"Wait\":[]}");
}

// Players still in come first by chips (bob 3000, amy 900), then finished players by place (fay 4,
// eve 5), then the no-show as "Removed" with rank 0; 65 minutes print as "1:05" and only seated
// players have a table number.
TEST(TourneyLobbyLists, PlayersInByChipsThenFinishedByPlace) {
  TTrnyLobbyView v = ClosedLobbyView(Def(), false);
  v.status = tsPlaying;
  v.minutesSinceStart = 65;
  TTourneyEntry removed = Entry("dan", 0);
  removed.noShow = true;
  v.entries = {Out("eve", 5), Entry("amy", 900, 2), removed, Entry("bob", 3000, 1), Out("fay", 4)};
  const TTrnyPlayers p = TrnyPlayersMessage(v);
  EXPECT_EQ(p.message,
            "{\"Command\":\"PlayerInfo\",\"Table\":\"Sunday\",\"Type\":\"T\",\"SnG\":\"No\",\"Time\":\"1:05\","
            "\"Count\":5,\"Player\":[\"bob\",\"amy\",\"fay\",\"eve\",\"dan\"],\"TNum\":[1,2,\"\",\"\",\"\"],"
            "\"Chips\":[\"3000\",\"900\",\"Finished\",\"Finished\",\"Removed\"],\"Rank\":[1,2,4,5,0]}");
  // The ranks as "player=rank", in the order of the message.
  EXPECT_EQ(p.ranks, (std::vector<std::string>{"bob=1", "amy=2", "fay=4", "eve=5", "dan=0"}));

  // Registered players are the waiting list, not players, until the start.
  v.status = tsRegistering;
  // Without a start there are no players and the time is empty.
  v.minutesSinceStart = -1;
  EXPECT_NE(TrnyPlayersMessage(v).message.find("\"Time\":\"\",\"Count\":0,\"Player\":[]"), std::string::npos);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Limit games show the level's bets doubled with the ante unchanged: 10/20/0 -> 20/40/0 and
// 15/30/5 -> 30/60/5; the level number is padded to ten columns.
TEST(TourneyLobbyInfo, LimitBlindsShowTheTwoBets) {
  TTrnyDefinition d = Def();
  d.FGameType = "Limit Hold'em";
  d.FBlinds = "10/20/0, 15/30/5";
  const auto lines = TrnyInfoLines(ClosedLobbyView(d, false), 0);
  EXPECT_TRUE(HasLine(lines, "1         20/40/0"));
  EXPECT_TRUE(HasLine(lines, "2         30/60/5"));

  // No-limit shows the blinds as written.
  d.FGameType = "No Limit Hold'em";
  EXPECT_TRUE(HasLine(TrnyInfoLines(ClosedLobbyView(d, false), 0), "1         10/20/0"));
}

// Levels take the mixed games in turn: level 1 NL Hold'em, level 2 Limit Omaha with its bets
// doubled (15/30 -> 30/60), level 3 back to NL Hold'em at 20/40; each game name follows 18 blanks.
TEST(TourneyLobbyInfo, MixedGamesRotateByLevel) {
  TTrnyDefinition d = Def();
  d.FGameType = "Mixed";
  d.FMixedList = "No Limit Hold'em, Limit Omaha";
  d.FBlinds = "10/20/0, 15/30/0, 20/40/0";
  const auto lines = TrnyInfoLines(ClosedLobbyView(d, false), 0);
  EXPECT_TRUE(HasLine(lines, "  1:|NL Hold'em"));
  EXPECT_TRUE(HasLine(lines, "  2:|Limit Omaha"));
  EXPECT_TRUE(HasLine(lines, std::string("1         10/20/0") + std::string(18, ' ') + "NL Hold'em"));
  EXPECT_TRUE(HasLine(lines, std::string("2         30/60/0") + std::string(18, ' ') + "Limit Omaha"));
  EXPECT_TRUE(HasLine(lines, std::string("3         20/40/0") + std::string(18, ' ') + "NL Hold'em"));
}

// The payout is entrant ranges with percentages, printed without decimals; rebuys make the type
// "Rebuy" and add "+R" to the buy-in.
TEST(TourneyLobbyInfo, PayoutStructureBeforeTheStartPrizesAfter) {
  TTrnyDefinition d = Def();
  d.FPayout = "2-4, 100.00|5-7, 65.00, 35.00";
  d.FMaxRebuys = 2;
  d.FRebuyLevels = 3;
  TTrnyLobbyView v = ClosedLobbyView(d, false);
  v.status = tsRegistering;
  auto lines = TrnyInfoLines(v, 0);
  EXPECT_TRUE(HasLine(lines, "Type:|Rebuy"));
  EXPECT_TRUE(HasLine(lines, "Buy in:|10+1+R"));
  EXPECT_TRUE(HasLine(lines, "Max rebuys:|2"));
  EXPECT_TRUE(HasLine(lines, "Entrants    Payouts (%)"));
  EXPECT_TRUE(HasLine(lines, "5-7         65 35"));
  EXPECT_FALSE(HasLine(lines, "Prize pool:|50"));

  // After the start the payout table gives way to the prize lines: 17 chips plus half a chip print
  // as 17.50, and the removed players show with their chips.
  v.status = tsPlaying;
  v.entrants = 5;
  v.removed = 1;
  v.removedChips = 1500;
  v.prizes.prizePool = 50 * kChip;
  v.prizes.prizePlaces = 2;
  v.prizes.prizes = {32 * kChip + kChip / 2, 17 * kChip + kChip / 2};
  lines = TrnyInfoLines(v, 0);
  EXPECT_TRUE(HasLine(lines, "Entrants:|5"));
  EXPECT_TRUE(HasLine(lines, "Removed:|1 (1500 chips)"));
  EXPECT_TRUE(HasLine(lines, "Prize pool:|50"));
  EXPECT_TRUE(HasLine(lines, "Place #2:|17.50"));
  EXPECT_FALSE(HasLine(lines, "Entrants    Payouts (%)"));
}

// The fields begin with the description, its quotes escaped; there is no "|" in them, the labels
// are padded instead: "Tournament name:" (16 characters) gets 8 blanks to reach 22 plus 2.
TEST(TourneyLobbyInfo, FieldsAreAlignedUnderTheLongestLabel) {
  TTrnyDefinition d = Def();
  d.FDescription = "Weekly \"big\" one";
  const std::string fields = TrnyInfoFields(ClosedLobbyView(d, false), 0);
  EXPECT_EQ(fields.rfind(",\"Desc\":\"Weekly \\\"big\\\" one\",\"Count\":", 0), 0u) << fields;
  EXPECT_EQ(fields.find('|'), std::string::npos);
  // "Disconnect protection:" is the longest label: values start two blanks after it.
  EXPECT_NE(fields.find("\"Tournament name:        Sunday\""), std::string::npos) << fields;
}

}  // namespace
}  // namespace vl
