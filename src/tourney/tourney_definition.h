#pragma once
// A tournament's definition as typed values (one field per stored property
// of the tournament form, converted by TTrnySettings::SaveTo), the states of
// a tournament, and the console's status text of a state.
//
// Invariants: money fields are TAmount rounded to cents; tournament chip
// counts (starting chips, add-on chips, rebuy threshold, late penalty) are
// 64-bit; counts are int. MultiplyBonus and AutoChop keep their text, as
// stored; BonusModeOf and AutoChopOf read them. Plain values; no locks.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/helpers/amount.h"
#include "tourney/tourney_schedules.h"

namespace vl {

struct TTrnyDefinition {
  std::string FGameID;
  std::string FCreator;
  std::string FDescription;
  bool FAutoStart = true;
  std::string FGameType = "No Limit Hold'em";
  std::string FMixedList;
  bool FShootout = false;
  std::string FPassword;
  bool FPrivateGame = false;
  std::string FPermVisible;
  std::string FPermRegister;
  std::string FPermUnregister;
  std::string FPermObserve;
  std::string FPermPlayerChat;
  std::string FPermObserverChat;
  bool FSuspendChatAllIn = false;
  int FSeatsPerTable = 9;
  int FMaxEntrants = 9;
  bool FStartFull = false;
  bool FStartOnDemand = false;
  int FStartMin = 0;
  int FStartCode = 0;
  std::string FStartTime = "0000-00-00 00:00";
  int FStartTimeHold = 0;
  int FRegMinutes = 0;
  int FLateRegMinutes = 0;
  std::int64_t FLatePenalty = 0;
  int FMinPlayers = 2;
  int FRecurMinutes = 0;
  int FResetSeconds = 30;
  int FMaxRuns = 0;
  int FNoShowMinutes = 0;
  bool FPrimaryCurrency = true;
  TAmount FBuyIn = 1500 * kChip;
  TAmount FBounty = 0;
  bool FPKOBounty = false;
  TAmount FEntryFee = 0;
  std::string FTicket;
  bool FTicketRequired = false;
  bool FTicketFunded = false;
  TAmount FPrizeBonus = 0;
  std::string FMultiplyBonus = "No";
  std::int64_t FStartingChips = 1500;
  std::string FBonusTicket;
  std::int64_t FAddOnChips = 0;
  int FTurnClock = 30;
  int FTurnWarning = 10;
  int FBankClock = 60;
  bool FBankSync = true;
  int FBankReset = 0;
  int FDisconBank = 60;
  int FLevelDuration = 10;
  int FRebuyLevels = 0;
  std::int64_t FRebuyThreshold = 1500;
  int FMaxRebuys = 0;
  TAmount FRebuyCost = 0;
  TAmount FRebuyFee = 0;
  int FMaxReentries = 0;
  bool FCanResign = false;
  int FBreakTime = 0;
  int FBreakInterval = 6;
  bool FBreakSync = false;
  std::string FAutoChop = "No";
  int FPlayerChopMax = 0;
  int FBringInPercent = 30;
  std::string FBlinds{kDefaultBlinds};
  std::string FPayout{kDefaultPayout};
  bool FPayoutFractions = true;
  std::string FPayoutTickets;
  bool FUnregLogout = false;
  std::string FTableGraphic;
  std::string FTableGraphicFinal;
  std::string FTableColorOn;
  std::string FTableColorOff;
  std::string FNote;

  bool operator==(const TTrnyDefinition&) const = default;
};

// How the prize bonus joins the pool: "No" once, "Yes" once per paid
// entrant, anything else ("Min") as a guaranteed minimum pool.
enum TBonusMode { bmOnce, bmPerEntrant, bmMinimum };
TBonusMode BonusModeOf(std::string_view multiplyBonus);

// The automatic chop: "No" none, "50/50" half equally and half by stacks,
// anything else an equal split.
enum TAutoChop { acNone, acEqual, acFiftyFifty };
TAutoChop AutoChopOf(std::string_view autoChop);

// The payout unit: one cent with payout fractions, else one whole chip.
inline TAmount MinPrizeOf(bool payoutFractions) { return payoutFractions ? kChip / 100 : kChip; }

enum TTrnyStatus { tsClosed, tsClosing, tsRegistering, tsStarting, tsPaused, tsSync, tsBreak, tsPlaying, tsResetting };

// What the status text counts.
struct TTrnyStatusFigures {
  bool preRegistration = false;  // registration not yet open
  int waiting = 0;               // registered players waiting
  int maxEntrants = 0;
  int entrants = 0;
  int remaining = 0;      // players still in
  bool lastRun = false;   // the current run is the last
};

// The console's "Status" column: "Offline", "Closing...", "Registered: n of
// max" ("x" for n before registration opens), "Starting: entrants",
// "Paused: remaining of entrants", "Playing: ..." ("*" in front on the last
// run), "Resetting"; empty on a break or while synchronising.
std::string TrnyStatusText(TTrnyStatus status, const TTrnyStatusFigures& figures);

}  // namespace vl
