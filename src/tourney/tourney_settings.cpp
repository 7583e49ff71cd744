/*
 * Describes every tournament property once, in kProps: its stored, grid and API names, its member,
 * its admin key, type, label, default, pick list and help. That table builds the three name lists
 * that properties are looked up by, and the form rows that DefineRows creates. Values are held as
 * text in the TTrnySettings members. LoadFrom fills them from a typed definition, SaveTo converts
 * them back forgivingly, and Validate checks them in a fixed order and returns the first failing
 * message. SettingsJson and LoadSettingsJson carry only the stored names, so Status, which has no
 * stored name, is shown but never saved.
 */
#include "tourney/tourney_settings.h"

#include <array>
#include <filesystem>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/json.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "rules/game_types.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_schedules.h"

namespace vl {

namespace {

// Selects which pick text a property offers; PickListText turns it into "a|b|c" text, and pkNone
// gives none.
enum TPick { pkNone, pkYesNo, pkGames, pkPlayable, pkBonus, pkChop };

// One row of kProps; member points at the TTrnySettings member whose Value holds the property's
// text.
struct TPropInfo {
  // An empty stored name keeps a row out of PropertyList, so it is never written to or read from
  // the database or JSON.
  std::string_view dbName;  // "" for the status
  std::string_view gridName;
  std::string_view apiName;
  TTrnyPropMember member;
  std::string_view adminKey;
  TPropType type;
  std::string_view label;
  std::string_view defaultValue;
  TPick pick;
  std::string_view help;
};

using S = TTrnySettings;

// Every property in the order of the grid and the interface; the record
// order is the same without the status.
const TPropInfo kProps[] = {
    {"GameID", "Name", "Name", &S::GameID, "trnyGameID", ptStr, "Name", "", pkNone,
     "A unique name for this tournament, up to 40 characters, without leading or trailing spaces."},
    {"", "Status", "Status", &S::Status, "trnyGameStatus", ptStr, "Status", "", pkNone,
     "The tournament's current status."},
    {"Creator", "Creator", "Creator", &S::Creator, "trnyCreator", ptStr, "Creator", "", pkNone,
     "The administrator or interface that created this tournament."},
    {"Description", "Desc", "Description", &S::Description, "trnyDescription", ptMemo, "Description", "", pkNone,
     "Up to 500 characters shown in the tournament's information window. HTML is allowed."},
    {"AutoStart", "Auto", "Auto", &S::AutoStart, "trnyAutoStart", ptPick, "Auto online", "Yes", pkYesNo,
     "Set to Yes to put this tournament online automatically when the game server starts."},
    {"GameType", "Game", "Game", &S::GameType, "trnyGameType", ptPick, "Game", "No Limit Hold'em", pkGames,
     "The game played. Mixed plays the games of the Mixed property in rotation, one per level."},
    {"MixedList", "Mixed", "MixedList", &S::MixedList, "trnyMixedList", ptMix, "Mixed", "", pkPlayable,
     "The games of a Mixed tournament, at least two. Leave blank for any other game."},
    {"Shootout", "Shootout", "Shootout", &S::Shootout, "trnyShootout", ptPick, "Shootout", "No", pkYesNo,
     "Set to Yes to play every table down to one player before the winners meet. No late registration, rebuys "
     "or bonus ticket."},
    {"Password", "Password", "PW", &S::Password, "trnyPassword", ptStr, "Password", "", pkNone,
     "Players must enter this password to register. Leave blank for none."},
    {"Private", "Private", "Private", &S::PrivateGame, "trnyPrivate", ptPick, "Private", "No", pkYesNo,
     "With a password set, Yes also hides the tournament's tables from observers."},
    {"PermVisible", "VisPerm", "PermVisible", &S::PermVisible, "trnyPermVisible", ptStr, "Visible permission", "",
     pkNone,
     "Up to 15 letters or digits: only players holding the same permission token see this tournament. A "
     "leading \"-\" excludes the holders instead."},
    {"PermRegister", "RegPerm", "PermRegister", &S::PermRegister, "trnyPermRegister", ptStr, "Register permission",
     "", pkNone,
     "Up to 15 letters or digits: only players holding the same permission token may register. A leading \"-\" "
     "excludes the holders instead. Must be blank when a password is set."},
    {"PermUnregister", "UnRegPerm", "PermUnregister", &S::PermUnregister, "trnyPermUnregister", ptStr,
     "Unregister permission", "", pkNone,
     "Up to 15 letters or digits: only players holding the same permission token may unregister. A leading "
     "\"-\" excludes the holders instead. Must be blank when a password is set."},
    {"PermObserve", "ObsPerm", "PermObserve", &S::PermObserve, "trnyPermObserve", ptStr, "Observe permission", "",
     pkNone,
     "Up to 15 letters or digits: only players holding the same permission token may observe. A leading \"-\" "
     "excludes the holders instead. Requires a register permission."},
    {"PermPlayerChat", "PChatPerm", "PermPlayerChat", &S::PermPlayerChat, "trnyPermPlayerChat", ptStr,
     "Player chat permission", "", pkNone,
     "Up to 15 letters or digits: only seated players holding the same permission token may chat. A leading "
     "\"-\" excludes the holders instead."},
    {"PermObserverChat", "OChatPerm", "PermObserverChat", &S::PermObserverChat, "trnyPermObserverChat", ptStr,
     "Observer chat permission", "", pkNone,
     "Up to 15 letters or digits: only observers holding the same permission token may chat. A leading \"-\" "
     "excludes the holders instead."},
    {"SuspendChatAllIn", "SusChat", "SuspendChatAllIn", &S::SuspendChatAllIn, "trnySuspendChatAllIn", ptPick,
     "Suspend chat all-in", "No", pkYesNo, "Set to Yes to suspend player chat while a player is all-in."},
    {"Seats", "SeatsPT", "Seats", &S::Seats, "trnySeats", ptInt, "Seats per table", "9", pkNone,
     "Seats at each table, 2 to 10 (at most 8 for stud and razz, 9 for Omaha-5 and Courchevel, 7 for Omaha-6)."},
    {"MaxEntrants", "MaxEntrants", "MaxEntrants", &S::MaxEntrants, "trnyMaxEntrants", ptInt, "Maximum entrants",
     "9", pkNone,
     "The most players who can enter: a multiple of the seats per table, at most 100 tables (in a shootout at "
     "least two)."},
    {"StartFull", "StartFull", "StartFull", &S::StartFull, "trnyStartFull", ptPick, "Start when full", "No",
     pkYesNo, "Set to Yes to start as soon as the maximum entrants have registered (a sit-and-go)."},
    {"StartOnDemand", "StartOnDemand", "StartOnDemand", &S::StartOnDemand, "trnyStartOnDemand", ptPick,
     "Start on demand", "No", pkYesNo,
     "Set to Yes to start as soon as the minimum players have registered; the rest join by late registration."},
    {"StartMin", "StartNow", "StartMin", &S::StartNow, "trnyStartMin", ptInt, "Start now", "0", pkNone,
     "Registered players who must tick their Start Now box to start at once, up to the seats per table. 0 turns "
     "it off."},
    {"StartCode", "StartCode", "StartCode", &S::StartCode, "trnyStartCode", ptInt, "Start code", "0", pkNone,
     "A code from 1 to 999999 that a player can enter in the lobby to start the tournament. 0 turns it off."},
    {"StartTime", "StartTime", "StartTime", &S::StartTime, "trnyStartTime", ptDate, "Start time",
     "0000-00-00 00:00", pkNone,
     "Fixed start time as YYYY-MM-DD HH:MM; 0000-00-00 00:00 for none."},
    {"StartTimeHold", "StartHold", "StartTimeHold", &S::StartTimeHold, "trnyStartTimeHold", ptInt,
     "Start time hold", "0", pkNone,
     "Minutes past the start time, 0 to 30, to keep waiting for the minimum players."},
    {"RegMinutes", "RegPeriod", "RegMinutes", &S::RegMinutes, "trnyRegMinutes", ptInt, "Registration period", "0",
     pkNone,
     "Minutes before the start time during which registration is open, up to 999999; 0 always open, -1 not "
     "before the current run has completed. Must be 0 without a start time."},
    {"LateRegMinutes", "LateReg", "LateRegMinutes", &S::LateRegMinutes, "trnyLateRegMinutes", ptInt,
     "Late registration", "0", pkNone,
     "Minutes after the start during which players may still enter, 0 to 999999. Must be 0 in a shootout and "
     "above 0 when starting on demand."},
    {"LatePenalty", "LatePen", "LatePenalty", &S::LatePenalty, "trnyLatePenalty", ptInt, "Late penalty", "0",
     pkNone,
     "Chips taken from a late entrant's starting stack, at most half of it; a negative value is a penalty per "
     "started minute. Must be 0 without late registration."},
    {"MinPlayers", "MinPlay", "MinPlayers", &S::MinPlayers, "trnyMinPlayers", ptInt, "Minimum players", "2",
     pkNone, "Players needed to start, 2 to 1000."},
    {"RecurMinutes", "RecurMin", "RecurMinutes", &S::RecurMinutes, "trnyRecurMinutes", ptInt, "Recur minutes", "0",
     pkNone, "Minutes added to the start time after each scheduled start, 0 to 999999. 0 does not repeat."},
    {"ResetSeconds", "ResetSec", "ResetSeconds", &S::ResetSeconds, "trnyResetSeconds", ptInt, "Reset seconds",
     "30", pkNone, "Seconds after a run completes before the tournament reopens, 10 to 999999."},
    {"MaxRuns", "MaxRuns", "MaxRuns", &S::MaxRuns, "trnyMaxRuns", ptInt, "Maximum runs", "0", pkNone,
     "Runs after which the tournament goes offline, 0 to 999999. 0 for no limit."},
    {"NoShowMinutes", "NoShowMin", "NoShowMinutes", &S::NoShowMinutes, "trnyNoShowMinutes", ptInt,
     "No-shows minutes", "0", pkNone,
     "Minutes after the start after which players who never pressed Ready are removed with a refund, 0 to "
     "999999. 0 turns it off."},
    {"PrimaryCurrency", "PriCur", "PrimaryCurrency", &S::PrimaryCurrency, "trnyPrimaryCurrency", ptPick,
     "Primary currency", "Yes", pkYesNo,
     "Yes moves buy-ins, rebuys and prizes in the primary balance, No in the secondary balance."},
    {"BuyIn", "BuyIn", "BuyIn", &S::BuyIn, "trnyBuyIn", ptCur, "Buy-in", "1500", pkNone,
     "Paid into the prize pool by each entrant (the bounty included), 0 to 1 billion."},
    {"Bounty", "Bounty", "Bounty", &S::Bounty, "trnyBounty", ptCur, "Bounty", "0", pkNone,
     "Part of the buy-in set aside as each player's knockout bounty, up to the buy-in. Not in rebuy tournaments "
     "or with Can resign."},
    {"PKOBounty", "PKOBounty", "PKOBounty", &S::PKOBounty, "trnyPKOBounty", ptPick, "PKO Bounty", "No", pkYesNo,
     "Set to Yes for progressive bounties: half of a knocked-out player's bounty is paid at once, half is added "
     "to the knocker's own bounty."},
    {"EntryFee", "EntryFee", "EntryFee", &S::EntryFee, "trnyEntryFee", ptCur, "Entry Fee", "0", pkNone,
     "Paid to the house by each entrant, 0 to 1 billion."},
    {"Ticket", "Ticket", "Ticket", &S::Ticket, "trnyTicket", ptStr, "Ticket", "", pkNone,
     "Up to 15 letters or digits: a ticket that enters the tournament in place of the buy-in."},
    {"TicketRequired", "TickReq", "TicketRequired", &S::TicketRequired, "trnyTicketRequired", ptPick,
     "Ticket required", "No", pkYesNo, "Set to Yes to let only holders of the ticket enter."},
    {"TicketFunded", "TickFund", "TicketFunded", &S::TicketFunded, "trnyTicketFunded", ptPick, "Ticket funded",
     "No", pkYesNo, "Set to Yes to have the house pay the buy-in and bounty of ticket holders."},
    {"PrizeBonus", "PrBonus", "PrizeBonus", &S::PrizeBonus, "trnyPrizeBonus", ptCur, "Prize bonus", "0", pkNone,
     "House chips added to the prize pool, 0 to 1 billion (see Multiply bonus)."},
    {"MultiplyBonus", "MultBonus", "MultiplyBonus", &S::MultiplyBonus, "trnyMultiplyBonus", ptPick,
     "Multiply bonus", "No", pkBonus,
     "No adds the prize bonus once, Yes once per entrant, Min makes it a guaranteed minimum prize pool."},
    {"StartingChips", "StChips", "Chips", &S::StartingChips, "trnyStartingChips", ptInt, "Starting chips", "1500",
     pkNone, "Tournament chips each entrant starts with, 10 to 100000."},
    {"BonusTicket", "BTicket", "BonusTicket", &S::BonusTicket, "trnyBonusTicket", ptStr, "Bonus ticket", "",
     pkNone,
     "Up to 15 letters or digits: a player holding a ticket named this followed by a number starts with that "
     "many extra chips. Not in a shootout."},
    {"AddOnChips", "AddChips", "AddOnChips", &S::AddOnChips, "trnyAddOnChips", ptInt, "Add-on chips", "0", pkNone,
     "Chips offered at the end of the rebuy period for the price of a rebuy, 0 to 200000. 0 for no add-on."},
    {"TurnClock", "TurnClock", "TurnClock", &S::TurnClock, "trnyTurnClock", ptInt, "Turn clock", "30", pkNone,
     "Seconds a player has to act, 10 to 120."},
    {"TurnWarning", "TurnWarn", "TurnWarning", &S::TurnWarning, "trnyTurnWarning", ptInt, "Turn warning", "10",
     pkNone, "Seconds left on the turn clock when the warning is sent. At least 5 and less than the turn clock."},
    {"BankClock", "TimeBank", "TimeBank", &S::BankClock, "trnyBankClock", ptInt, "Time bank", "60", pkNone,
     "Extra seconds each player may draw on over the tournament, 0 to 600."},
    {"BankSync", "TBSync", "BankSync", &S::BankSync, "trnyBankSync", ptPick, "Time bank sync", "Yes", pkYesNo,
     "Yes shows the time bank button at the turn warning; No shows it at once."},
    {"BankReset", "TBReset", "BankReset", &S::BankReset, "trnyBankReset", ptInt, "Time bank reset", "0", pkNone,
     "Refill each player's time bank every so many hands, 0 to 999999. 0 turns it off."},
    {"DisconBank", "DisBank", "DisconBank", &S::DisconBank, "trnyDisBank", ptInt, "Disconnect bank", "60", pkNone,
     "Seconds of reserve granted when a player disconnects on their turn, 0 to 180."},
    {"LevelDuration", "LevelDur", "Level", &S::LevelDuration, "trnyLevelDuration", ptInt, "Level duration", "10",
     pkNone, "Minutes per blind level, 1 to 1000."},
    {"RebuyLevels", "RebuyLev", "RebuyLevels", &S::RebuyLevels, "trnyRebuyLevels", ptInt, "Rebuy levels", "0",
     pkNone,
     "Levels during which rebuys are allowed, 0 to 1000; 0 for a freezeout. Needs maximum rebuys or add-on "
     "chips; 0 in a shootout."},
    {"Threshold", "RebuyThr", "Threshold", &S::RebuyThreshold, "trnyThreshold", ptInt, "Rebuy threshold", "1500",
     pkNone, "The most chips a player may hold to rebuy, 0 to 999999."},
    {"MaxRebuys", "MaxRebuys", "MaxRebuys", &S::MaxRebuys, "trnyMaxRebuys", ptInt, "Maximum rebuys", "0", pkNone,
     "Rebuys per player, -1 for no limit, up to 999999. Must be 0 without rebuy levels."},
    {"RebuyCost", "RebuyCost", "RebuyCost", &S::RebuyCost, "trnyRebuyCost", ptCur, "Rebuy cost", "0", pkNone,
     "Paid into the prize pool for each rebuy or add-on, 0 to 1 billion."},
    {"RebuyFee", "RebuyFee", "RebuyFee", &S::RebuyFee, "trnyRebuyFee", ptCur, "Rebuy fee", "0", pkNone,
     "Paid to the house for each rebuy or add-on, 0 to 1 billion."},
    {"MaxReentries", "MaxReentry", "MaxReentries", &S::MaxReentries, "trnyMaxReentries", ptInt,
     "Maximum re-entries", "0", pkNone,
     "Re-entries per player during late registration, 0 to 100. Not with rebuys."},
    {"CanResign", "CanResign", "CanResign", &S::CanResign, "trnyCanResign", ptPick, "Can resign", "No", pkYesNo,
     "Set to Yes to let players resign from the tournament. Not in bounty tournaments."},
    {"BreakTime", "BreakTime", "BreakTime", &S::BreakTime, "trnyBreakTime", ptInt, "Break time", "0", pkNone,
     "Minutes per break, 0 to 60. 0 for no breaks."},
    {"BreakInterval", "BreakInt", "BreakInterval", &S::BreakInterval, "trnyBreakInterval", ptInt,
     "Break interval", "6", pkNone,
     "With break sync, the minute past the hour of each break (0 to 59); otherwise the levels between breaks (1 "
     "to 1000)."},
    {"BreakSync", "BreakSync", "BreakSync", &S::BreakSync, "trnyBreakSync", ptPick, "Break sync", "No", pkYesNo,
     "Set to Yes to take breaks at a fixed minute of each hour."},
    {"AutoChop", "AutoChop", "AutoChop", &S::AutoChop, "trnyAutoChop", ptPick, "Auto chop", "No", pkChop,
     "Stop the tournament when every remaining player is due the same payout: Equal divides the rest equally, "
     "50/50 half equally and half by stacks."},
    {"PlayerChopMax", "PlayerChop", "PlayerChopMax", &S::PlayerChopMax, "trnyPlayerChopMax", ptInt,
     "Player chop max", "0", pkNone,
     "The most remaining players, 2 to the seats per table, who may agree an ICM chop; 0 turns it off. Not with "
     "auto chop, payout tickets or PKO bounties."},
    {"BringInPercent", "BringIn%", "BringInPercent", &S::BringInPercent, "trnyBringInPercent", ptInt,
     "Bring-in percent", "30", pkNone, "Stud and razz bring-in as a percentage of the small bet, 1 to 99."},
    {"Blinds", "Blinds", "Blinds", &S::Blinds, "trnyBlinds", ptBlinds, "Blinds schedule", kDefaultBlinds, pkNone,
     "Comma-separated levels, each small blind/big blind/ante in whole chips. Antes must be above 0 in 6+ "
     "hold'em, stud and razz."},
    {"Payout", "Payout", "Payout", &S::Payout, "trnyPayout", ptPayout, "Payout structure", kDefaultPayout, pkNone,
     "Rows separated by |: an entrant range (low-high), then the percentage of the prize pool for 1st, 2nd, ... "
     "place; PxN pays N places of P each. At most 100 percent and no more places than the range's low count."},
    {"PayoutFractions", "PayoutFrc", "PayoutFractions", &S::PayoutFractions, "trnyPayoutFractions", ptPick,
     "Payout fractions", "Yes", pkYesNo,
     "Yes pays prizes in cents, No in whole chips (then every price must be whole)."},
    {"PayoutTickets", "PayoutTic", "PayoutTickets", &S::PayoutTickets, "trnyPayoutTickets", ptStr,
     "Payout tickets", "", pkNone,
     "Comma-separated tickets paid to 1st, 2nd, ... place, each up to 15 letters or digits."},
    {"UnregLogout", "UnregOut", "UnregLogout", &S::UnregLogout, "trnyUnregLogout", ptPick,
     "Unregister at logout", "No", pkYesNo, "Set to Yes to unregister a player who logs out before the start."},
    {"TableGraphic", "TableGr", "TableGraphic", &S::TableGraphic, "trnyTableGraphic", ptFile, "Table graphic", "",
     pkNone, "A local image file shown as the table. Leave blank for the default."},
    {"TableGraphicFinal", "FTableGr", "TableGraphicFinal", &S::TableGraphicFinal, "trnyTableGraphicFinal", ptFile,
     "Final table graphic", "", pkNone, "A local image file shown as the final table. Leave blank for the default."},
    {"TableColorOn", "OnColor", "TableColorOn", &S::TableColorOn, "trnyTableColorOn", ptColor,
     "On-table text color", "", pkNone, "Text colour of chip values on the table. Leave blank for the default."},
    {"TableColorOff", "OffColor", "TableColorOff", &S::TableColorOff, "trnyTableColorOff", ptColor,
     "Off-table text color", "", pkNone, "Text colour of the controls off the table. Leave blank for the default."},
    {"Note", "Note", "Note", &S::Note, "trnyNote", ptMemo, "Note", "", pkNone,
     "Up to 500 characters for administrators. Never shown to players."},
};

// Three look-up lists, each pairing a name with its member, all in kProps order.
struct TNameLists {
  std::vector<TTrnyPropName> property, grid, api;
};

const TNameLists& NameLists() {
  // The lists are built once, on first use, by a function-local static, so later calls share them.
  static const TNameLists lists = [] {
    TNameLists l;
    for (const TPropInfo& p : kProps) {
      // Only the status row has an empty stored name, so the property list holds one entry fewer
      // than the grid and API lists.
      if (!p.dbName.empty()) l.property.push_back({p.dbName, p.member});
      l.grid.push_back({p.gridName, p.member});
      l.api.push_back({p.apiName, p.member});
    }
    return l;
  }();
  return lists;
}

// The tournament's game types: every game of the game list but the cap limit
// ones and "Mixed Choice".
const std::vector<std::string_view>& GameTypeList() {
  // Built once from the game list, keeping that list's order.
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> out;
    for (std::string_view name : GameNames()) {
      // Cap limit games and "Mixed Choice" are dropped, so Validate refuses them as unknown game
      // types.
      if (!IsCapLimitGame(name) && name != "Mixed Choice") out.push_back(name);
    }
    return out;
  }();
  return list;
}

// Every game type except the last entry of the list. These are the games that a Mixed rotation may
// name and that NormalizeTrnyGameList keeps.
std::span<const std::string_view> PlayableTypes() {
  return std::span<const std::string_view>(GameTypeList()).first(GameTypeList().size() - 1);
}

// Given to DefineRows as the pick text of each row. The pkBonus and pkChop texts match what
// BonusModeOf and AutoChopOf read.
std::string PickListText(TPick pick) {
  switch (pick) {
    case pkYesNo:
      return "Yes|No";
    case pkGames:
      return JoinPickList(GameTypeList());
    case pkPlayable:
      return JoinPickList(PlayableTypes());
    case pkBonus:
      return "Yes|No|Min";
    case pkChop:
      return "No|Equal|50/50";
    case pkNone:
      break;
  }
  return {};
}

std::optional<std::int64_t> ReadWhole(std::string_view text) {
  // Unlike the schedule reader, this one trims inside ParseWhole and reads the whole text rather
  // than the first four characters.
  return ParseWhole(text, {.trim = true, .plus = true});
}

// A count for validation; the fallback (out of range) when unreadable.
int ReadInt(std::string_view text, int fallback = -1) {
  const auto v = ReadWhole(text);
  // A number outside 32 bits also gives the fallback: "3000000000" gives -1, which each range
  // check in Validate refuses.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
  return static_cast<int>(*v);
}

// Chip counts are read as 64-bit values; with the default fallback an unreadable count is -1,
// below every range that Validate allows.
std::int64_t ReadChips(std::string_view text, std::int64_t fallback = -1) { return ReadWhole(text).value_or(fallback); }

// An amount rounded to cents; for validation an unreadable one is -1.00.
TAmount ReadAmount(std::string_view text, TAmount fallback = -kChip) { return ParseAmount(text, fallback); }

// Splits on commas and trims each entry. A blank list gives no entries, but "a,,b" keeps an empty
// middle entry and "a," an empty last one.
std::vector<std::string> SplitCommas(std::string_view list) {
  std::vector<std::string> out;
  if (Trim(list).empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // The last entry runs to the end of the text.
    out.emplace_back(Trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// One billion whole units in the fixed-point amount scale; this is the ceiling for each money
// field.
constexpr TAmount kBillion = 1'000'000'000LL * kChip;
// The default start time, meaning no fixed start; Validate compares against it exactly, character
// for character.
constexpr std::string_view kNoStartTime = "0000-00-00 00:00";

// "YYYY-MM-DD HH:MM", each field in its range (zeros allowed).
bool IsStartTime(std::string_view t) {
  // The layout is checked first, so each field's substring lies inside the text.
  if (t.size() != 16 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':') return false;
  auto field = [&](std::size_t at, std::size_t n, int max) {
    // Each two- or four-digit field is read as a whole number and range-checked; a month of 13 or
    // a minute of 60 fails, while all-zero fields pass.
    const auto v = ParseWhole(t.substr(at, n), {.minus = false});
    return v && *v >= 0 && *v <= max;
  };
  return field(0, 4, 9999) && field(5, 2, 12) && field(8, 2, 31) && field(11, 2, 23) && field(14, 2, 59);
}

// True when the amount is not a whole number of units: 12.50 has a fraction and 12.00 does not.
bool HasFraction(TAmount amount) { return amount % kChip != 0; }

}  // namespace

// The public view of the game type list, the same list used for the Game pick and for Validate's
// game check.
std::span<const std::string_view> TrnyGameTypes() { return GameTypeList(); }

// Matches each comma entry without regard to letter case against the playable types and writes the
// list's own spelling, joined by ", ". Unknown entries are dropped and duplicates kept, so "no
// limit hold'em, ,Foo" yields "No Limit Hold'em" when that game is playable.
std::string NormalizeTrnyGameList(std::string_view list) {
  std::string out;
  for (const std::string& entry : SplitCommas(list)) {
    for (std::string_view name : PlayableTypes()) {
      if (AsciiEqualsNoCase(name, entry)) {
        if (!out.empty()) out += ", ";
        out += name;
        break;
      }
    }
  }
  return out;
}

// Creates one form row per kProps entry, the status included, each with its pick text.
TTrnySettings::TTrnySettings() { DefineRows<TTrnySettings>(std::span<const TPropInfo>(kProps), PickListText); }

// The spans point into the static lists, so they stay valid for as long as the program runs.
std::span<const TTrnyPropName> TTrnySettings::PropertyList() { return NameLists().property; }
std::span<const TTrnyPropName> TTrnySettings::GridList() { return NameLists().grid; }
std::span<const TTrnyPropName> TTrnySettings::APIList() { return NameLists().api; }

// Null when the name is not in the given list; LoadSettingsJson relies on this to skip names it
// does not know.
TTrnyProp* TTrnySettings::Find(std::span<const TTrnyPropName> list, std::string_view name) {
  return FindIn(*this, list, name);
}

// Resets only the stored properties, so Status keeps its value.
void TTrnySettings::ResetDefaults() {
  ResetIn(*this, PropertyList());
}

// Converts in the opposite direction to SaveTo: counts and chips become decimal text, flags become
// "Yes"/"No", and money goes through FormatAmount. Texts such as the mixed list, the bonus mode
// and the schedules are copied as they are.
void TTrnySettings::LoadFrom(const TTrnyDefinition& d, std::string_view status) {
  auto num = [](std::int64_t n) { return std::to_string(n); };
  GameID.Value = d.FGameID;
  Creator.Value = d.FCreator;
  Description.Value = d.FDescription;
  AutoStart.Value = YesNo(d.FAutoStart);
  GameType.Value = d.FGameType;
  MixedList.Value = d.FMixedList;
  Shootout.Value = YesNo(d.FShootout);
  Password.Value = d.FPassword;
  PrivateGame.Value = YesNo(d.FPrivateGame);
  PermVisible.Value = d.FPermVisible;
  PermRegister.Value = d.FPermRegister;
  PermUnregister.Value = d.FPermUnregister;
  PermObserve.Value = d.FPermObserve;
  PermPlayerChat.Value = d.FPermPlayerChat;
  PermObserverChat.Value = d.FPermObserverChat;
  SuspendChatAllIn.Value = YesNo(d.FSuspendChatAllIn);
  Seats.Value = num(d.FSeatsPerTable);
  MaxEntrants.Value = num(d.FMaxEntrants);
  StartFull.Value = YesNo(d.FStartFull);
  StartOnDemand.Value = YesNo(d.FStartOnDemand);
  StartNow.Value = num(d.FStartMin);
  StartCode.Value = num(d.FStartCode);
  StartTime.Value = d.FStartTime;
  StartTimeHold.Value = num(d.FStartTimeHold);
  RegMinutes.Value = num(d.FRegMinutes);
  LateRegMinutes.Value = num(d.FLateRegMinutes);
  LatePenalty.Value = num(d.FLatePenalty);
  MinPlayers.Value = num(d.FMinPlayers);
  RecurMinutes.Value = num(d.FRecurMinutes);
  ResetSeconds.Value = num(d.FResetSeconds);
  MaxRuns.Value = num(d.FMaxRuns);
  NoShowMinutes.Value = num(d.FNoShowMinutes);
  PrimaryCurrency.Value = YesNo(d.FPrimaryCurrency);
  BuyIn.Value = FormatAmount(d.FBuyIn);
  Bounty.Value = FormatAmount(d.FBounty);
  PKOBounty.Value = YesNo(d.FPKOBounty);
  EntryFee.Value = FormatAmount(d.FEntryFee);
  Ticket.Value = d.FTicket;
  TicketRequired.Value = YesNo(d.FTicketRequired);
  TicketFunded.Value = YesNo(d.FTicketFunded);
  PrizeBonus.Value = FormatAmount(d.FPrizeBonus);
  MultiplyBonus.Value = d.FMultiplyBonus;
  StartingChips.Value = num(d.FStartingChips);
  BonusTicket.Value = d.FBonusTicket;
  AddOnChips.Value = num(d.FAddOnChips);
  TurnClock.Value = num(d.FTurnClock);
  TurnWarning.Value = num(d.FTurnWarning);
  BankClock.Value = num(d.FBankClock);
  BankSync.Value = YesNo(d.FBankSync);
  BankReset.Value = num(d.FBankReset);
  DisconBank.Value = num(d.FDisconBank);
  LevelDuration.Value = num(d.FLevelDuration);
  RebuyLevels.Value = num(d.FRebuyLevels);
  RebuyThreshold.Value = num(d.FRebuyThreshold);
  MaxRebuys.Value = num(d.FMaxRebuys);
  RebuyCost.Value = FormatAmount(d.FRebuyCost);
  RebuyFee.Value = FormatAmount(d.FRebuyFee);
  MaxReentries.Value = num(d.FMaxReentries);
  CanResign.Value = YesNo(d.FCanResign);
  BreakTime.Value = num(d.FBreakTime);
  BreakInterval.Value = num(d.FBreakInterval);
  BreakSync.Value = YesNo(d.FBreakSync);
  AutoChop.Value = d.FAutoChop;
  PlayerChopMax.Value = num(d.FPlayerChopMax);
  BringInPercent.Value = num(d.FBringInPercent);
  Blinds.Value = d.FBlinds;
  Payout.Value = d.FPayout;
  PayoutFractions.Value = YesNo(d.FPayoutFractions);
  PayoutTickets.Value = d.FPayoutTickets;
  UnregLogout.Value = YesNo(d.FUnregLogout);
  TableGraphic.Value = d.FTableGraphic;
  TableGraphicFinal.Value = d.FTableGraphicFinal;
  TableColorOn.Value = d.FTableColorOn;
  TableColorOff.Value = d.FTableColorOff;
  Note.Value = d.FNote;
  // A definition carries no status, so the caller supplies the text shown in the Status row.
  Status.Value = status;
}

TTrnyDefinition TTrnySettings::SaveTo() const {
  // Unreadable numbers take the property's default, so that a hand-edited
  // stored row never runs with a seat count or a level length of -1.
  auto flag = [](const TTrnyProp& p, bool fallback) { return ParseYesNo(p.Value, fallback); };
  // A count falls back to the property's own default and then to 0: an unreadable Seats value
  // becomes 9, its default.
  auto count = [](const TTrnyProp& p) { return ReadInt(p.Value, ReadInt(p.Default, 0)); };
  // Chip counts fall back the same way as counts, but keep 64 bits.
  auto chips = [](const TTrnyProp& p) { return ReadChips(p.Value, ReadChips(p.Default, 0)); };
  // Money falls back to 0 rather than to the default, so an unreadable buy-in becomes 0, not 1500.
  auto money = [](const TTrnyProp& p) { return ParseAmount(p.Value, 0); };
  TTrnyDefinition d;
  // Taken as it stands; when a stored row is loaded, its key has already replaced this text.
  d.FGameID = GameID.Value;
  d.FCreator = Creator.Value;
  d.FDescription = Description.Value;
  d.FAutoStart = flag(AutoStart, true);
  d.FGameType = GameType.Value;
  // Normalised, so the runner only ever sees canonical playable game names, and unknown entries
  // are already gone.
  d.FMixedList = NormalizeTrnyGameList(MixedList.Value);
  d.FShootout = flag(Shootout, false);
  d.FPassword = Password.Value;
  d.FPrivateGame = flag(PrivateGame, false);
  d.FPermVisible = PermVisible.Value;
  d.FPermRegister = PermRegister.Value;
  d.FPermUnregister = PermUnregister.Value;
  d.FPermObserve = PermObserve.Value;
  d.FPermPlayerChat = PermPlayerChat.Value;
  d.FPermObserverChat = PermObserverChat.Value;
  d.FSuspendChatAllIn = flag(SuspendChatAllIn, false);
  d.FSeatsPerTable = count(Seats);
  d.FMaxEntrants = count(MaxEntrants);
  d.FStartFull = flag(StartFull, true);
  d.FStartOnDemand = flag(StartOnDemand, true);
  d.FStartMin = count(StartNow);
  d.FStartCode = count(StartCode);
  d.FStartTime = StartTime.Value;
  d.FStartTimeHold = count(StartTimeHold);
  d.FRegMinutes = count(RegMinutes);
  d.FLateRegMinutes = count(LateRegMinutes);
  d.FLatePenalty = chips(LatePenalty);
  d.FMinPlayers = count(MinPlayers);
  d.FRecurMinutes = count(RecurMinutes);
  d.FResetSeconds = count(ResetSeconds);
  d.FMaxRuns = count(MaxRuns);
  d.FNoShowMinutes = count(NoShowMinutes);
  d.FPrimaryCurrency = flag(PrimaryCurrency, true);
  d.FBuyIn = money(BuyIn);
  d.FBounty = money(Bounty);
  d.FPKOBounty = flag(PKOBounty, false);
  d.FEntryFee = money(EntryFee);
  d.FTicket = Ticket.Value;
  d.FTicketRequired = flag(TicketRequired, false);
  d.FTicketFunded = flag(TicketFunded, false);
  d.FPrizeBonus = money(PrizeBonus);
  // Kept as text; BonusModeOf reads it when the prize pool is built.
  d.FMultiplyBonus = MultiplyBonus.Value;
  d.FStartingChips = chips(StartingChips);
  d.FBonusTicket = BonusTicket.Value;
  d.FAddOnChips = chips(AddOnChips);
  d.FTurnClock = count(TurnClock);
  d.FTurnWarning = count(TurnWarning);
  d.FBankClock = count(BankClock);
  d.FBankSync = flag(BankSync, true);
  d.FBankReset = count(BankReset);
  d.FDisconBank = count(DisconBank);
  d.FLevelDuration = count(LevelDuration);
  d.FRebuyLevels = count(RebuyLevels);
  d.FRebuyThreshold = chips(RebuyThreshold);
  d.FMaxRebuys = count(MaxRebuys);
  d.FRebuyCost = money(RebuyCost);
  d.FRebuyFee = money(RebuyFee);
  d.FMaxReentries = count(MaxReentries);
  d.FCanResign = flag(CanResign, false);
  d.FBreakTime = count(BreakTime);
  d.FBreakInterval = count(BreakInterval);
  d.FBreakSync = flag(BreakSync, false);
  // Kept as text; AutoChopOf reads it.
  d.FAutoChop = AutoChop.Value;
  d.FPlayerChopMax = count(PlayerChopMax);
  d.FBringInPercent = count(BringInPercent);
  // The schedule texts are stored unchecked; the runner reads them with the forgiving parsers.
  d.FBlinds = Blinds.Value;
  d.FPayout = Payout.Value;
  d.FPayoutFractions = flag(PayoutFractions, true);
  d.FPayoutTickets = PayoutTickets.Value;
  d.FUnregLogout = flag(UnregLogout, false);
  d.FTableGraphic = TableGraphic.Value;
  d.FTableGraphicFinal = TableGraphicFinal.Value;
  d.FTableColorOn = TableColorOn.Value;
  d.FTableColorOff = TableColorOff.Value;
  d.FNote = Note.Value;
  return d;
}

// Runs the numbered checks in order and returns the first failing message, or "" when every check
// passes. The order matters: seats are range-checked before the multiple test so the modulo never
// divides by 0, and later checks reuse values already read. Only strict mode looks for the graphic
// files on disk.
std::string TTrnySettings::Validate(bool strict) const {
  auto flag = [](const TTrnyProp& p, bool fallback) { return ParseYesNo(p.Value, fallback); };
  const std::string& gameType = GameType.Value;
  const bool mixed = gameType == "Mixed";
  // Normalised first, so unknown games do not count towards the two that a Mixed rotation needs.
  const std::string rotation = NormalizeTrnyGameList(MixedList.Value);
  // The games whose families set the seat limits and the bring-in rule.
  const std::string games = mixed ? rotation : gameType;
  const bool shootout = flag(Shootout, false);

  // 1. Antes where the game needs them (the game type itself, not a rotation).
  if ((IsSixPlusGame(gameType) || IsStudGame(gameType)) && !BlindsHaveAntes(Blinds.Value))
    return "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games";

  // 2. Name.
  const std::string& name = GameID.Value;
  // Compares the trimmed length with the full length, so " A" fails here. This check runs before
  // the empty check, so a name of only spaces gets the spaces message.
  if (Trim(name).size() != name.size()) return "Tournament name cannot have leading or trailing spaces";
  if (name.empty()) return "No tournament name specified";
  // A name of "*" is refused.
  if (name == "*") return "Invalid tournament name specified";
  // Counts UTF-8 characters, not bytes, so 40 two-byte characters still pass.
  if (Utf8Length(name) > 40) return "Tournament name cannot exceed 40 characters in length";

  // 3. Password and permissions.
  const bool noPassword = Trim(Password.Value).empty();
  // The password is trimmed, so one made only of spaces counts as blank; the permissions below are
  // not trimmed, so a single space counts as set.
  if (noPassword && flag(PrivateGame, false)) return "Private setting must be \"No\" if password is blank";
  if (!noPassword && (!PermRegister.Value.empty() || !PermUnregister.Value.empty()))
    return "Register/unregister permissions must be blank if password is set";
  if (!PermObserve.Value.empty() && PermRegister.Value.empty())
    return "Observe permission must be blank if register permission is blank";

  // 4. Tokens.
  if (!IsPermissionToken(PermVisible.Value, true)) return "Invalid visible permission";
  if (!IsPermissionToken(PermRegister.Value, true)) return "Invalid register permission";
  if (!IsPermissionToken(PermUnregister.Value, true)) return "Invalid unregister permission";
  if (!IsPermissionToken(PermObserve.Value, true)) return "Invalid observe permission";
  if (!IsPermissionToken(PermPlayerChat.Value, true) || !IsPermissionToken(PermObserverChat.Value, true))
    return "Invalid chat permission";
  if (!IsPermissionToken(Ticket.Value, false))
    return "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (!IsPermissionToken(BonusTicket.Value, false))
    return "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)";

  // 5. Tickets.
  const bool ticketRequired = flag(TicketRequired, false);
  const bool ticketFunded = flag(TicketFunded, false);
  const bool noTicket = Trim(Ticket.Value).empty();
  // Tested untrimmed, so a bonus ticket of only spaces is still refused in a shootout.
  if (shootout && !BonusTicket.Value.empty()) return "Bonus ticket not allowed in shootout tournament";
  if (noTicket && ticketRequired) return "Ticket Required must be No when Ticket is blank";
  if (noTicket && ticketFunded) return "Ticket Funded must be No when Ticket is blank";

  // 6. Texts.
  if (Utf8Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf8Length(Note.Value) > 500) return "Note cannot exceed 500 characters";

  // 7. Game.
  if (mixed && GameListCount(rotation) < 2)
    return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  // The mixed list is trimmed here, so spaces alone pass for a game other than Mixed.
  if (!mixed && !Trim(MixedList.Value).empty()) return "Mixed property must be blank when Game type is not set to Mixed";
  bool known = false;
  // An exact, case-sensitive match against the game type list; a cap limit game or "Mixed Choice"
  // is not known.
  for (std::string_view type : GameTypeList()) known = known || type == gameType;
  if (!known) return "Invalid Game Type specified";

  // 8. Seats and entrants.
  const int seats = ReadInt(Seats.Value);
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  const int maxEntrants = ReadInt(MaxEntrants.Value);
  // 0 passes as a multiple of any seat count; with 9 seats, 18 passes and 20 fails.
  if (maxEntrants < 0 || maxEntrants % seats != 0) return "Max entrants must be a multiple of the seats per table setting";
  // A shootout needs at least two full tables: 18 entrants for 9 seats.
  if (shootout && maxEntrants < 2 * seats)
    return "Max entrants cannot be less than twice the seats per table setting for shootout format";
  // At most 100 tables: 900 entrants for 9 seats.
  if (maxEntrants > 100 * seats) return "Max entrants cannot exceed 100 times seats per table setting";

  // 9. Seat limits by family.
  const bool stud = ListHasStudOrRazz(games);
  if (seats > 8 && stud) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (seats > 9 && ListHasOmaha5(games)) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (seats > 7 && ListHasOmaha6(games)) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (seats > 9 && ListHasCourchevel(games)) return "Seat count cannot exceed 9 for Courchevel games";

  // 10. Start.
  const int startNow = ReadInt(StartNow.Value);
  // A negative count gets the same message as one that exceeds the seats.
  if (startNow < 0 || startNow > seats) return "The Start Now count cannot exceed the Seat count";
  const int startCode = ReadInt(StartCode.Value);
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
  if (!IsStartTime(StartTime.Value)) return "Start time must in the form: YYYY-MM-DD HH:MM";
  const int hold = ReadInt(StartTimeHold.Value);
  if (hold < 0 || hold > 30) return "Start time hold must be a number from 0 to 30";

  // 11. Registration period.
  const bool noStartTime = StartTime.Value == kNoStartTime;
  // The fallback is -2 so that unreadable text is refused and not mistaken for the allowed -1.
  const int regMinutes = ReadInt(RegMinutes.Value, -2);
  if (regMinutes < -1 || regMinutes > 999999) return "Registration period must be from -1 to 999999 minutes";
  // Any non-zero period, -1 included, needs a start time; the text is compared exactly, so
  // "0000-00-00 00:00" with extra spaces counts as a start time.
  if (regMinutes != 0 && noStartTime) return "Registration period must be 0 when Start time is 0000-00-00 00:00";

  // 12. Late registration and the start rules (here a start flag is on unless
  // its text is exactly "No").
  const int lateReg = ReadInt(LateRegMinutes.Value);
  const bool startFull = StartFull.Value != "No";
  const bool onDemand = StartOnDemand.Value != "No";
  const int minPlayers = ReadInt(MinPlayers.Value);
  if (lateReg < 0 || lateReg > 999999) return "Late registration must be from 0 to 999999 minutes";
  if (lateReg > 0 && shootout) return "Late registration must be 0 for shootout tournaments";
  if (lateReg == 0 && onDemand) return "Late registration must be enabled for on-demand tournaments";
  // This compares minimum players with maximum entrants before step 13 range-checks the minimum: 9
  // players with 9 entrants, on demand, fail here.
  if (onDemand && minPlayers >= maxEntrants)
    return "Maximum entrants must be greater than Minimum players when Start on demand is enabled";
  if (startFull && onDemand) return "Start when full and Start on demand settings cannot be enabled at the same time";
  if ((startFull || onDemand) && !noStartTime)
    return "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are enabled";

  // 13. Runs.
  if (minPlayers < 2 || minPlayers > 1000) return "Min Players must be a number from 2 to 1000";
  const int recur = ReadInt(RecurMinutes.Value);
  if (recur < 0 || recur > 999999) return "Recur minutes must be a number from 0 to 999999";
  const int reset = ReadInt(ResetSeconds.Value);
  // Reset seconds must be at least 10, so 0 is refused.
  if (reset < 10 || reset > 999999) return "Reset seconds must be a number from 10 to 999999";
  const int maxRuns = ReadInt(MaxRuns.Value);
  if (maxRuns < 0 || maxRuns > 999999) return "Maximum runs must be a number from 0 to 999999";
  const int noShow = ReadInt(NoShowMinutes.Value);
  if (noShow < 0 || noShow > 999999) return "No-show minutes must be a number from 0 to 999999";

  // 14. Rebuys.
  const int rebuyLevels = ReadInt(RebuyLevels.Value);
  // The fallback is -2, so -1 (no limit) stays distinguishable from unreadable text, which step 14
  // refuses.
  const int maxRebuys = ReadInt(MaxRebuys.Value, -2);
  const std::int64_t addOnChips = ReadChips(AddOnChips.Value);
  if (rebuyLevels < 0 || rebuyLevels > 1000) return "Rebuy levels must be a number from 0 to 1000";
  // Rebuy levels need something to sell: a rebuy count, -1 included, or add-on chips.
  if (rebuyLevels > 0 && maxRebuys == 0 && addOnChips == 0)
    return "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0";
  if (rebuyLevels > 0 && shootout) return "Rebuy levels must be 0 for shootout tournaments";
  const std::int64_t threshold = ReadChips(RebuyThreshold.Value);
  if (threshold < 0 || threshold > 999999) return "Rebuy threshold must be a number from 0 to 999999";
  if (maxRebuys < -1 || maxRebuys > 999999) return "Max rebuys must be a number from -1 to 999999";
  // A rebuy count, -1 included, needs rebuy levels.
  if (maxRebuys != 0 && rebuyLevels == 0) return "Max rebuys must be 0 if Rebuy levels is 0";

  // 15. Re-entries.
  const int reentries = ReadInt(MaxReentries.Value);
  if (reentries < 0 || reentries > 100) return "Max re-entries must be a number from 0 to 100";
  // Re-entries exclude any rebuys, an unlimited -1 included, and also need late registration.
  if (reentries > 0 && maxRebuys != 0) return "Max re-entries must be 0 when rebuys are enabled";
  if (reentries > 0 && lateReg == 0) return "Max re-entries must be 0 when Late Registration is 0";

  // 16. Money.
  const TAmount buyIn = ReadAmount(BuyIn.Value);
  const TAmount entryFee = ReadAmount(EntryFee.Value);
  const TAmount bounty = ReadAmount(Bounty.Value);
  const TAmount prizeBonus = ReadAmount(PrizeBonus.Value);
  const TAmount rebuyCost = ReadAmount(RebuyCost.Value);
  const TAmount rebuyFee = ReadAmount(RebuyFee.Value);
  if (buyIn < 0) return "Buy-in value cannot be less than 0";
  if (buyIn > kBillion) return "Buy-in value cannot exceed 1 billion";
  if (entryFee < 0) return "Entry fee cannot be less than 0";
  if (entryFee > kBillion) return "Entry fee value cannot exceed 1 billion";
  if (bounty < 0) return "Bounty cannot be less than 0";
  // Compared after both values are parsed, so a bounty of 1500 on a buy-in of 1500 passes.
  if (bounty > buyIn) return "Bounty cannot exceed the Buy-in value";
  if (bounty > 0 && maxRebuys != 0) return "Bounty must be 0 in a rebuy tournament";
  // Applies only when a ticket is named: such a ticket must be either required or funded in a
  // bounty tournament.
  if (bounty > 0 && !noTicket && !ticketRequired && !ticketFunded)
    return "Bounty must be 0 when tickets are not required and not funded";
  // Can resign counts as on unless its text is exactly "No".
  if (bounty > 0 && CanResign.Value != "No") return "Can Resign must be disabled for bounty tournaments";
  if (prizeBonus < 0) return "Prize bonus cannot be less than 0";
  if (prizeBonus > kBillion) return "Prize bonus cannot exceed 1 billion";
  if (rebuyCost < 0) return "Rebuy cost value cannot be less than 0";
  if (rebuyCost > kBillion) return "Rebuy cost value cannot exceed 1 billion";
  if (rebuyFee < 0) return "Rebuy fee cannot be less than 0";
  if (rebuyFee > kBillion) return "Rebuy fee value cannot exceed 1 billion";

  // 17. Whole-chip payouts need whole prices. The bounty counts too: its
  // knockout payments and progressive halves are paid in the payout unit.
  const bool fractions = flag(PayoutFractions, true);
  // The flag defaults to on, so an unreadable Payout fractions value allows fractions. Example: a
  // buy-in of 12.50 with fractions set to "No" is refused.
  if (!fractions && (HasFraction(buyIn) || HasFraction(entryFee) || HasFraction(rebuyCost) || HasFraction(rebuyFee) ||
                     HasFraction(prizeBonus)))
    return "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus "
           "have fractional values";
  if (!fractions && HasFraction(bounty)) return "Payout fractions must be set to \"Yes\" when Bounty has a fractional value";

  // 18. Bring-in.
  if (stud) {
    const int bringIn = ReadInt(BringInPercent.Value);
    if (bringIn < 1) return "Bring-in percent must be greater than 0";
    if (bringIn > 99) return "Bring-in percent must be less than 100";
  }

  // 19. Chips.
  const std::int64_t startingChips = ReadChips(StartingChips.Value);
  if (startingChips < 10 || startingChips > 100000) return "Starting Chips must be from 10 to 100000";

  // 20. Late penalty.
  const std::int64_t penalty = ReadChips(LatePenalty.Value, -999999);
  if (penalty < -100000) return "Late Penalty value is invalid";
  if (penalty != 0 && lateReg == 0) return "Late Penalty must be 0 when Late Registration is 0";
  // With 1500 starting chips a fixed penalty may reach 750.
  if (penalty > 0 && penalty > startingChips / 2) return "Late penalty cannot exceed half of Starting Chips";
  // A per-minute penalty is multiplied by the late period: -10 with 60 minutes gives 600, which
  // passes with 1500 chips, while -20 gives 1200 and fails.
  if (penalty < 0 && -penalty * lateReg > startingChips / 2)
    return "Late penalty times Late registration cannot exceed half of Start Chips";

  // 21. Add-on.
  if (addOnChips < 0 || addOnChips > 200000) return "Add-on Chips must be from 0 to 200000";
  if (addOnChips > 0 && rebuyLevels == 0) return "Add-on Chips must be 0 if Rebuy Levels is 0";

  // 22. Clocks and levels.
  const int turnClock = ReadInt(TurnClock.Value);
  const int turnWarning = ReadInt(TurnWarning.Value);
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  // Checked against the clock first and then against 5, so a clock of 10 allows warnings from 5 to
  // 9.
  if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
  const int bankClock = ReadInt(BankClock.Value);
  if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
  const int disconBank = ReadInt(DisconBank.Value);
  if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  const int bankReset = ReadInt(BankReset.Value);
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  const int levelDuration = ReadInt(LevelDuration.Value);
  if (levelDuration < 1 || levelDuration > 1000) return "Level Duration must be from 1 to 1000 minutes";

  // 23. Player chop.
  const int chopMax = ReadInt(PlayerChopMax.Value);
  // 1 is refused because a chop needs at least two players; 0 turns the chop off.
  if (chopMax < 0 || chopMax == 1) return "Invalid Player Chop Max value";
  if (chopMax > seats) return "Player Chop Max cannot exceed Seats per Table";
  // Auto chop counts as on unless its text is exactly "No".
  if (chopMax != 0 && AutoChop.Value != "No") return "Player Chop Max must be 0 when Auto Chop is enabled";
  if (chopMax != 0 && !Trim(PayoutTickets.Value).empty())
    return "Cannot have payout tickets when Player Chop Max is enabled";
  // The PKO flag falls back to off when its text cannot be read.
  if (chopMax != 0 && flag(PKOBounty, false)) return "Player Chop Max must be 0 when PKO Bounty is enabled";

  // 24. Graphic files.
  if (strict) {
    std::error_code ec;
    const std::string_view graphic = Trim(TableGraphic.Value);
    if (!graphic.empty() && !std::filesystem::exists(std::filesystem::path(graphic), ec))
      return "Table graphic file not found";
    const std::string_view finalGraphic = Trim(TableGraphicFinal.Value);
    if (!finalGraphic.empty() && !std::filesystem::exists(std::filesystem::path(finalGraphic), ec))
      return "Final table graphic file not found";
  }

  // 25. Breaks.
  const int breakTime = ReadInt(BreakTime.Value);
  if (breakTime < 0 || breakTime > 60) return "Break Time must be from 0 to 60 minutes";
  const int breakInterval = ReadInt(BreakInterval.Value);
  // The same number is a minute past the hour with break sync and a level count without it, so the
  // allowed ranges differ.
  if (flag(BreakSync, false)) {
    if (breakInterval < 0 || breakInterval > 59) return "Break Interval must be from 0 to 59 when Break Sync is true";
  } else if (breakInterval < 1 || breakInterval > 1000) {
    return "Break Interval must be from 1 to 1000 when Break Sync is false";
  }

  // 26. Payout tickets.
  for (const std::string& ticket : SplitCommas(PayoutTickets.Value)) {
    if (!IsPermissionToken(ticket, false))
      return "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)";
  }

  // 27. The schedules themselves: a level or row the tournament would read
  // as zeros is refused here rather than played.
  if (std::string fault = CheckBlindsSchedule(Blinds.Value); !fault.empty()) return fault;
  if (std::string fault = CheckPayoutStructure(Payout.Value); !fault.empty()) return fault;
  return {};
}

// Writes only the stored properties, in kProps order, as JSON string values keyed by their stored
// names.
std::string TTrnySettings::SettingsJson() const {
  TNameValues entries;
  entries.reserve(PropertyList().size());
  // Each value is read through the settings' index by list entry and quoted.
  for (const auto& entry : PropertyList()) entries.Add(std::string(entry.name), JsonQuote((*this)[entry].Value));
  return JsonObject(entries);
}

void TTrnySettings::LoadSettingsJson(std::string_view json) {
  // Defaults are set first, so a name missing from the JSON keeps its default. Names that are
  // unknown, or that belong to the status row, are skipped, and values are taken without
  // validation.
  ResetDefaults();
  for (const auto& [name, value] : ReadJsonObject(json)) {
    if (TTrnyProp* prop = Find(PropertyList(), name)) prop->Value = value;
  }
}

// The row is keyed by the tournament name and returns the store's result; the settings are not
// validated here.
bool TTrnySettings::SaveToDB(TDefinitionStore& store) const { return store.SaveGame(GameID.Value, SettingsJson()); }

}  // namespace vl
