/*
 * Holds every ring game property as text and moves it between a table's definition (LoadFrom,
 * SaveTo), its stored JSON object (SettingsJson, LoadSettingsJson) and the checks of Validate. The
 * kProps table describes each property once; the pick lists handed to DefineRows and the three
 * name lists (stored, grid, interface) are all derived from it. A stored row is read with
 * LoadSettingsJson and written into a new game with SaveTo; at start a game is loaded back with
 * LoadFrom and checked with Validate. Status appears only in the grid and interface lists:
 * LoadFrom computes it from the game and it is never stored.
 */
#include "core/helpers/strings.h"
#include "core/helpers/number.h"
#include "ring/ring_settings.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/json.h"
#include "core/helpers/utf8.h"
#include "ring/ring_game.h"
#include "ring/ring_games.h"
#include "rules/game_types.h"

namespace vl {

namespace {

// Which pick list a row offers; PickListText turns it into "|"-separated text.
enum TPick { pkNone, pkYesNo, pkGames, pkPlayable, pkChips };

// One property's row in kProps: its names in the stored object, the grid and the interface, the
// TRingSettings member it fills, its admin key, editor type, label, default text, pick list and
// help text.
struct TPropInfo {
  std::string_view dbName;    // "" for the status
  std::string_view gridName;  // "" for the start code
  std::string_view apiName;
  TRingPropMember member;
  std::string_view adminKey;
  TPropType type;
  std::string_view label;
  std::string_view defaultValue;
  TPick pick;
  std::string_view help;
};

using S = TRingSettings;

// Every property in table order; the status comes last here and second in
// the grid and interface lists.
const TPropInfo kProps[] = {
    {"GameID", "Name", "Name", &S::GameID, "ringGameID", ptStr, "Name", "", pkNone,
     "Enter a unique name for this table, up to 40 characters."},
    {"Creator", "Creator", "Creator", &S::Creator, "ringCreator", ptStr, "Creator", "", pkNone,
     "The administrator or interface that created this table."},
    {"Description", "Desc", "Description", &S::Description, "ringDescription", ptMemo, "Description", "", pkNone,
     "Up to 500 characters shown at the top of the table's information window. HTML is allowed."},
    {"AutoStart", "Auto", "Auto", &S::AutoStart, "ringAutoStart", ptPick, "Auto online", "Yes", pkYesNo,
     "Set to Yes to put this table online automatically when the game server starts."},
    {"GameType", "Game", "Game", &S::GameType, "ringGameType", ptPick, "Game", "No Limit Hold'em", pkGames,
     "The game played at this table. Mixed and Mixed Choice play the games of the Mixed property in rotation."},
    {"MixedList", "Mixed", "MixedList", &S::MixedList, "ringMixedList", ptMix, "Mixed", "", pkPlayable,
     "The games of a Mixed or Mixed Choice table, at least two. Leave blank for any other game."},
    {"MixedHands", "MxHands", "MixedHands", &S::MixedHands, "ringMixedHands", ptInt, "Mixed hands", "0", pkNone,
     "Hands played before a mixed table moves to its next game, 1 to 1000. 0 uses the seat count."},
    {"Password", "Password", "PW", &S::Password, "ringPassword", ptStr, "Password", "", pkNone,
     "Players must enter this password to sit down. Leave blank for none."},
    {"Private", "Private", "Private", &S::Private, "ringPrivate", ptPick, "Private", "No", pkYesNo,
     "With a password set, Yes also hides the table from observers."},
    {"PermVisible", "PermVis", "PermVisible", &S::PermVisible, "ringPermVisible", ptStr, "Visible permission", "",
     pkNone,
     "Up to 15 letters or digits: only players holding the same permission token see this table. A leading "
     "\"-\" excludes the holders instead."},
    {"PermPlay", "PermPlay", "PermPlay", &S::PermPlay, "ringPermPlay", ptStr, "Play permission", "", pkNone,
     "Up to 15 letters or digits: only players holding the same permission token may play. A leading \"-\" "
     "excludes the holders instead. Must be blank when a password is set."},
    {"PermObserve", "ObsPerm", "PermObserve", &S::PermObserve, "ringPermObserve", ptStr, "Observe permission", "",
     pkNone,
     "Up to 15 letters or digits: only players holding the same permission token may observe. A leading \"-\" "
     "excludes the holders instead. Requires a play permission."},
    {"PermPlayerChat", "PChatPerm", "PermPlayerChat", &S::PermPlayerChat, "ringPermPlayerChat", ptStr,
     "Player chat permission", "", pkNone,
     "Up to 15 letters or digits: only seated players holding the same permission token may chat. A leading "
     "\"-\" excludes the holders instead."},
    {"PermObserverChat", "OChatPerm", "PermObserverChat", &S::PermObserverChat, "ringPermObserverChat", ptStr,
     "Observer chat permission", "", pkNone,
     "Up to 15 letters or digits: only observers holding the same permission token may chat. A leading \"-\" "
     "excludes the holders instead."},
    {"SuspendChatAllIn", "SusChat", "SuspendChatAllIn", &S::SuspendChatAllIn, "ringSuspendChatAllIn", ptPick,
     "Suspend chat all-in", "No", pkYesNo, "Set to Yes to suspend player chat while a player is all-in."},
    {"Seats", "Seats", "Seats", &S::Seats, "ringSeats", ptInt, "Seats", "9", pkNone,
     "Number of seats, 2 to 10 (at most 8 for stud and razz, 9 for Omaha-5 and Courchevel, 7 for Omaha-6)."},
    {"StartMin", "StartMin", "StartMin", &S::StartMin, "ringStartMinimum", ptInt, "Start minimum", "2", pkNone,
     "Players needed before the first hand is dealt, 2 to the seat count."},
    {"StartCode", "", "StartCode", &S::StartCode, "ringStartCode", ptInt, "Start code", "0", pkNone,
     "A code from 1 to 999999 that players can enter in the lobby to start the table below its start minimum. "
     "0 turns it off."},
    {"PrimaryCurrency", "PriCur", "PrimaryCurrency", &S::PrimaryCurrency, "ringPrimaryCurrency", ptPick,
     "Primary currency", "Yes", pkYesNo,
     "Yes funds buy-ins from the primary balance, No from the secondary balance."},
    {"SmallestChip", "SmallChip", "SmallestChip", &S::SmallestChip, "ringSmallestChip", ptPick, "Smallest chip",
     "0.01", pkChips, "The denomination every buy-in, rake, blind and bet must be a multiple of."},
    {"BuyInMin", "MinBuyIn", "BuyInMin", &S::BuyInMin, "ringBuyInMin", ptCur, "Minimum buy-in", "400", pkNone,
     "The least a player may bring to the table."},
    {"BuyInMax", "MaxBuyIn", "BuyInMax", &S::BuyInMax, "ringBuyInMax", ptCur, "Maximum buy-in", "2000", pkNone,
     "The most a player may bring to the table."},
    {"BuyInDef", "DefBuyIn", "BuyInDef", &S::BuyInDef, "ringBuyInDef", ptCur, "Default buy-in", "1200", pkNone,
     "The buy-in offered first, between the minimum and the maximum."},
    {"CapLimit", "CapLimit", "CapLimit", &S::CapLimit, "ringCapLimit", ptCur, "Cap limit", "0", pkNone,
     "The most a player may bet in one hand. Used only by cap limit games."},
    {"RakePercent", "RakePer", "RakePercent", &S::RakePercent, "ringRakePercent", ptRake, "Rake percent", "0",
     pkNone,
     "Percentage of each pot taken as rake, 0 to 100. Up to nine comma-separated values for 2, 3, ... 10 "
     "players dealt in; missing values repeat the last one."},
    {"RakeCap", "RakeCap", "RakeCap", &S::RakeCap, "ringRakeCap", ptRake, "Rake cap", "0", pkNone,
     "The most rake taken from one hand, 0 for no cap. Up to nine comma-separated values for 2, 3, ... 10 "
     "players dealt in; missing values repeat the last one."},
    {"TurnClock", "TurnClock", "TurnClock", &S::TurnClock, "ringTurnClock", ptInt, "Turn clock", "30", pkNone,
     "Seconds a player has to act, 10 to 120."},
    {"TurnWarning", "TurnWarn", "TurnWarning", &S::TurnWarning, "ringTurnWarning", ptInt, "Turn warning", "10",
     pkNone,
     "Seconds left on the turn clock when the warning is sent and, with time bank sync, when the time bank "
     "button is shown. At least 5 and less than the turn clock."},
    {"BankClock", "TimeBank", "TimeBank", &S::BankClock, "ringBankClock", ptInt, "Time bank", "60", pkNone,
     "Extra seconds each player may draw on over the session, 0 to 600."},
    {"BankSync", "TBSync", "BankSync", &S::BankSync, "ringBankSync", ptPick, "Time bank sync", "Yes", pkYesNo,
     "Yes shows the time bank button at the turn warning; No shows it at once."},
    {"BankReset", "TBReset", "BankReset", &S::BankReset, "ringBankReset", ptInt, "Time bank reset", "0", pkNone,
     "Refill each player's time bank every so many hands, 0 to 999999. 0 turns it off."},
    {"DisconBank", "DisBank", "DisconBank", &S::DisconBank, "ringDisBank", ptInt, "Disconnect bank", "60", pkNone,
     "Seconds of reserve granted when a player disconnects on their turn, 0 to 180."},
    {"SmallBlind", "SB", "SmallBlind", &S::SmallBlind, "ringSmallBlind", ptCur, "Small blind", "10", pkNone,
     "The small blind of pot limit, no limit and cap limit games."},
    {"BigBlind", "BB", "BigBlind", &S::BigBlind, "ringBigBlind", ptCur, "Big blind", "20", pkNone,
     "The big blind of pot limit, no limit and cap limit games."},
    {"AllowStraddle", "Straddle", "AllowStraddle", &S::AllowStraddle, "ringAllowStraddle", ptPick,
     "Allow straddle", "No", pkYesNo,
     "Set to Yes to let the player under the gun post a straddle of twice the big blind."},
    {"SmallBet", "SBet", "SmallBet", &S::SmallBet, "ringSmallBet", ptCur, "Small bet", "20", pkNone,
     "The small bet of fixed limit games."},
    {"BigBet", "BBet", "BigBet", &S::BigBet, "ringBigBet", ptCur, "Big bet", "40", pkNone,
     "The big bet of fixed limit games."},
    {"Ante", "Ante", "Ante", &S::Ante, "ringAnte", ptCur, "Ante", "0", pkNone,
     "The ante. Required in razz, stud and 6+ hold'em; other games collect it only with Ante all."},
    {"AnteAll", "AnteAll", "AnteAll", &S::AnteAll, "ringAnteAll", ptPick, "Ante all", "No", pkYesNo,
     "Set to Yes to collect the ante in every game, not only in razz, stud and 6+ hold'em."},
    {"BringIn", "BringIn", "BringIn", &S::BringIn, "ringBringIn", ptCur, "Bring-in", "0", pkNone,
     "The bring-in of razz and stud games: at least the ante and less than the small bet."},
    {"AllowDupeIPs", "DupIP", "DupeIPs", &S::AllowDupeIPs, "ringAllowDupeIPs", ptPick, "Allow duplicate IPs", "Yes",
     pkYesNo,
     "Set to No to keep a player out while another seated player has the same address (127.0.0.1 and "
     "0:0:0:0:0:0:0:1 exempt)."},
    {"RatholeMinutes", "Rathole", "RatholeMinutes", &S::RatholeMinutes, "ringRatholeMinutes", ptInt,
     "Rathole minutes", "0", pkNone,
     "Minutes a player who left must wait before returning with a smaller stack, 0 to 999999."},
    {"RunItTwice", "RunTwice", "RunItTwice", &S::RunItTwice, "ringRunItTwice", ptPick, "Run it twice", "No",
     pkYesNo, "Set to Yes to offer running the board twice when players are all-in. Pot limit and no limit only."},
    {"SitoutMinutes", "SitMin", "SitoutMinutes", &S::SitoutMinutes, "ringSitoutMinutes", ptInt, "Sitout minutes",
     "10", pkNone, "The longest a player may sit out in a row before being removed, 1 to 120 minutes."},
    {"SitoutRelaxed", "SitRel", "SitoutRelaxed", &S::SitoutRelaxed, "ringSitoutRelaxed", ptPick, "Sitout relaxed",
     "No", pkYesNo, "Set to Yes to keep sit-out-expired players seated while the waiting list is empty."},
    {"TableGraphic", "TableGr", "TableGraphic", &S::TableGraphic, "ringTableGraphic", ptFile, "Table graphic", "",
     pkNone, "A local image file shown as the table. Leave blank for the default."},
    {"TableColorOn", "OnColor", "TableColorOn", &S::TableColorOn, "ringTableColorOn", ptColor,
     "On-table text color", "", pkNone, "Text colour of chip values on the table. Leave blank for the default."},
    {"TableColorOff", "OffColor", "TableColorOff", &S::TableColorOff, "ringTableColorOff", ptColor,
     "Off-table text color", "", pkNone, "Text colour of the controls off the table. Leave blank for the default."},
    {"Note", "Note", "Note", &S::Note, "ringNote", ptMemo, "Note", "", pkNone,
     "Up to 500 characters for administrators. Never shown to players."},
    {"", "Status", "Status", &S::Status, "ringGameStatus", ptStr, "Status", "", pkNone,
     "The table's current status."},
};

constexpr std::size_t kPropCount = std::size(kProps);

struct TNameLists {
  std::vector<TRingPropName> property, grid, api;
};

// Built once, on first use. The property list holds every row but the last (the status) in table
// order, and so is what gets stored and loaded. The grid and interface lists insert the status
// right after the first row, the name; the grid list also skips rows with an empty grid name, the
// start code. So the grid order begins Name, Status, Creator, Desc.
const TNameLists& NameLists() {
  static const TNameLists lists = [] {
    TNameLists l;
    const TPropInfo& status = kProps[kPropCount - 1];
    // The bound i + 1 < kPropCount stops before the status row, which enters the lists only
    // through the i == 0 branch.
    for (std::size_t i = 0; i + 1 < kPropCount; ++i) {
      const TPropInfo& p = kProps[i];
      l.property.push_back({p.dbName, p.member});
      if (!p.gridName.empty()) l.grid.push_back({p.gridName, p.member});
      l.api.push_back({p.apiName, p.member});
      if (i == 0) {
        l.grid.push_back({status.gridName, status.member});
        l.api.push_back({status.apiName, status.member});
      }
    }
    return l;
  }();
  return lists;
}

// pkGames offers every game name and pkPlayable the playable ones, the choices of the mixed list;
// pkNone offers nothing.
std::string PickListText(TPick pick) {
  switch (pick) {
    case pkYesNo:
      return "Yes|No";
    case pkGames:
      return JoinPickList(GameNames());
    case pkPlayable:
      return JoinPickList(PlayableGameNames());
    case pkChips:
      return std::string(kSmallestChipPicks);
    case pkNone:
      break;
  }
  return {};
}

// A whole number; -1 when the text is not one.
int ReadInt(std::string_view text) { return ParseWholeAs<int>(text, {.trim = true, .plus = true}).value_or(-1); }

// An amount rounded to cents; -1 when the text is not a number.
TAmount ReadAmount(std::string_view text) { return ParseAmount(text, -kChip); }
bool ReadFlag(std::string_view text) { return ParseYesNo(text, false); }

// An exact, case-sensitive match of a whole entry, with no trimming. Trace for "No" in "Yes|No":
// the first entry "Yes" differs, start moves past the bar, and the rest, "No", matches; "no" or "
// No" is not found.
bool InPickList(std::string_view value, std::string_view pickList) {
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = pickList.find('|', start);
    if (pickList.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start) == value)
      return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

// Blank text gives no entries; otherwise each comma-separated piece is trimmed and kept, empty
// ones included, so "a, ,b" gives "a", "" and "b".
std::vector<std::string> SplitCommas(std::string_view list) {
  std::vector<std::string> out;
  if (Trim(list).empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    out.emplace_back(Trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// One billion in TAmount units, where kChip is the amount 1; the ceiling for every amount Validate
// bounds.
constexpr TAmount kBillion = 1'000'000'000LL * kChip;

// False for a chip of 0 or less, so the remainder is never taken with a zero divisor.
bool MultipleOf(TAmount amount, TAmount chip) { return chip > 0 && amount % chip == 0; }

}  // namespace

// Every row is described by kProps; DefineRows receives it together with PickListText, which
// supplies the pick lists.
TRingSettings::TRingSettings() { DefineRows<TRingSettings>(std::span<const TPropInfo>(kProps), PickListText); }

std::span<const TRingPropName> TRingSettings::PropertyList() { return NameLists().property; }
std::span<const TRingPropName> TRingSettings::GridList() { return NameLists().grid; }
std::span<const TRingPropName> TRingSettings::APIList() { return NameLists().api; }

// Looks a name up in one of the three name lists; LoadSettingsJson treats a null result as a name
// it does not know.
TRingProp* TRingSettings::Find(std::span<const TRingPropName> list, std::string_view name) {
  return FindIn(*this, list, name);
}

// Works over PropertyList, which has no Status row.
void TRingSettings::ResetDefaults() {
  ResetIn(*this, PropertyList());
}

// The definition is copied under one lock, so all its fields come from the same moment; the status
// and counts are read afterwards under separate locks. Numbers become decimal text, flags Yes or
// No, amounts FormatAmount text and the rake arrays FormatRakeList text.
void TRingSettings::LoadFrom(const TRingGame& table) {
  const TRingDefinition d = table.Definition();
  GameID.Value = d.FGameID;
  Creator.Value = d.FCreator;
  Description.Value = d.FDescription;
  AutoStart.Value = YesNo(d.FAutoStart);
  GameType.Value = d.FGameType;
  MixedList.Value = d.FMixedList;
  MixedHands.Value = std::to_string(d.FMixedHands);
  Password.Value = d.FPassword;
  Private.Value = YesNo(d.FPrivateGame);
  PermVisible.Value = d.FPermVisible;
  PermPlay.Value = d.FPermPlay;
  PermObserve.Value = d.FPermObserve;
  PermPlayerChat.Value = d.FPermPlayerChat;
  PermObserverChat.Value = d.FPermObserverChat;
  SuspendChatAllIn.Value = YesNo(d.FSuspendChatAllIn);
  Seats.Value = std::to_string(d.FSeats);
  StartMin.Value = std::to_string(d.FStartMin);
  StartCode.Value = std::to_string(d.FStartCode);
  PrimaryCurrency.Value = YesNo(d.FPrimaryCurrency);
  SmallestChip.Value = FormatAmount(d.FSmallestChip);
  BuyInMin.Value = FormatAmount(d.FBuyInMin);
  BuyInMax.Value = FormatAmount(d.FBuyInMax);
  BuyInDef.Value = FormatAmount(d.FBuyInDef);
  CapLimit.Value = FormatAmount(d.FCapLimit);
  RakePercent.Value = FormatRakeList(d.FRakePercent);
  RakeCap.Value = FormatRakeList(d.FRakeCap);
  TurnClock.Value = std::to_string(d.FTurnClock);
  TurnWarning.Value = std::to_string(d.FTurnWarning);
  BankClock.Value = std::to_string(d.FBankClock);
  BankSync.Value = YesNo(d.FBankSync);
  BankReset.Value = std::to_string(d.FBankReset);
  DisconBank.Value = std::to_string(d.FDisconBank);
  SmallBlind.Value = FormatAmount(d.FSmallBlind);
  BigBlind.Value = FormatAmount(d.FBigBlind);
  AllowStraddle.Value = YesNo(d.FAllowStraddle);
  SmallBet.Value = FormatAmount(d.FSmallBet);
  BigBet.Value = FormatAmount(d.FBigBet);
  Ante.Value = FormatAmount(d.FAnte);
  AnteAll.Value = YesNo(d.FAnteAll);
  BringIn.Value = FormatAmount(d.FBringIn);
  AllowDupeIPs.Value = YesNo(d.FAllowDupeIPs);
  RatholeMinutes.Value = std::to_string(d.FRatholeMinutes);
  RunItTwice.Value = YesNo(d.FRunItTwice);
  SitoutMinutes.Value = std::to_string(d.FSitoutMinutes);
  SitoutRelaxed.Value = YesNo(d.FSitoutRelaxed);
  TableGraphic.Value = d.FTableGraphic;
  TableColorOn.Value = d.FTableColorOn;
  TableColorOff.Value = d.FTableColorOff;
  Note.Value = d.FNote;
  // The console text, reckoned with the start minimum of the copied definition.
  Status.Value = RingStatusText(table.GetGameStatus(), table.GetCounts(), d.FStartMin);
}

// Converts the text back without checking it: a count or amount that does not read becomes -1,
// which Validate later refuses for the ranged fields. Status is not written back, and
// SetDefinition rebuilds the table's game list from the new game type and mixed list.
void TRingSettings::SaveTo(TRingGame& table) const {
  TRingDefinition d;
  d.FGameID = GameID.Value;
  d.FCreator = Creator.Value;
  d.FDescription = Description.Value;
  d.FAutoStart = ReadFlag(AutoStart.Value);
  d.FGameType = GameType.Value;
  d.FMixedList = MixedList.Value;
  d.FMixedHands = ReadInt(MixedHands.Value);
  d.FPassword = Password.Value;
  d.FPrivateGame = ReadFlag(Private.Value);
  d.FPermVisible = PermVisible.Value;
  d.FPermPlay = PermPlay.Value;
  d.FPermObserve = PermObserve.Value;
  d.FPermPlayerChat = PermPlayerChat.Value;
  d.FPermObserverChat = PermObserverChat.Value;
  d.FSuspendChatAllIn = ReadFlag(SuspendChatAllIn.Value);
  d.FSeats = ReadInt(Seats.Value);
  d.FStartMin = ReadInt(StartMin.Value);
  d.FStartCode = ReadInt(StartCode.Value);
  d.FPrimaryCurrency = ReadFlag(PrimaryCurrency.Value);
  d.FSmallestChip = ReadAmount(SmallestChip.Value);
  d.FBuyInMin = ReadAmount(BuyInMin.Value);
  d.FBuyInMax = ReadAmount(BuyInMax.Value);
  d.FBuyInDef = ReadAmount(BuyInDef.Value);
  d.FCapLimit = ReadAmount(CapLimit.Value);
  d.FRakePercent = ParseRakeList(RakePercent.Value);
  d.FRakeCap = ParseRakeList(RakeCap.Value);
  d.FTurnClock = ReadInt(TurnClock.Value);
  d.FTurnWarning = ReadInt(TurnWarning.Value);
  d.FBankClock = ReadInt(BankClock.Value);
  d.FBankSync = ReadFlag(BankSync.Value);
  d.FBankReset = ReadInt(BankReset.Value);
  d.FDisconBank = ReadInt(DisconBank.Value);
  d.FSmallBlind = ReadAmount(SmallBlind.Value);
  d.FBigBlind = ReadAmount(BigBlind.Value);
  d.FAllowStraddle = ReadFlag(AllowStraddle.Value);
  d.FSmallBet = ReadAmount(SmallBet.Value);
  d.FBigBet = ReadAmount(BigBet.Value);
  d.FAnte = ReadAmount(Ante.Value);
  d.FAnteAll = ReadFlag(AnteAll.Value);
  d.FBringIn = ReadAmount(BringIn.Value);
  d.FAllowDupeIPs = ReadFlag(AllowDupeIPs.Value);
  d.FRatholeMinutes = ReadInt(RatholeMinutes.Value);
  d.FRunItTwice = ReadFlag(RunItTwice.Value);
  d.FSitoutMinutes = ReadInt(SitoutMinutes.Value);
  d.FSitoutRelaxed = ReadFlag(SitoutRelaxed.Value);
  d.FTableGraphic = TableGraphic.Value;
  d.FTableColorOn = TableColorOn.Value;
  d.FTableColorOff = TableColorOff.Value;
  d.FNote = Note.Value;
  table.SetDefinition(std::move(d));
}

// Returns the first failure as a message, or "" when every check passes. The checks run in their
// numbered order, so a later one may rely on a value an earlier one bounded: the start minimum on
// the seat count, every multiple check on a chip from the pick list. Strict adds only the graphic
// file check.
std::string TRingSettings::Validate(bool strict) const {
  // 1. Table name.
  const std::string& name = GameID.Value;
  // Tested before emptiness, so a name of spaces only gets the spaces message.
  if (Trim(name).size() != name.size()) return "Table name cannot have leading or trailing spaces";
  if (name.empty()) return "No table name specified";
  if (name == "*") return "Invalid table name specified";
  // Counted in UTF-8 characters, not bytes.
  if (Utf8Length(name) > 40) return "Table name cannot exceed 40 characters in length";

  // 2. Texts.
  if (Utf8Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf8Length(Note.Value) > 500) return "Note cannot exceed 500 characters";

  // 3, 4, 5. Game and rotation.
  const int mixedHands = ReadInt(MixedHands.Value);
  // A value that does not read as a whole number reads as -1 and is refused here.
  if (mixedHands < 0 || mixedHands > 1000) return "Mixed Hands must be from 0 to 1000";
  const bool mixed = IsMixedType(GameType.Value);
  // For a mixed table this normalized list is the one counted and the one every game test below
  // reads.
  const std::string rotation = NormalizeGameList(MixedList.Value);
  if (mixed) {
    if (GameListCount(rotation) < 2) return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  } else if (!Trim(MixedList.Value).empty()) {
    return "Mixed property must be blank when Game type is not set to Mixed";
  }
  // Exact spelling: every question about a game reads its name as written.
  if (const int index = GameIndex(GameType.Value); index < 0 || GameName(index) != GameType.Value)
    return "Invalid Game Type specified";
  // Every game the table plays, as one list for the list tests.
  const std::string games = mixed ? rotation : GameType.Value;
  // One entry per game, for the tests anyGame runs game by game; a single game gives one entry.
  const std::vector<std::string> gameEntries = SplitCommas(games);
  // True when pred holds for at least one entry, false for an empty list.
  auto anyGame = [&](auto pred) {
    for (const auto& g : gameEntries) {
      if (pred(g)) return true;
    }
    return false;
  };

  // 6. Permissions.
  const bool noPassword = Trim(Password.Value).empty();
  // The dependencies between password and permissions come first: Private needs a password, a play
  // permission excludes one, and an observe permission needs a play permission.
  if (ReadFlag(Private.Value) && noPassword) return "Private setting must be \"No\" if password is blank";
  if (!PermPlay.Value.empty() && !noPassword) return "Play permission must be blank if password is set";
  if (!PermObserve.Value.empty() && PermPlay.Value.empty())
    return "Observe permission must be blank if play permission is blank";
  // Each token allows a leading "-", as the second argument requests.
  if (!IsPermissionToken(PermVisible.Value, true)) return "Invalid visible permission";
  if (!IsPermissionToken(PermPlay.Value, true)) return "Invalid play permission";
  if (!IsPermissionToken(PermObserve.Value, true)) return "Invalid observe permission";
  if (!IsPermissionToken(PermPlayerChat.Value, true) || !IsPermissionToken(PermObserverChat.Value, true))
    return "Invalid chat permission";

  // 7, 8. Seats and start.
  const int seats = ReadInt(Seats.Value);
  // The game caps follow the general range: 9 seats with any stud or razz game in the rotation are
  // refused, 9 with Omaha-5 pass, 8 with Omaha-6 are refused.
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  if (seats > 8 && ListHasStudOrRazz(games)) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (seats > 9 && ListHasOmaha5(games)) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (seats > 7 && ListHasOmaha6(games)) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (seats > 9 && ListHasCourchevel(games)) return "Seat count cannot exceed 9 for Courchevel games";
  const int startMin = ReadInt(StartMin.Value);
  // Bounded by the seat count checked above, so the start minimum is 2 to 10.
  if (startMin < 2 || startMin > seats) return "Start minimum must be from 2 to the seat count";
  const int startCode = ReadInt(StartCode.Value);
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";

  // 9. Smallest chip: a pick list entry, so never 0 (a hand-edited "0" is
  // refused here before any multiple check divides by it).
  if (!InPickList(SmallestChip.Value, kSmallestChipPicks)) return "Invalid Smallest Chip value";
  const TAmount chip = ReadAmount(SmallestChip.Value);

  // 10. Buy-ins.
  const TAmount minBuyIn = ReadAmount(BuyInMin.Value);
  const TAmount maxBuyIn = ReadAmount(BuyInMax.Value);
  const TAmount defBuyIn = ReadAmount(BuyInDef.Value);
  // An unreadable buy-in reads as -1 and fails this first test. Example: minimum 400, maximum 2000
  // and default 1200 with a chip of 0.01 pass every buy-in test.
  if (minBuyIn < kChip / 10) return "Min Buy-in must be at least 0.10";
  if (minBuyIn > kBillion) return "Min Buy-in cannot exceed 1 billion";
  if (!MultipleOf(minBuyIn, chip)) return "Min Buy-in must be a multiple of Smallest Chip value";
  if (maxBuyIn < kChip / 10) return "Max Buy-in must be at least 0.10";
  if (maxBuyIn > kBillion) return "Max Buy-in cannot exceed 1 billion";
  if (!MultipleOf(maxBuyIn, chip)) return "Max Buy-in must be a multiple of Smallest Chip value";
  // Each bound is tested on its own before the two are compared, then the default is placed
  // between them.
  if (maxBuyIn < minBuyIn) return "Max Buy-in cannot be less than Min Buy-in";
  if (defBuyIn < minBuyIn || defBuyIn > maxBuyIn) return "Default Buy-in outside of Min to Max range";
  if (!MultipleOf(defBuyIn, chip)) return "Default Buy-in must be a multiple of Smallest Chip value";

  // 11. Rake, per number of players.
  const TRakeArray rakePercent = ParseRakeList(RakePercent.Value);
  const TRakeArray rakeCap = ParseRakeList(RakeCap.Value);
  // All nine entries are tested, so a bad value for, say, 7 players dealt in is caught while the
  // 2-player entry is fine. An entry that is not a number reads as -1 and meets the "less than 0"
  // message. The percent is an amount, 12.5 percent being 12.5 * kChip, and needs no chip
  // multiple; only the cap does.
  for (int i = 0; i < kRakeEntries; ++i) {
    if (rakePercent[i] < 0) return "Rake cannot be less than 0";
    if (rakePercent[i] > 100 * kChip) return "Rake cannot exceed 100";
    if (rakeCap[i] < 0) return "Rake Cap cannot be less than 0";
    if (rakeCap[i] > kBillion) return "Rake Cap cannot exceed 1 billion";
    if (!MultipleOf(rakeCap[i], chip)) return "Rake Cap must be a multiple of Smallest Chip value";
  }

  // 12. Clocks.
  const int turnClock = ReadInt(TurnClock.Value);
  const int turnWarning = ReadInt(TurnWarning.Value);
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  // The warning is compared with the clock before its own lower bound, so with a 10-second clock
  // the warning must be 5 to 9, and with 30 it must be 5 to 29.
  if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
  const int bankClock = ReadInt(BankClock.Value);
  if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
  const int disconBank = ReadInt(DisconBank.Value);
  if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  const int bankReset = ReadInt(BankReset.Value);
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  const int rathole = ReadInt(RatholeMinutes.Value);
  if (rathole < 0 || rathole > 999999) return "Rathole minutes must be from 0 to 999999";
  const int sitout = ReadInt(SitoutMinutes.Value);
  if (sitout < 1 || sitout > 120) return "Sitout minutes must be from 1 to 120";

  // 13. Run it twice.
  if (ReadFlag(RunItTwice.Value) && !ListHasPotLimit(games) && !ListHasNoLimit(games))
    return "Run It Twice only allowed in Pot Limit and No Limit games";

  // 14. Straddle.
  if (ReadFlag(AllowStraddle.Value)) {
    if (!ListHasFlopGame(games)) return "Straddle option only available in Hold'em/Omaha/Courchevel";
    // Any 6+ hold'em game in the list refuses the straddle, even beside other flop games.
    if (ListHasSixPlusHoldem(games)) return "Straddle not allowed in 6+Hold'em game";
  }

  // 15. Blinds. A table that plays only 6+ hold'em posts no blinds.
  const bool blindGame = ListHasPotLimit(games) || ListHasNoLimit(games) || ListHasCapLimit(games);
  // True only when the list has entries and every one is a six plus game; a rotation mixing 6+
  // hold'em with no limit hold'em still needs positive blinds.
  const bool sixPlusOnly = !gameEntries.empty() && !anyGame([](const std::string& g) { return !IsSixPlusGame(g); });
  const TAmount smallBlind = ReadAmount(SmallBlind.Value);
  const TAmount bigBlind = ReadAmount(BigBlind.Value);
  // Blinds of 0 pass in games without blinds, but the big blind must still be at least the small
  // one and both must be multiples of the chip.
  if (blindGame && !sixPlusOnly && smallBlind <= 0) return "Small Blind must be greater than 0 chips in PL/NL/CL games";
  if (smallBlind > kBillion) return "Small Blind cannot exceed 1 billion";
  if (!MultipleOf(smallBlind, chip)) return "Small Blind must be a multiple of Smallest Chip value";
  if (blindGame && !sixPlusOnly && bigBlind <= 0) return "Big Blind must be greater than 0 chips in PL/NL/CL games";
  if (bigBlind > kBillion) return "Big Blind cannot exceed 1 billion";
  if (bigBlind < smallBlind) return "Big Blind cannot be less than Small Blind";
  if (!MultipleOf(bigBlind, chip)) return "Big Blind must be a multiple of Smallest Chip value";

  // 16. Bets.
  const bool limitGame = ListHasFixedLimit(games);
  const TAmount smallBet = ReadAmount(SmallBet.Value);
  const TAmount bigBet = ReadAmount(BigBet.Value);
  // The bets follow the same pattern as the blinds, required positive only when the list has a
  // fixed limit game.
  if (limitGame && smallBet <= 0) return "Small Bet must be greater than 0 chips in limit games";
  if (smallBet > kBillion) return "Small Bet cannot exceed 1 billion";
  if (!MultipleOf(smallBet, chip)) return "Small Bet must be a multiple of Smallest Chip value";
  if (limitGame && bigBet <= 0) return "Big Bet must be greater than 0 chips in limit games";
  if (bigBet > kBillion) return "Big Bet cannot exceed 1 billion";
  if (bigBet < smallBet) return "Big Bet cannot be less than Small Bet";
  if (!MultipleOf(bigBet, chip)) return "Big Bet must be a multiple of Smallest Chip value";

  // 17. Ante.
  const TAmount ante = ReadAmount(Ante.Value);
  const bool studGame = ListHasStudOrRazz(games);
  if (ante < 0) return "Ante cannot be less than 0 chips";
  // Stud, razz and 6+ hold'em require a positive ante.
  if (ante == 0 && studGame) return "Ante cannot be 0 in Stud or Razz games";
  if (ante == 0 && ListHasSixPlusHoldem(games)) return "Ante cannot be 0 in 6+Hold'em games";
  // Tested game by game: in a rotation of stud and no limit hold'em, a non-zero ante still needs
  // Ante All for the hold'em entry, although the stud entry requires the ante.
  if (ante > 0 && !ReadFlag(AnteAll.Value) && anyGame([](const std::string& g) {
        return ListHasFlopGame(g) && !ListHasSixPlus(g) && !ListHasStudOrRazz(g);
      }))
    return "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games";
  if (ante > kBillion) return "Ante cannot exceed 1 billion";
  if (!MultipleOf(ante, chip)) return "Ante must be a multiple of Smallest Chip value";

  // 18. Bring-in.
  const TAmount bringIn = ReadAmount(BringIn.Value);
  // Only for stud and razz: the ante is at most the bring-in and the bring-in less than the small
  // bet. With ante 1 and small bet 20, a bring-in of 5 passes and 20 is refused.
  if (studGame && (bringIn >= smallBet || bringIn < ante))
    return "Bring-in must be less than Small Bet and greater than or equal to Ante";
  if (bringIn > kBillion) return "Bring-in cannot exceed 1 billion";
  if (!MultipleOf(bringIn, chip)) return "Bring-in must be a multiple of Smallest Chip value";

  // 19. Cap limit.
  if (ListHasCapLimit(games)) {
    // Read only for cap limit tables; elsewhere the cap limit text is not checked at all.
    const TAmount cap = ReadAmount(CapLimit.Value);
    if (cap < bigBlind) return "Cap Limit cannot be less than the Big Blind";
    if (cap > kBillion) return "Cap Limit cannot exceed 1 billion";
    if (!MultipleOf(cap, chip)) return "Cap Limit must be a multiple of Smallest Chip value";
  }

  // 20. The graphic file.
  if (strict && !TableGraphic.Value.empty()) {
    // The error_code overload reports a filesystem failure as "not found" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(TableGraphic.Value), ec)) return "Table graphic file not found";
  }
  return {};
}

// Keyed by the PropertyList names, each value stored as a JSON string, numbers and flags included;
// Status is not in that list and is never stored.
std::string TRingSettings::SettingsJson() const {
  TNameValues entries;
  entries.reserve(PropertyList().size());
  for (const auto& entry : PropertyList()) entries.Add(std::string(entry.name), JsonQuote((*this)[entry].Value));
  return JsonObject(entries);
}

// Defaults come first, so members missing from the stored object keep their defaults; names not in
// PropertyList are ignored, so Status cannot be set this way.
void TRingSettings::LoadSettingsJson(std::string_view json) {
  ResetDefaults();
  for (const auto& [name, value] : ReadJsonObject(json)) {
    if (TRingProp* prop = Find(PropertyList(), name)) prop->Value = value;
  }
}

// The row is keyed by the table name; the store's result is returned as is.
bool TRingSettings::SaveToDB(TDefinitionStore& store) const { return store.SaveGame(GameID.Value, SettingsJson()); }

}  // namespace vl
