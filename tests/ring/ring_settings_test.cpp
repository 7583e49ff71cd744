#include "ring/ring_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "ring/rake.h"
#include "ring/ring_game.h"

namespace vl {
namespace {

std::vector<std::string> Names(std::span<const TRingPropName> list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.emplace_back(e.name);
  return out;
}

TEST(RingSettings, NameListsAndProperties) {
  const auto db = Names(TRingSettings::PropertyList());
  const auto grid = Names(TRingSettings::GridList());
  const auto api = Names(TRingSettings::APIList());
  ASSERT_EQ(db.size(), 49u);
  ASSERT_EQ(grid.size(), 49u);
  ASSERT_EQ(api.size(), 50u);
  EXPECT_EQ(std::vector<std::string>(db.begin(), db.begin() + 4),
            (std::vector<std::string>{"GameID", "Creator", "Description", "AutoStart"}));
  EXPECT_EQ(db[16], "StartMin");
  EXPECT_EQ(db[17], "StartCode");
  EXPECT_EQ(db.back(), "Note");
  EXPECT_EQ(std::vector<std::string>(grid.begin(), grid.begin() + 4),
            (std::vector<std::string>{"Name", "Status", "Creator", "Desc"}));
  EXPECT_EQ(std::count(grid.begin(), grid.end(), "StartCode"), 0);
  EXPECT_EQ(std::vector<std::string>(api.begin(), api.begin() + 4),
            (std::vector<std::string>{"Name", "Status", "Creator", "Description"}));
  EXPECT_EQ(api[18], "StartCode");
  EXPECT_EQ(api[17], "StartMin");

  // The lists name the same property objects.
  TRingSettings s;
  EXPECT_EQ(s.Find(TRingSettings::PropertyList(), "AllowDupeIPs"), &s.AllowDupeIPs);
  EXPECT_EQ(s.Find(TRingSettings::GridList(), "DupIP"), &s.AllowDupeIPs);
  EXPECT_EQ(s.Find(TRingSettings::APIList(), "DupeIPs"), &s.AllowDupeIPs);
  EXPECT_EQ(s.Find(TRingSettings::APIList(), "PW"), &s.Password);
  EXPECT_EQ(s.Find(TRingSettings::APIList(), "TimeBank"), &s.BankClock);
  EXPECT_EQ(s.Find(TRingSettings::GridList(), "Status"), &s.Status);
  EXPECT_EQ(s.Find(TRingSettings::PropertyList(), "Status"), nullptr);

  EXPECT_EQ(s.StartMin.AdminKey, "ringStartMinimum");
  EXPECT_EQ(s.DisconBank.AdminKey, "ringDisBank");
  EXPECT_EQ(s.BuyInMin.PropType, ptCur);
  EXPECT_TRUE(s.BuyInMin.isNum());
  EXPECT_TRUE(s.RakeCap.isStr());
  EXPECT_EQ(s.AnteAll.PickList, "Yes|No");
  EXPECT_EQ(s.GameType.PickList.substr(0, 28), "Limit Hold'em|Pot Limit Hold");
  EXPECT_TRUE(s.GameType.PickList.ends_with("|Mixed|Mixed Choice"));
  EXPECT_TRUE(s.MixedList.PickList.ends_with("|Limit Stud Hi-Lo"));
  EXPECT_EQ(s.Seats.Value, "9");
  EXPECT_EQ(s.SmallestChip.Default, "0.01");
  EXPECT_FALSE(s.GameID.Help.empty());
}

TEST(RingSettings, DefaultsAreValid) {
  TRingSettings s;
  s.GameID.Value = "Table 1";
  EXPECT_EQ(s.Validate(true), "");
}

struct TValidateCase {
  std::map<std::string, std::string> values;  // by database name
  std::string message;
};

// Each case on top of valid defaults for "Table 1".
void ExpectMessages(std::span<const TValidateCase> cases) {
  for (const auto& c : cases) {
    TRingSettings s;
    s.GameID.Value = "Table 1";
    std::string trace;
    for (const auto& [name, value] : c.values) {
      TRingProp* prop = s.Find(TRingSettings::PropertyList(), name);
      ASSERT_NE(prop, nullptr) << name;
      prop->Value = value;
      trace += name + "=" + value.substr(0, 20) + " ";
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(s.Validate(true), c.message);
  }
}

TEST(RingSettings, ValidationMessages) {
  const std::string name40(40, 'n');
  std::string wide40;
  for (int i = 0; i < 40; ++i) wide40 += "é";
  const std::string stud = "Limit Stud";
  const TValidateCase cases[] = {
      {{{"GameID", " Table"}}, "Table name cannot have leading or trailing spaces"},
      {{{"GameID", ""}}, "No table name specified"},
      {{{"GameID", "*"}}, "Invalid table name specified"},
      {{{"GameID", name40 + "n"}}, "Table name cannot exceed 40 characters in length"},
      {{{"GameID", name40}}, ""},
      {{{"GameID", wide40}}, ""},
      {{{"Description", std::string(501, 'd')}}, "Description cannot exceed 500 characters"},
      {{{"Note", std::string(501, 'd')}}, "Note cannot exceed 500 characters"},
      {{{"MixedHands", "1001"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"MixedHands", "many"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Badugi"}},
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"GameType", "Mixed Choice"}, {"MixedList", "No Limit Hold'em, pot limit omaha"}}, ""},
      {{{"MixedList", "Limit Razz"}}, "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"GameType", "Badugi"}}, "Invalid Game Type specified"},
      {{{"GameType", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"Private", "Yes"}, {"Password", "pw"}}, ""},
      {{{"Password", "pw"}, {"PermPlay", "vip"}}, "Play permission must be blank if password is set"},
      {{{"PermObserve", "vip"}}, "Observe permission must be blank if play permission is blank"},
      {{{"PermVisible", "not valid"}}, "Invalid visible permission"},
      {{{"PermVisible", "-"}}, "Invalid visible permission"},
      {{{"PermPlay", "-vip"}, {"PermObserve", "x-y"}}, "Invalid observe permission"},
      {{{"PermObserverChat", "-abcdefghijklmnop"}}, "Invalid chat permission"},
      {{{"Seats", "11"}}, "Seat count must be from 2 to 10"},
      {{{"GameType", stud}, {"Seats", "9"}}, "Seat count cannot exceed 8 for Stud and Razz games"},
      {{{"GameType", "Pot Limit Omaha-5"}, {"Seats", "10"}}, "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit Hold'em, Limit Omaha-6"}, {"Seats", "8"}},
       "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"GameType", "No Limit Courchevel"}, {"Seats", "10"}}, "Seat count cannot exceed 9 for Courchevel games"},
      {{{"StartMin", "10"}}, "Start minimum must be from 2 to the seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"SmallestChip", "0"}}, "Invalid Smallest Chip value"},
      {{{"SmallestChip", "2"}}, "Invalid Smallest Chip value"},
      {{{"BuyInMin", "0.05"}}, "Min Buy-in must be at least 0.10"},
      {{{"BuyInMin", "lots"}}, "Min Buy-in must be at least 0.10"},
      {{{"SmallestChip", "1"}, {"BuyInMin", "400.50"}}, "Min Buy-in must be a multiple of Smallest Chip value"},
      {{{"BuyInMax", "1000000000.01"}}, "Max Buy-in cannot exceed 1 billion"},
      {{{"BuyInMax", "300"}}, "Max Buy-in cannot be less than Min Buy-in"},
      {{{"BuyInDef", "3000"}}, "Default Buy-in outside of Min to Max range"},
      {{{"RakePercent", "5,100.01"}}, "Rake cannot exceed 100"},
      {{{"RakePercent", "5,,5"}}, "Rake cannot be less than 0"},
      {{{"RakeCap", "0,0,0.5"}, {"SmallestChip", "1"}}, "Rake Cap must be a multiple of Smallest Chip value"},
      {{{"RakePercent", "0,0,5,4.5"}, {"RakeCap", "1,2,3"}}, ""},
      {{{"TurnClock", "9"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"BankClock", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "1000000"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"RatholeMinutes", "-1"}}, "Rathole minutes must be from 0 to 999999"},
      {{{"SitoutMinutes", "0"}}, "Sitout minutes must be from 1 to 120"},
      {{{"GameType", "Limit Hold'em"}, {"RunItTwice", "Yes"}},
       "Run It Twice only allowed in Pot Limit and No Limit games"},
      {{{"GameType", "Mixed"}, {"MixedList", "Limit Hold'em, Pot Limit Omaha"}, {"RunItTwice", "Yes"}}, ""},
      {{{"GameType", "Limit Razz"}, {"Seats", "8"}, {"AllowStraddle", "yes"}},
       "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"AllowStraddle", "Yes"}}, "Straddle not allowed in 6+Hold'em game"},
      {{{"SmallBlind", "0"}}, "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"GameType", "No Limit 6+Hold'em"}, {"SmallBlind", "0"}, {"BigBlind", "0"}, {"Ante", "5"}}, ""},
      {{{"GameType", "Mixed"}, {"MixedList", "No Limit 6+Hold'em, Pot Limit Omaha"}, {"SmallBlind", "0"}, {"Ante", "5"},
        {"AnteAll", "Yes"}},
       "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"GameType", "Limit Hold'em"}, {"SmallBlind", "0"}, {"BigBlind", "0"}}, ""},
      {{{"BigBlind", "0"}, {"SmallBlind", "0.5"}}, "Big Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"BigBlind", "5"}}, "Big Blind cannot be less than Small Blind"},
      {{{"SmallestChip", "5"}, {"BigBlind", "22"}}, "Big Blind must be a multiple of Smallest Chip value"},
      {{{"GameType", "Limit Hold'em"}, {"SmallBet", "0"}}, "Small Bet must be greater than 0 chips in limit games"},
      {{{"BigBet", "10"}}, "Big Bet cannot be less than Small Bet"},
      {{{"Ante", "-1"}}, "Ante cannot be less than 0 chips"},
      {{{"GameType", stud}, {"Seats", "8"}}, "Ante cannot be 0 in Stud or Razz games"},
      {{{"GameType", "Mixed"}, {"MixedList", "Limit Hold'em, Limit Razz"}, {"Seats", "8"}},
       "Ante cannot be 0 in Stud or Razz games"},
      {{{"GameType", "Pot Limit 6+Hold'em"}}, "Ante cannot be 0 in 6+Hold'em games"},
      {{{"Ante", "5"}}, "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {{{"Ante", "5"}, {"AnteAll", "Yes"}}, ""},
      {{{"Ante", "1000000001"}, {"AnteAll", "Yes"}}, "Ante cannot exceed 1 billion"},
      {{{"GameType", stud}, {"Seats", "8"}, {"Ante", "1"}, {"BringIn", "20"}},
       "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {{{"GameType", stud}, {"Seats", "8"}, {"Ante", "2"}, {"BringIn", "1"}},
       "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {{{"GameType", stud}, {"Seats", "8"}, {"Ante", "1"}, {"BringIn", "5"}}, ""},
      {{{"BringIn", "0.5"}, {"SmallestChip", "1"}}, "Bring-in must be a multiple of Smallest Chip value"},
      {{{"GameType", "Cap Limit Hold'em"}, {"CapLimit", "10"}}, "Cap Limit cannot be less than the Big Blind"},
      {{{"GameType", "Cap Limit Hold'em"}, {"CapLimit", "100"}}, ""},
      {{{"TableGraphic", "/no/such/folder/table.png"}}, "Table graphic file not found"},
  };
  ExpectMessages(cases);
}

// The amount caps (1 billion chips passes, one cent more fails), every
// "multiple of Smallest Chip" check, and the lower ends of the counted ranges.
TEST(RingSettings, AmountCapsMultiplesAndLowerEnds) {
  const std::string over = "1000000000.01", billion = "1000000000";
  const std::string limit = "Limit Hold'em", cap = "Cap Limit Hold'em";
  const TValidateCase cases[] = {
      {{{"BuyInMin", over}}, "Min Buy-in cannot exceed 1 billion"},
      {{{"BuyInMin", billion}, {"BuyInMax", billion}, {"BuyInDef", billion}}, ""},
      {{{"BuyInMax", "0.09"}}, "Max Buy-in must be at least 0.10"},
      {{{"BuyInMax", over}}, "Max Buy-in cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"BuyInMax", "2000.50"}}, "Max Buy-in must be a multiple of Smallest Chip value"},
      {{{"SmallestChip", "1"}, {"BuyInDef", "1200.50"}}, "Default Buy-in must be a multiple of Smallest Chip value"},
      {{{"SmallestChip", "5"}}, ""},
      {{{"SmallestChip", "5"}, {"BuyInMin", "402"}}, "Min Buy-in must be a multiple of Smallest Chip value"},
      {{{"RakeCap", "1,-1"}}, "Rake Cap cannot be less than 0"},
      {{{"RakeCap", "1," + over}}, "Rake Cap cannot exceed 1 billion"},
      {{{"RakeCap", billion}}, ""},
      {{{"SmallBlind", over}, {"BigBlind", over}}, "Small Blind cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"SmallBlind", "10.50"}}, "Small Blind must be a multiple of Smallest Chip value"},
      {{{"BigBlind", over}}, "Big Blind cannot exceed 1 billion"},
      {{{"SmallBlind", billion}, {"BigBlind", billion}}, ""},
      {{{"SmallBet", over}, {"BigBet", over}}, "Small Bet cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"SmallBet", "20.50"}}, "Small Bet must be a multiple of Smallest Chip value"},
      {{{"GameType", limit}, {"BigBet", "0"}}, "Big Bet must be greater than 0 chips in limit games"},
      {{{"BigBet", over}}, "Big Bet cannot exceed 1 billion"},
      {{{"GameType", limit}, {"SmallBet", billion}, {"BigBet", billion}}, ""},
      {{{"SmallestChip", "1"}, {"BigBet", "40.50"}}, "Big Bet must be a multiple of Smallest Chip value"},
      {{{"SmallestChip", "1"}, {"Ante", "0.50"}, {"AnteAll", "Yes"}}, "Ante must be a multiple of Smallest Chip value"},
      {{{"Ante", billion}, {"AnteAll", "Yes"}}, ""},
      {{{"BringIn", over}}, "Bring-in cannot exceed 1 billion"},
      {{{"BringIn", billion}}, ""},
      {{{"GameType", cap}, {"CapLimit", over}}, "Cap Limit cannot exceed 1 billion"},
      {{{"GameType", cap}, {"CapLimit", billion}}, ""},
      {{{"GameType", cap}, {"SmallestChip", "1"}, {"CapLimit", "100.50"}}, "Cap Limit must be a multiple of Smallest Chip value"},
      {{{"PermPlay", "a b"}}, "Invalid play permission"},
      {{{"MixedHands", "-1"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"Seats", "1"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "2"}, {"StartMin", "2"}}, ""},
      {{{"StartMin", "1"}}, "Start minimum must be from 2 to the seat count"},
      {{{"StartCode", "-1"}}, "Start code must be a number from 0 to 999999"},
      {{{"TurnClock", "121"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"TurnClock", "120"}, {"TurnWarning", "119"}}, ""},
      {{{"BankClock", "-1"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "-1"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "-1"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"RatholeMinutes", "1000000"}}, "Rathole minutes must be from 0 to 999999"},
      {{{"SitoutMinutes", "121"}}, "Sitout minutes must be from 1 to 120"},
  };
  ExpectMessages(cases);
}

TEST(RingSettings, GraphicFileIsCheckedOnlyWhenStrict) {
  testing::TempFolder dir;
  TRingSettings s;
  s.GameID.Value = "Table 1";
  s.TableGraphic.Value = (dir / "felt.png").string();
  EXPECT_EQ(s.Validate(true), "Table graphic file not found");
  EXPECT_EQ(s.Validate(false), "");
  testing::WriteFileBytes(dir / "felt.png", "png");
  EXPECT_EQ(s.Validate(true), "");
}

TEST(RakeLists, ParseAndWrite) {
  const auto nine = [](double v) {
    TRakeArray a;
    a.fill(static_cast<TAmount>(v * kChip));
    return a;
  };
  struct TCase {
    const char* text;
    std::vector<double> first;  // leading entries; the rest repeat the last
    const char* written;
  };
  const TCase cases[] = {
      {"5", {5}, "5"},
      {"0,0,5,4.5", {0, 0, 5, 4.5}, "0,0,5,4.50"},
      {"", {0}, "0"},
      {" 1 , 2 ", {1, 2}, "1,2"},
      {"1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "1,2,3,4,5,6,7,8,9"},
      {"3,3,3,2,2", {3, 3, 3, 2}, "3,3,3,2"},
      {"0.125", {0.13}, "0.13"},
      {"1,x", {1, -1}, "1,-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TRakeArray expected = nine(c.first.back());
    for (std::size_t i = 0; i < c.first.size(); ++i) expected[i] = static_cast<TAmount>(c.first[i] * kChip + 0.5 * (c.first[i] >= 0 ? 1 : -1));
    const TRakeArray parsed = ParseRakeList(c.text);
    EXPECT_EQ(parsed, expected);
    EXPECT_EQ(FormatRakeList(parsed), c.written);
  }
  const TRakeArray list = ParseRakeList("0,0,5,4.5");
  EXPECT_EQ(RakeFor(list, 2), 0);
  EXPECT_EQ(RakeFor(list, 4), 5 * kChip);
  EXPECT_EQ(RakeFor(list, 10), 45000);
  EXPECT_EQ(RakeFor(list, 12), 45000);
}

// Values that differ from every default and survive the trip through a table.
std::map<std::string, std::string> Customised() {
  return {{"GameID", "High Stakes"},      {"Creator", "admin"},         {"Description", "<b>Big</b> \"game\""},
          {"AutoStart", "No"},            {"GameType", "Mixed Choice"}, {"MixedList", "Limit Hold'em, Limit Stud"},
          {"MixedHands", "6"},            {"Password", "secret"},       {"Private", "Yes"},
          {"PermVisible", "gold"},        {"PermPlay", ""},             {"PermObserve", ""},
          {"PermPlayerChat", "-muted"},   {"PermObserverChat", "staff"}, {"SuspendChatAllIn", "Yes"},
          {"Seats", "6"},                 {"StartMin", "3"},            {"StartCode", "4321"},
          {"PrimaryCurrency", "No"},      {"SmallestChip", "0.25"},     {"BuyInMin", "100"},
          {"BuyInMax", "500.50"},         {"BuyInDef", "250.25"},       {"CapLimit", "80"},
          {"RakePercent", "0,0,5,4.50"},  {"RakeCap", "1,2"},           {"TurnClock", "45"},
          {"TurnWarning", "15"},          {"BankClock", "90"},          {"BankSync", "No"},
          {"BankReset", "100"},           {"DisconBank", "30"},         {"SmallBlind", "1"},
          {"BigBlind", "2"},              {"AllowStraddle", "Yes"},     {"SmallBet", "2"},
          {"BigBet", "4"},                {"Ante", "0.25"},             {"AnteAll", "Yes"},
          {"BringIn", "0.50"},            {"AllowDupeIPs", "No"},       {"RatholeMinutes", "30"},
          {"RunItTwice", "Yes"},          {"SitoutMinutes", "15"},      {"SitoutRelaxed", "Yes"},
          {"TableGraphic", "/srv/felt.png"}, {"TableColorOn", "#FFFF00"}, {"TableColorOff", "white"},
          {"Note", "line 1\nline 2"}};
}

TEST(RingSettings, SaveToAndLoadFromATable) {
  const auto values = Customised();
  ASSERT_EQ(values.size(), TRingSettings::PropertyList().size());
  TRingSettings form;
  for (const auto& [name, value] : values) form.Find(TRingSettings::PropertyList(), name)->Value = value;
  TRingGame table("High Stakes");
  form.SaveTo(table);

  const TRingDefinition d = table.Definition();
  EXPECT_EQ(d.FSmallestChip, kChip / 4);
  EXPECT_EQ(d.FBuyInDef, 2502500);
  EXPECT_FALSE(d.FAutoStart);
  EXPECT_TRUE(d.FPrivateGame);
  EXPECT_EQ(d.FRakePercent[3], 45000);
  EXPECT_EQ(table.GetGameList(), (std::vector<std::string>{"Limit Hold'em", "Limit Stud"}));
  EXPECT_EQ(table.GetCurrentGame(), "Limit Hold'em");

  TRingSettings back;
  back.LoadFrom(table);
  for (const auto& entry : TRingSettings::PropertyList())
    EXPECT_EQ(back[entry].Value, values.at(std::string(entry.name))) << entry.name;
  EXPECT_EQ(back.Status.Value, "Offline");

  // Texts are normalised on the way through: flags, rounding, unreadable numbers.
  TRingSettings odd;
  odd.AutoStart.Value = "yes";
  odd.AnteAll.Value = "maybe";
  odd.BuyInMin.Value = "12.345";
  odd.Seats.Value = "nine";
  odd.BigBlind.Value = "twenty";
  odd.RakeCap.Value = "5,5,5,5,5,5,5,5,5";
  odd.GameType.Value = "Mixed";
  odd.MixedList.Value = "limit razz, Badugi";
  odd.SaveTo(table);
  back.LoadFrom(table);
  EXPECT_EQ(back.AutoStart.Value, "Yes");
  EXPECT_EQ(back.AnteAll.Value, "No");
  EXPECT_EQ(back.BuyInMin.Value, "12.35");
  EXPECT_EQ(back.Seats.Value, "-1");
  EXPECT_EQ(back.BigBlind.Value, "-1");
  EXPECT_EQ(back.RakeCap.Value, "5");
  EXPECT_EQ(table.GetGameList(), (std::vector<std::string>{"Limit Razz"}));
}

TEST(RingSettings, StatusTexts) {
  struct TCase {
    TRingStatus status;
    TRingCounts counts;
    const char* text;
  };
  const TCase cases[] = {
      {rsClosed, {3, 2}, "Offline"},         {rsPaused, {4, 4}, "Paused: 4"},
      {rsRunning, {6, 5}, "Playing: 6"},     {rsWaiting, {1, 1}, "Waiting: 1/3"},
      {rsWaiting, {3, 1}, "Waiting: 1/3 +2"}, {rsCloseHand, {2, 2}, "Closing..."},
      {rsCloseNow, {0, 0}, "Closing..."},
  };
  for (const auto& c : cases) EXPECT_EQ(RingStatusText(c.status, c.counts, 3), c.text);

  TRingGame table("T");
  table.SetGameStatus(rsWaiting);
  table.SetCounts({2, 1});
  TRingSettings form;
  form.LoadFrom(table);
  EXPECT_EQ(form.Status.Value, "Waiting: 1/2 +1");
}

}  // namespace
}  // namespace vl
