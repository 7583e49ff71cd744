#pragma once
// The form of a tournament definition (a TPropForm): 75 stored properties
// plus the read-only Status, each with its editor kind, label, default,
// pick list and help; the three name lists (database record, console grid,
// HTTP interface); copying from and onto a typed definition; validation;
// and the Settings text of Tournaments.db.
//
// Invariants: values are text; conversion happens only in SaveTo, LoadFrom
// and Validate. Status is in the grid and interface lists, never stored.
// A TTrnySettings belongs to one caller and is not shared.

#include <span>
#include <string>
#include <string_view>

#include "core/objects/prop_form.h"
#include "tourney/tourney_definition.h"

namespace vl {

class TDefinitionStore;

// One property of a tournament definition.
using TTrnyProp = TProp;

class TTrnySettings;
using TTrnyPropMember = TTrnyProp TTrnySettings::*;
using TTrnyPropName = TPropName<TTrnySettings>;

class TTrnySettings : public TPropForm {
 public:
  // Every property with its default value.
  TTrnySettings();
  TTrnySettings(const TTrnySettings& other) : TTrnySettings() { CopyProperties(other); }
  TTrnySettings& operator=(const TTrnySettings& other) {
    CopyProperties(other);
    return *this;
  }

  TTrnyProp GameID, Status, Creator, Description, AutoStart, GameType, MixedList, Shootout, Password, PrivateGame,
      PermVisible, PermRegister, PermUnregister, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn,
      Seats, MaxEntrants, StartFull, StartOnDemand, StartNow, StartCode, StartTime, StartTimeHold, RegMinutes,
      LateRegMinutes, LatePenalty, MinPlayers, RecurMinutes, ResetSeconds, MaxRuns, NoShowMinutes, PrimaryCurrency,
      BuyIn, Bounty, PKOBounty, EntryFee, Ticket, TicketRequired, TicketFunded, PrizeBonus, MultiplyBonus,
      StartingChips, BonusTicket, AddOnChips, TurnClock, TurnWarning, BankClock, BankSync, BankReset, DisconBank,
      LevelDuration, RebuyLevels, RebuyThreshold, MaxRebuys, RebuyCost, RebuyFee, MaxReentries, CanResign,
      BreakTime, BreakInterval, BreakSync, AutoChop, PlayerChopMax, BringInPercent, Blinds, Payout,
      PayoutFractions, PayoutTickets, UnregLogout, TableGraphic, TableGraphicFinal, TableColorOn, TableColorOff,
      Note;

  // The database names in record order (75, no status).
  static std::span<const TTrnyPropName> PropertyList();
  // The console grid's columns: Name, Status, then the rest (76).
  static std::span<const TTrnyPropName> GridList();
  // The HTTP interface's names: Name, Status, then the rest (76).
  static std::span<const TTrnyPropName> APIList();
  // The property of a list by name (exact spelling); nullptr when absent.
  TTrnyProp* Find(std::span<const TTrnyPropName> list, std::string_view name);
  TTrnyProp& operator[](const TTrnyPropName& entry) { return this->*entry.member; }
  const TTrnyProp& operator[](const TTrnyPropName& entry) const { return this->*entry.member; }

  // Every database property back to its default (not the status).
  void ResetDefaults();

  // Copies a definition into the values (flags "Yes"/"No", numbers as
  // decimal text, amounts as plain amount text) and the status text.
  void LoadFrom(const TTrnyDefinition& definition, std::string_view status);
  // The values as a typed definition: flags "Yes"/"No" in any letter case,
  // anything else the property's default; whole numbers read strictly, an
  // unreadable one the default; amounts rounded to cents, unreadable 0; the
  // mixed list normalised to the tournament games it names.
  TTrnyDefinition SaveTo() const;

  // "" when valid, else the message of the first failing check. strict also
  // checks that the graphic files exist.
  std::string Validate(bool strict) const;

  // The Settings text of Tournaments.db: a JSON object of the database names
  // in record order, each value a JSON string.
  std::string SettingsJson() const;
  // Resets to defaults, then sets every member whose name is a database
  // name; other members are ignored.
  void LoadSettingsJson(std::string_view json);

  // Writes the definition's row; true when written.
  bool SaveToDB(TDefinitionStore& store) const;
};

// The game types a tournament offers, in pick-list order (no cap limit, no
// "Mixed Choice"; "Mixed" last).
std::span<const std::string_view> TrnyGameTypes();
// A mixed list with each entry trimmed and matched among the tournament's
// playable games ignoring case; unknown entries are dropped, the known ones
// written in their listed spelling and joined by ", ".
std::string NormalizeTrnyGameList(std::string_view list);

}  // namespace vl
