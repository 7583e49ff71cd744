#pragma once
// One system setting: a named text value with a default, read through typed
// accessors. Reads take only this setting's shared lock; a setter holds the
// lock exclusively while it saves to System.db, so no reader ever sees a value
// that is not being saved.

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/helpers/amount.h"
#include "core/settings/settings_catalogue.h"

namespace vl {

class TSettingsTable;

// What a secret setting shows in place of its value.
inline constexpr const char* kSecretMask = "**********";

class TSysVar {
 public:
  // A setting, holding its default until the table is built.
  TSysVar(TSettingsTable& owner, TVarType varType);
  // A heading entry of the display list (no key, never stored).
  TSysVar(TSettingsTable& owner, std::string_view heading, std::string_view text);
  TSysVar(const TSysVar&) = delete;
  TSysVar& operator=(const TSysVar&) = delete;

  // True when the value is "yes" in any letter case.
  bool GetbValue() const;
  // The value as a decimal integer; 0 when it is not one.
  int GetiValue() const;
  // The value as a chip amount; 0 when it is not one.
  TAmount GetcValue() const;
  std::string GetsValue() const;

  // Each replaces the value and saves it to System.db.
  void SetbValue(bool value);  // "Yes" / "No"
  void SetiValue(std::int64_t value);
  void SetcValue(TAmount value);
  void SetsValue(std::string_view value);

  const std::string& Key() const { return FKey; }
  const std::string& Default() const { return FDefault; }
  const std::string& Desc() const { return FDesc; }
  const std::string& Help() const { return FHelp; }
  TVarType VarType() const { return FVarType; }
  TEditType EditType() const { return FEditType; }
  bool IsHeading() const { return FVarType == vtHeader; }

  // Only the service manager changes it ("SMEdit" is "No").
  bool ManagerOnly() const { return (FFlags & afManager) != 0; }
  // Not changed while the game server is online ("LiveEdit" is "No").
  bool OfflineOnly() const { return (FFlags & afOffline) != 0; }
  // The API may not change it.
  bool APIReadOnly() const { return (FFlags & afAPIReadOnly) != 0; }

  // A password or password hash: never shown in clear.
  bool IsSecret() const;
  // What the admin console shows: nothing for headings, stars for secrets,
  // a character count for long texts, the addresses behind LocalIP "All".
  std::string DisplayValue() const;

  // Checks a candidate value against the current values of the other
  // settings: "" when valid, else the message.
  std::string Validate(std::string_view candidate) const;

  // Takes the stored value, or stores the default when there is none.
  void Load();

 private:
  void Store(std::string value);

  TSettingsTable& owner_;
  mutable std::shared_mutex lock_;
  const std::string FKey;
  const std::string FDefault;
  const std::string FDesc;
  const std::string FHelp;
  const TVarType FVarType;
  const TEditType FEditType;
  const unsigned FFlags;
  std::string FValue;
};

}  // namespace vl
