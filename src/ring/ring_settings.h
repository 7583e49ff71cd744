#pragma once
// The form of a ring game definition (a TPropForm): one property with
// its editor kind, label, default, pick list and help, the three name lists
// (database record, console grid, HTTP interface), copying from and onto a
// live table, validation, and the Settings text of RingGames.db.
//
// A TRingSettings belongs to one caller and is not shared.

#include <span>
#include <string>
#include <string_view>

#include "core/objects/prop_form.h"

namespace vl {

class TDefinitionStore;
class TRingGame;

// One property of a ring game definition.
using TRingProp = TProp;

class TRingSettings;
using TRingPropMember = TRingProp TRingSettings::*;
using TRingPropName = TPropName<TRingSettings>;

class TRingSettings : public TPropForm {
 public:
  // Every property with its default value.
  TRingSettings();
  TRingSettings(const TRingSettings& other) : TRingSettings() { CopyProperties(other); }
  TRingSettings& operator=(const TRingSettings& other) {
    CopyProperties(other);
    return *this;
  }

  TRingProp GameID, Creator, Description, AutoStart, GameType, MixedList, MixedHands, Password, Private,
      PermVisible, PermPlay, PermObserve, PermPlayerChat, PermObserverChat, SuspendChatAllIn, Seats, StartMin,
      StartCode, PrimaryCurrency, SmallestChip, BuyInMin, BuyInMax, BuyInDef, CapLimit, RakePercent, RakeCap,
      TurnClock, TurnWarning, BankClock, BankSync, BankReset, DisconBank, SmallBlind, BigBlind, AllowStraddle,
      SmallBet, BigBet, Ante, AnteAll, BringIn, AllowDupeIPs, RatholeMinutes, RunItTwice, SitoutMinutes,
      SitoutRelaxed, TableGraphic, TableColorOn, TableColorOff, Note, Status;

  // The database names in record order (no status).
  static std::span<const TRingPropName> PropertyList();
  // The console grid's columns: Name, Status, then the rest (no start code).
  static std::span<const TRingPropName> GridList();
  // The HTTP interface's names: Name, Status, then the rest.
  static std::span<const TRingPropName> APIList();
  // The property of a list by name (exact spelling); nullptr when absent.
  TRingProp* Find(std::span<const TRingPropName> list, std::string_view name);
  TRingProp& operator[](const TRingPropName& entry) { return this->*entry.member; }
  const TRingProp& operator[](const TRingPropName& entry) const { return this->*entry.member; }

  // Every database property back to its default.
  void ResetDefaults();

  // Copies the table's definition and status into the values.
  void LoadFrom(const TRingGame& table);
  // Writes the values into the table's definition (and its game list).
  void SaveTo(TRingGame& table) const;

  // "" when valid, else the message of the first failing check. strict also
  // checks that the table graphic file exists.
  std::string Validate(bool strict) const;

  // The Settings text of RingGames.db: a JSON object of the database names
  // in record order, each value a JSON string.
  std::string SettingsJson() const;
  // Resets to defaults, then sets every member whose name is a database name;
  // other members are ignored.
  void LoadSettingsJson(std::string_view json);

  // Writes the definition's row; true when written.
  bool SaveToDB(TDefinitionStore& store) const;
};

// The pick list of smallest chips.
inline constexpr std::string_view kSmallestChipPicks =
    "0.01|0.05|0.25|1|5|25|100|500|1000|5000|25000|100000|500000|1000000|5000000|25000000|100000000|"
    "500000000|1000000000";

}  // namespace vl
