/*
 * Tests the tournament settings form. It has three name lists, for the database, the grid and the
 * API, that point at the same property objects, and one Validate that returns the first error
 * message. The form converts to and from a stored definition and gives status texts. A store saves
 * settings as JSON rows keyed by tournament name. ExpectMessages starts each validation case from
 * defaults that pass, sets properties by database name and compares the single message returned.
 * The store fixture rebuilds the registry and store over one temporary folder on each Reopen, so a
 * test sees only what a reload reads back.
 */
#include "tourney/tourney_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_schedules.h"

namespace vl {
namespace {

// Copies each entry's name so the lists can be compared as plain strings.
std::vector<std::string> Names(std::span<const TTrnyPropName> list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.emplace_back(e.name);
  return out;
}

TEST(TrnySettings, NameListsAndProperties) {
  const auto db = Names(TTrnySettings::PropertyList());
  const auto grid = Names(TTrnySettings::GridList());
  const auto api = Names(TTrnySettings::APIList());
  // The grid and API lists have one name more than the database list. Status is in both of them
  // but never in the database list.
  ASSERT_EQ(db.size(), 75u);
  ASSERT_EQ(grid.size(), 76u);
  ASSERT_EQ(api.size(), 76u);
  EXPECT_EQ(std::vector<std::string>(db.begin(), db.begin() + 4),
            (std::vector<std::string>{"GameID", "Creator", "Description", "AutoStart"}));
  EXPECT_EQ(db[20], "StartMin");
  EXPECT_EQ(db[53], "Threshold");
  EXPECT_EQ(db.back(), "Note");
  EXPECT_EQ(std::vector<std::string>(grid.begin(), grid.begin() + 3), (std::vector<std::string>{"Name", "Status", "Creator"}));
  EXPECT_EQ(std::vector<std::string>(api.begin(), api.begin() + 3), (std::vector<std::string>{"Name", "Status", "Creator"}));
  EXPECT_EQ(std::count(db.begin(), db.end(), "Status"), 0);

  // The lists name the same property objects.
  TTrnySettings s;
  // A different name in each list can reach the same object. StartMin in the database list and
  // StartNow in the grid list both give &s.StartNow. Find returns nullptr for a name that its list
  // lacks, as with Status below.
  EXPECT_EQ(s.Find(TTrnySettings::PropertyList(), "StartMin"), &s.StartNow);
  EXPECT_EQ(s.Find(TTrnySettings::GridList(), "StartNow"), &s.StartNow);
  EXPECT_EQ(s.Find(TTrnySettings::APIList(), "Chips"), &s.StartingChips);
  EXPECT_EQ(s.Find(TTrnySettings::GridList(), "BringIn%"), &s.BringInPercent);
  EXPECT_EQ(s.Find(TTrnySettings::APIList(), "Level"), &s.LevelDuration);
  EXPECT_EQ(s.Find(TTrnySettings::PropertyList(), "Private"), &s.PrivateGame);
  EXPECT_EQ(s.Find(TTrnySettings::APIList(), "Status"), &s.Status);
  EXPECT_EQ(s.Find(TTrnySettings::PropertyList(), "Status"), nullptr);

  EXPECT_EQ(s.BankClock.AdminKey, "trnyBankClock");
  EXPECT_EQ(s.DisconBank.AdminKey, "trnyDisBank");
  EXPECT_EQ(s.Status.AdminKey, "trnyGameStatus");
  EXPECT_EQ(s.Blinds.PropType, ptBlinds);
  EXPECT_EQ(s.Payout.PropType, ptPayout);
  EXPECT_EQ(s.StartTime.PropType, ptDate);
  // Pick lists hold the allowed choices split by |.
  EXPECT_EQ(s.MultiplyBonus.PickList, "Yes|No|Min");
  EXPECT_EQ(s.AutoChop.PickList, "No|Equal|50/50");
  EXPECT_EQ(s.Shootout.PickList, "Yes|No");

  // 33 game types: no cap limit, no "Mixed Choice", "Mixed" last.
  const auto types = TrnyGameTypes();
  ASSERT_EQ(types.size(), 33u);
  EXPECT_EQ(types[0], "Limit Hold'em");
  EXPECT_EQ(types[3], "Pot Limit 6+Hold'em");
  EXPECT_EQ(types[5], "Limit Omaha");
  EXPECT_EQ(types[29], "Limit Razz");
  EXPECT_EQ(types[32], "Mixed");
  // The game type list ends with Mixed, while the mixed list has the same games without Mixed to
  // end on stud.
  EXPECT_TRUE(s.GameType.PickList.ends_with("|Limit Stud Hi-Lo|Mixed"));
  EXPECT_TRUE(s.MixedList.PickList.ends_with("|Limit Stud Hi-Lo"));
  EXPECT_EQ(s.GameType.PickList.find("Cap Limit"), std::string::npos);
}

// Only the name must be supplied for the defaults to pass strict validation. The start time
// default is the all-zero form that start-when-full and on-demand require.
TEST(TrnySettings, DefaultsAreValid) {
  TTrnySettings s;
  s.GameID.Value = "Sunday";
  EXPECT_EQ(s.Validate(true), "");
  EXPECT_EQ(s.Seats.Value, "9");
  EXPECT_EQ(s.StartTime.Value, "0000-00-00 00:00");
  EXPECT_TRUE(s.Blinds.Value.starts_with("10/20/0, 15/30/0"));
  EXPECT_TRUE(s.Payout.Value.starts_with("2-4, 100.00|5-7"));
}

struct TValidateCase {
  std::map<std::string, std::string> values;  // by database name
  // An empty message means the case must pass.
  std::string message;
};

// Each case on top of valid defaults named "Sunday".
void ExpectMessages(std::span<const TValidateCase> cases, bool strict = true) {
  // A fresh form for each case keeps one case's values out of the next.
  for (const auto& c : cases) {
    TTrnySettings s;
    s.GameID.Value = "Sunday";
    std::string trace;
    for (const auto& [name, value] : c.values) {
      // Finds by database name only, so a grid-only name such as Status fails the assert instead
      // of setting nothing.
      TTrnyProp* prop = s.Find(TTrnySettings::PropertyList(), name);
      ASSERT_NE(prop, nullptr) << name;
      prop->Value = value;
      // Values are cut to 24 characters so that 501-character texts do not flood the failure
      // trace.
      trace += name + "=" + value.substr(0, 24) + " ";
    }
    SCOPED_TRACE(trace);
    // Validate returns one message even when a case breaks more than one rule, so each case
    // changes just enough to reach the rule it targets.
    EXPECT_EQ(s.Validate(strict), c.message);
  }
}

// Both levels have non-zero antes, which the 6+Hold'em, Stud and Razz rule requires.
const std::string kAntes = "10/20/5, 20/40/10";
const std::string kLate = "LateRegMinutes";

TEST(TrnySettings, ValidationMessagesNameGameAndPermissions) {
  // Forty characters is the longest name that passes, and one more fails.
  const std::string name40(40, 'n');
  // The Stud and Razz cases set Seats and MaxEntrants to 8 so that only the antes rule fails. Game
  // types must match a listed name exactly, case included. In the mixed list an invalid name such
  // as Cap Limit Omaha is not counted, which leaves one game. Shootout uses 18 entrants, twice the
  // 9 default seats. A register permission may be a name with a leading dash, but a lone dash
  // fails. A 16-letter permission fails, and ticket tokens are limited to 15 characters. A
  // lowercase "yes" still counts as on.
  const TValidateCase cases[] = {
      {{{"GameType", "No Limit 6+Hold'em"}}, "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"Blinds", kAntes}}, ""},
      {{{"GameType", "Limit Razz"}, {"Seats", "8"}, {"MaxEntrants", "8"}, {"Blinds", "10/20/5, 20/40/x"}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      {{{"GameType", "Limit Stud"}, {"Seats", "8"}, {"MaxEntrants", "8"}, {"Blinds", ""}},
       "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
      // A rotation with stud does not need antes (only the game type does).
      {{{"GameType", "Mixed"}, {"MixedList", "Limit Stud, No Limit Hold'em"}, {"Seats", "8"}, {"MaxEntrants", "8"}},
       ""},
      {{{"GameID", "Sunday "}}, "Tournament name cannot have leading or trailing spaces"},
      {{{"GameID", ""}}, "No tournament name specified"},
      {{{"GameID", "*"}}, "Invalid tournament name specified"},
      {{{"GameID", name40 + "n"}}, "Tournament name cannot exceed 40 characters in length"},
      {{{"GameID", name40}}, ""},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"Password", "pw"}, {"PermUnregister", "vip"}}, "Register/unregister permissions must be blank if password is set"},
      {{{"PermObserve", "vip"}}, "Observe permission must be blank if register permission is blank"},
      {{{"PermVisible", "a b"}}, "Invalid visible permission"},
      {{{"PermRegister", "-"}}, "Invalid register permission"},
      {{{"PermUnregister", "abcdefghijklmnop"}}, "Invalid unregister permission"},
      {{{"PermRegister", "-vip"}, {"PermObserve", "v.p"}}, "Invalid observe permission"},
      {{{"PermPlayerChat", "x y"}}, "Invalid chat permission"},
      {{{"Ticket", "-vip"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"BonusTicket", "bonus!"}}, "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"Shootout", "Yes"}, {"MaxEntrants", "18"}, {"BonusTicket", "Chips"}}, "Bonus ticket not allowed in shootout tournament"},
      {{{"TicketRequired", "Yes"}}, "Ticket Required must be No when Ticket is blank"},
      {{{"TicketFunded", "yes"}}, "Ticket Funded must be No when Ticket is blank"},
      {{{"Description", std::string(501, 'd')}}, "Description cannot exceed 500 characters"},
      {{{"Note", std::string(501, 'd')}}, "Note cannot exceed 500 characters"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Cap Limit Omaha"}},
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"MixedList", "Limit Razz"}}, "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"GameType", "Cap Limit Hold'em"}}, "Invalid Game Type specified"},
      {{{"GameType", "Mixed Choice"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
  };
  ExpectMessages(cases);
}

TEST(TrnySettings, ValidationMessagesSeatsStartAndRegistration) {
  // With the default 9 seats, max entrants must be a multiple of 9. Text or 10 fails and 0 passes.
  // 909 is 101 times 9 and fails, while 900 is the 100-times limit. A shootout needs at least 18
  // entrants. StartMin -1 gets the same message as 10. Start times must match YYYY-MM-DD HH:MM
  // with a valid month and hour, so 24:00, seconds or slashes fail. A registration period of -1
  // needs a real start time.
  const TValidateCase cases[] = {
      {{{"Seats", "1"}}, "Seat count must be from 2 to 10"},
      {{{"MaxEntrants", "10"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"MaxEntrants", "abc"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"MaxEntrants", "0"}}, ""},
      {{{"Shootout", "Yes"}}, "Max entrants cannot be less than twice the seats per table setting for shootout format"},
      {{{"MaxEntrants", "909"}}, "Max entrants cannot exceed 100 times seats per table setting"},
      {{{"MaxEntrants", "900"}}, ""},
      {{{"GameType", "Limit Stud"}, {"Blinds", kAntes}}, "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Pot Limit Omaha-5"}, {"Seats", "10"}, {"MaxEntrants", "10"}}, "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Limit Omaha-6"}}, "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "No Limit Courchevel"}, {"Seats", "10"}, {"MaxEntrants", "10"}}, "Seat count cannot exceed 9 for Courchevel games"},
      {{{"StartMin", "10"}}, "The Start Now count cannot exceed the Seat count"},
      {{{"StartMin", "-1"}}, "The Start Now count cannot exceed the Seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"StartTime", "2026-13-01 10:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2026-01-01 10:00:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2026/01/01 10:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2026-01-01 24:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
      {{{"StartTime", "2026-01-01 23:59"}}, ""},
      {{{"StartTimeHold", "31"}}, "Start time hold must be a number from 0 to 30"},
      {{{"RegMinutes", "-2"}}, "Registration period must be from -1 to 999999 minutes"},
      {{{"RegMinutes", "soon"}}, "Registration period must be from -1 to 999999 minutes"},
      {{{"RegMinutes", "-1"}}, "Registration period must be 0 when Start time is 0000-00-00 00:00"},
      {{{"RegMinutes", "-1"}, {"StartTime", "2026-01-01 20:00"}}, ""},
      {{{kLate, "1000000"}}, "Late registration must be from 0 to 999999 minutes"},
      {{{kLate, "10"}, {"Shootout", "Yes"}, {"MaxEntrants", "18"}}, "Late registration must be 0 for shootout tournaments"},
      {{{"StartOnDemand", "Yes"}}, "Late registration must be enabled for on-demand tournaments"},
      // Any text but "No" counts as on here.
      {{{"StartOnDemand", "no"}}, "Late registration must be enabled for on-demand tournaments"},
      {{{"StartOnDemand", "Yes"}, {kLate, "10"}, {"MinPlayers", "9"}},
       "Maximum entrants must be greater than Minimum players when Start on demand is enabled"},
      {{{"StartOnDemand", "Yes"}, {kLate, "10"}, {"StartFull", "Yes"}},
       "Start when full and Start on demand settings cannot be enabled at the same time"},
      {{{"StartFull", "Yes"}, {"StartTime", "2026-01-01 20:00"}},
       "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are enabled"},
      {{{"MinPlayers", "1"}}, "Min Players must be a number from 2 to 1000"},
      {{{"RecurMinutes", "-5"}}, "Recur minutes must be a number from 0 to 999999"},
      {{{"ResetSeconds", "9"}}, "Reset seconds must be a number from 10 to 999999"},
      {{{"MaxRuns", "1000000"}}, "Maximum runs must be a number from 0 to 999999"},
      {{{"NoShowMinutes", "-1"}}, "No-show minutes must be a number from 0 to 999999"},
  };
  ExpectMessages(cases);
}

TEST(TrnySettings, ValidationMessagesRebuysMoneyAndChips) {
  // Unreadable amounts such as abc or x get the less-than-0 message. 1e10 is read as a number
  // above one billion. Rebuy levels need a non-zero max rebuys or add-on chips, and add-on chips
  // need only rebuy levels. The default starting chips are 1500, so half is 750. A penalty of 751
  // fails and 750 passes. A negative penalty is multiplied by the 30 late minutes: -26*30 = -780
  // is beyond 750, while -25*30 = -750 passes. A bring-in of 0 passes outside Stud and Razz.
  const TValidateCase cases[] = {
      {{{"RebuyLevels", "1001"}}, "Rebuy levels must be a number from 0 to 1000"},
      {{{"RebuyLevels", "3"}}, "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0"},
      {{{"RebuyLevels", "3"}, {"MaxRebuys", "2"}, {"Shootout", "Yes"}, {"MaxEntrants", "18"}},
       "Rebuy levels must be 0 for shootout tournaments"},
      {{{"Threshold", "1000000"}}, "Rebuy threshold must be a number from 0 to 999999"},
      {{{"RebuyLevels", "3"}, {"MaxRebuys", "-2"}}, "Max rebuys must be a number from -1 to 999999"},
      {{{"RebuyLevels", "3"}, {"MaxRebuys", "many"}}, "Max rebuys must be a number from -1 to 999999"},
      {{{"MaxRebuys", "-1"}}, "Max rebuys must be 0 if Rebuy levels is 0"},
      {{{"RebuyLevels", "3"}, {"MaxRebuys", "-1"}}, ""},
      {{{"MaxReentries", "101"}}, "Max re-entries must be a number from 0 to 100"},
      {{{"MaxReentries", "1"}, {"RebuyLevels", "3"}, {"MaxRebuys", "1"}, {kLate, "5"}},
       "Max re-entries must be 0 when rebuys are enabled"},
      {{{"MaxReentries", "1"}}, "Max re-entries must be 0 when Late Registration is 0"},
      {{{"BuyIn", "abc"}}, "Buy-in value cannot be less than 0"},
      {{{"BuyIn", "1000000000.01"}}, "Buy-in value cannot exceed 1 billion"},
      {{{"EntryFee", "-1"}}, "Entry fee cannot be less than 0"},
      {{{"EntryFee", "1000000001"}}, "Entry fee value cannot exceed 1 billion"},
      {{{"Bounty", "-0.01"}}, "Bounty cannot be less than 0"},
      {{{"Bounty", "1500.01"}}, "Bounty cannot exceed the Buy-in value"},
      {{{"Bounty", "500"}, {"RebuyLevels", "3"}, {"MaxRebuys", "1"}}, "Bounty must be 0 in a rebuy tournament"},
      {{{"Bounty", "500"}, {"Ticket", "Sat1"}}, "Bounty must be 0 when tickets are not required and not funded"},
      {{{"Bounty", "500"}, {"Ticket", "Sat1"}, {"TicketFunded", "Yes"}}, ""},
      {{{"Bounty", "500"}, {"CanResign", "Yes"}}, "Can Resign must be disabled for bounty tournaments"},
      {{{"PrizeBonus", "-5"}}, "Prize bonus cannot be less than 0"},
      {{{"PrizeBonus", "2000000000"}}, "Prize bonus cannot exceed 1 billion"},
      {{{"RebuyCost", "x"}}, "Rebuy cost value cannot be less than 0"},
      {{{"RebuyCost", "1000000000.5"}}, "Rebuy cost value cannot exceed 1 billion"},
      {{{"RebuyFee", "-3"}}, "Rebuy fee cannot be less than 0"},
      {{{"RebuyFee", "1e10"}}, "Rebuy fee value cannot exceed 1 billion"},
      {{{"PayoutFractions", "No"}, {"EntryFee", "1.50"}},
       "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus have "
       "fractional values"},
      // Bounty fractions are checked as well: a whole-chip tournament pays
      // bounties in whole chips.
      {{{"PayoutFractions", "No"}, {"Bounty", "2.50"}},
       "Payout fractions must be set to \"Yes\" when Bounty has a fractional value"},
      {{{"PayoutFractions", "No"}, {"Bounty", "250"}, {"BuyIn", "1500"}}, ""},
      {{{"PayoutFractions", "Yes"}, {"Bounty", "2.50"}}, ""},
      {{{"GameType", "Limit Stud"}, {"Seats", "8"}, {"MaxEntrants", "8"}, {"Blinds", kAntes}, {"BringInPercent", "0"}},
       "Bring-in percent must be greater than 0"},
      {{{"GameType", "Limit Razz"}, {"Seats", "8"}, {"MaxEntrants", "8"}, {"Blinds", kAntes}, {"BringInPercent", "100"}},
       "Bring-in percent must be less than 100"},
      {{{"BringInPercent", "0"}}, ""},
      {{{"StartingChips", "9"}}, "Starting Chips must be from 10 to 100000"},
      {{{"StartingChips", "100001"}}, "Starting Chips must be from 10 to 100000"},
      {{{"LatePenalty", "-100001"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "abc"}}, "Late Penalty value is invalid"},
      {{{"LatePenalty", "100"}}, "Late Penalty must be 0 when Late Registration is 0"},
      {{{"LatePenalty", "751"}, {kLate, "30"}}, "Late penalty cannot exceed half of Starting Chips"},
      {{{"LatePenalty", "750"}, {kLate, "30"}}, ""},
      {{{"LatePenalty", "-26"}, {kLate, "30"}}, "Late penalty times Late registration cannot exceed half of Start Chips"},
      {{{"LatePenalty", "-25"}, {kLate, "30"}}, ""},
      {{{"AddOnChips", "200001"}}, "Add-on Chips must be from 0 to 200000"},
      {{{"AddOnChips", "1500"}}, "Add-on Chips must be 0 if Rebuy Levels is 0"},
      {{{"AddOnChips", "1500"}, {"RebuyLevels", "2"}}, ""},
  };
  ExpectMessages(cases);
}

TEST(TrnySettings, ValidationMessagesClocksChopBreaksAndSchedules) {
  // Player Chop Max must be at least 2 and at most the 9 seats. Break Interval ranges from 0 to 59
  // with Break Sync on and from 1 to 1000 with it off. Payout ticket tokens are trimmed, so spaces
  // around commas pass, but a space inside a token or a leading dash fails. The schedules use the
  // same checks as CheckBlindsSchedule and CheckPayoutStructure, with the same messages: 65+36 is
  // 101 percent.
  const TValidateCase cases[] = {
      {{{"TurnClock", "121"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"BankClock", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "-1"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"LevelDuration", "0"}}, "Level Duration must be from 1 to 1000 minutes"},
      {{{"PlayerChopMax", "1"}}, "Invalid Player Chop Max value"},
      {{{"PlayerChopMax", "10"}}, "Player Chop Max cannot exceed Seats per Table"},
      {{{"PlayerChopMax", "3"}, {"AutoChop", "Equal"}}, "Player Chop Max must be 0 when Auto Chop is enabled"},
      {{{"PlayerChopMax", "3"}, {"PayoutTickets", "Main1"}}, "Cannot have payout tickets when Player Chop Max is enabled"},
      {{{"PlayerChopMax", "3"}, {"PKOBounty", "Yes"}}, "Player Chop Max must be 0 when PKO Bounty is enabled"},
      {{{"PlayerChopMax", "9"}}, ""},
      {{{"TableGraphic", "/no/such/folder/t.png"}}, "Table graphic file not found"},
      {{{"TableGraphicFinal", "/no/such/folder/f.png"}}, "Final table graphic file not found"},
      {{{"BreakTime", "61"}}, "Break Time must be from 0 to 60 minutes"},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "60"}}, "Break Interval must be from 0 to 59 when Break Sync is true"},
      {{{"BreakSync", "Yes"}, {"BreakInterval", "0"}}, ""},
      {{{"BreakInterval", "0"}}, "Break Interval must be from 1 to 1000 when Break Sync is false"},
      {{{"PayoutTickets", "Main1, Sat 2"}}, "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"PayoutTickets", "Main1, -Sat2"}}, "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"PayoutTickets", " Main1 , Sat2 "}}, ""},
      // Schedules the tournament would read as zeros are refused.
      {{{"Blinds", "10/20/0, 15/x/0"}}, "Blinds schedule level 2 is invalid (whole numbers of at least 0)"},
      {{{"Payout", "2-4, 100|5-7, 65, 36"}}, "Payout structure row 2 pays more than 100 percent"},
  };
  ExpectMessages(cases);
  // The file checks belong to the strict form only.
  const TValidateCase lax[] = {{{{"TableGraphic", "/no/such/folder/t.png"}}, ""}};
  ExpectMessages(lax, false);
}

TEST(TrnySettings, SaveToConvertsAndLoadFromWritesBack) {
  TTrnySettings s;
  s.GameID.Value = "Sunday";
  // 12.345 is rounded to cents, 12.35, and stored as 123500.
  s.BuyIn.Value = "12.345";
  // Unreadable text becomes 0.
  s.EntryFee.Value = "abc";
  s.Bounty.Value = "2.5";
  // Any text but a form of No turns a flag on. "nO" turns it off, so that comparison ignores case.
  s.AutoStart.Value = "maybe";
  s.StartFull.Value = "maybe";
  s.BankSync.Value = "nO";
  s.Shootout.Value = "YES";
  // Invalid or unknown games, Badugi and Cap Limit Hold'em, are dropped. The rest are trimmed and
  // given their listed spelling.
  s.MixedList.Value = "Limit Razz, Badugi , no limit omaha, Cap Limit Hold'em";
  s.StartingChips.Value = "100000";
  s.Seats.Value = "nine";
  s.MultiplyBonus.Value = "Min";
  s.AutoChop.Value = "50/50";
  const TTrnyDefinition d = s.SaveTo();
  EXPECT_EQ(d.FBuyIn, 123500);
  EXPECT_EQ(d.FEntryFee, 0);
  EXPECT_EQ(d.FBounty, 25000);
  EXPECT_TRUE(d.FAutoStart);
  EXPECT_TRUE(d.FStartFull);  // its own default flag, whatever its default text
  EXPECT_FALSE(d.FBankSync);
  EXPECT_TRUE(d.FShootout);
  EXPECT_EQ(d.FMixedList, "Limit Razz, No Limit Omaha");
  EXPECT_EQ(d.FStartingChips, 100000);
  EXPECT_EQ(d.FSeatsPerTable, 9);  // unreadable: the default, never -1
  EXPECT_EQ(BonusModeOf(d.FMultiplyBonus), bmMinimum);
  EXPECT_EQ(AutoChopOf(d.FAutoChop), acFiftyFifty);

  TTrnySettings back;
  // The definition has no status, so LoadFrom takes the status text as a separate argument.
  back.LoadFrom(d, "Offline");
  // The rounded 12.35 comes back, not the 12.345 typed in.
  EXPECT_EQ(back.BuyIn.Value, "12.35");
  EXPECT_EQ(back.EntryFee.Value, "0");
  EXPECT_EQ(back.AutoStart.Value, "Yes");
  EXPECT_EQ(back.BankSync.Value, "No");
  EXPECT_EQ(back.Seats.Value, "9");
  EXPECT_EQ(back.Status.Value, "Offline");
  // A second save of the loaded form gives the same definition, so the conversion is stable after
  // one pass.
  EXPECT_EQ(back.SaveTo(), d);
}

TEST(TrnySettings, StatusTexts) {
  struct TCase {
    TTrnyStatus status;
    TTrnyStatusFigures figures;
    std::string text;
  };
  // Registering shows waiting of maxEntrants, or x in place of the count during pre-registration.
  // Paused and Playing show remaining of entrants, and lastRun adds a leading *. Break and Sync
  // give empty text.
  const TCase cases[] = {
      {tsClosed, {}, "Offline"},
      {tsClosing, {}, "Closing..."},
      {tsRegistering, {.waiting = 4, .maxEntrants = 9}, "Registered: 4 of 9"},
      {tsRegistering, {.preRegistration = true, .waiting = 4, .maxEntrants = 90}, "Registered: x of 90"},
      {tsStarting, {.entrants = 27}, "Starting: 27"},
      {tsPaused, {.entrants = 27, .remaining = 8}, "Paused: 8 of 27"},
      {tsPlaying, {.entrants = 27, .remaining = 8}, "Playing: 8 of 27"},
      {tsPlaying, {.entrants = 27, .remaining = 8, .lastRun = true}, "*Playing: 8 of 27"},
      {tsResetting, {}, "Resetting"},
      {tsBreak, {.entrants = 27, .remaining = 8}, ""},
      {tsSync, {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrnyStatusText(c.status, c.figures), c.text) << c.text;
}

class TournamentsStoreTest : public ::testing::Test {
 protected:
  // A new registry and a new store over the same folder drop everything held in memory. The
  // returned text is Open's error, and empty means success.
  std::string Reopen() {
    registry_ = std::make_unique<TTournamentList>();
    store_ = std::make_unique<TTournamentsStore>(*registry_, log_);
    return store_->Open(dir_.Path());
  }

  testing::TempFolder dir_;
  TLogData log_{{}, false};
  // Held by pointer so each Reopen can replace them. The store is built over *registry_.
  std::unique_ptr<TTournamentList> registry_;
  std::unique_ptr<TTournamentsStore> store_;
};

TEST_F(TournamentsStoreTest, SavedDefinitionReloadsIdentically) {
  ASSERT_EQ(Reopen(), "");
  TTrnySettings form;
  form.GameID.Value = "Sunday Major";
  form.Description.Value = "Line one\nline \"two\" / é";
  form.BuyIn.Value = "100";
  form.Bounty.Value = "25";
  form.PKOBounty.Value = "Yes";
  form.MaxEntrants.Value = "900";
  form.Blinds.Value = kAntes;
  // Status is set to show that a saved row keeps none of it.
  form.Status.Value = "Playing: 3 of 9";
  // The lax form is used because no graphic files exist in the temporary folder.
  ASSERT_EQ(form.Validate(false), "");
  ASSERT_TRUE(form.SaveToDB(*store_));

  // The JSON follows the database list order, starting with GameID. It escapes newlines, quotes
  // and / as \/, leaves é as it is, and has no Status key.
  const std::string json = form.SettingsJson();
  EXPECT_TRUE(json.starts_with(R"({"GameID":"Sunday Major","Creator":"","Description":"Line one\nline \"two\" \/ é")"))
      << json;
  EXPECT_TRUE(json.ends_with(R"("TableColorOff":"","Note":""})")) << json;
  EXPECT_EQ(json.find("Status"), std::string::npos);

  ASSERT_EQ(Reopen(), "");
  // The key list keeps the name's case, yet the lowercase lookup below still finds it.
  ASSERT_EQ(registry_->GetKeyList(), std::vector<std::string>{"Sunday Major"});
  auto tournament = registry_->GetKeyObject("sunday major");
  ASSERT_TRUE(tournament);
  // A reloaded tournament is closed, whatever status text was on the form.
  EXPECT_EQ(tournament->GetGameStatus(), tsClosed);
  EXPECT_EQ(tournament->Definition(), form.SaveTo());

  EXPECT_TRUE(store_->DeleteGame("Sunday Major", "admin"));
  // Deleting logs an event that names the tournament and the admin who deleted it.
  EXPECT_NE(log_.GetEvent(0).find("|Table|Sunday Major deleted (admin)"), std::string::npos) << log_.GetEvent(0);
  ASSERT_EQ(Reopen(), "");
  EXPECT_EQ(registry_->Count(), 0);
}

TEST_F(TournamentsStoreTest, MissingKeysTakeDefaultsAndUnknownKeysAreIgnored) {
  ASSERT_EQ(Reopen(), "");
  // SaveGame takes raw JSON, so this row can hold keys that the form would never write.
  ASSERT_TRUE(store_->SaveGame("Turbo", R"({"GameID":"Other","Seats":"6","MaxEntrants":"60","Bogus":"1","Status":"x"})"));
  ASSERT_EQ(Reopen(), "");
  auto tournament = registry_->GetKeyObject("Turbo");
  ASSERT_TRUE(tournament);
  const TTrnyDefinition d = tournament->Definition();
  EXPECT_EQ(d.FGameID, "Turbo");  // the row's key names it
  EXPECT_EQ(d.FSeatsPerTable, 6);
  // Seats and MaxEntrants come from the row. Chips, Blinds and AutoStart are missing from it and
  // take their defaults. Bogus and Status have no database property and are skipped.
  EXPECT_EQ(d.FMaxEntrants, 60);
  EXPECT_EQ(d.FStartingChips, 1500);
  EXPECT_EQ(d.FBlinds, kDefaultBlinds);
  EXPECT_TRUE(d.FAutoStart);
}

}  // namespace
}  // namespace vl
