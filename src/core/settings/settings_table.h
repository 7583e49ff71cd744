#pragma once
// The settings table: one TSysVar per setting (each holding its default from
// process load), the System.db store behind them, the display list built at
// service start, validation and the change path for the console and the API.
//
// Code names a setting by its enumerator: SysVar(vtLogDays).GetiValue().

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/settings_view.h"
#include "core/settings/global_var.h"
#include "core/settings/setting_change.h"
#include "core/settings/settings_catalogue.h"
#include "core/settings/sys_var.h"
#include "core/settings/system_db.h"

namespace vl {

class TSettingsTable final : public ISettingsView {
 public:
  explicit TSettingsTable(TGlobalVar& globals);
  ~TSettingsTable() override;
  TSettingsTable(const TSettingsTable&) = delete;
  TSettingsTable& operator=(const TSettingsTable&) = delete;

  // Opens System.db in the data folder, loads every setting in one
  // transaction (a first start stores every default) and builds the display
  // list. "" on success; otherwise the message, and the table is not built.
  std::string Build(const std::string& dataFolder);
  bool Built() const;

  TSysVar& Var(TVarType varType) { return *vars_[static_cast<std::size_t>(varType)]; }
  const TSysVar& Var(TVarType varType) const { return *vars_[static_cast<std::size_t>(varType)]; }
  // The setting with this key, letter case ignored; nullptr when there is none.
  TSysVar* Find(std::string_view key);
  const TSysVar* Find(std::string_view key) const;

  // Headings and listed settings in display order (empty until built).
  std::vector<TSysVar*> DisplayList() const;

  // Validates every listed setting's current value in display order; the
  // first message, or "" when all pass (the check at each game-server start).
  std::string ValidateAll() const;

  // A change from outside, after the caller's own access checks: normalise,
  // validate (always for the API; for the console only while the game server
  // is online), store, then the after-change actions. "" on success, else
  // the refusal, and nothing was stored.
  std::string ChangeSetting(TSysVar& var, std::string value, TChangeSource source);

  void AddListener(std::shared_ptr<ISettingListener> listener);
  void RemoveListener(const std::shared_ptr<ISettingListener>& listener);
  // The source of the 8-hex-digit salts for passwords set through the API.
  // Without one, salts come from the kernel's random source.
  void SetSaltMaker(std::function<std::string()> maker);

  TSystemDB& Store() { return store_; }
  TGlobalVar& Globals() const { return globals_; }

  // ISettingsView: the current text of a setting by key.
  std::optional<std::string> SettingValue(std::string_view key) const override;

 private:
  std::string NormaliseChange(const TSysVar& var, std::string value, TChangeSource source,
                              std::string& message);
  void AfterChange(const TSysVar& var, TChangeSource source);
  std::vector<std::shared_ptr<ISettingListener>> Listeners() const;
  std::string MakeSalt() const;

  TGlobalVar& globals_;
  TSystemDB store_;
  std::vector<std::unique_ptr<TSysVar>> vars_;      // indexed by TVarType
  std::vector<std::unique_ptr<TSysVar>> headings_;  // owned heading entries

  std::mutex buildLock_;            // one build at a time
  mutable std::shared_mutex lock_;  // guards the fields below
  std::vector<TSysVar*> display_;
  bool built_ = false;
  std::vector<std::shared_ptr<ISettingListener>> listeners_;
  std::function<std::string()> saltMaker_;
};

// The process's settings table. It is the process's ISettingsView from load.
TSettingsTable& Settings();
inline TSysVar& SysVar(TVarType varType) { return Settings().Var(varType); }
// True when a Yes/No setting is on.
inline bool SysOn(TVarType varType) { return SysVar(varType).GetbValue(); }

// Builds the process's table at service start; "" on success, else the
// message to log (the service cannot start without its settings).
std::string BuildSettings(const std::string& dataFolder);

// Makes the process's table the settings view again (after a test replaced it).
void InstallSettingsView();

}  // namespace vl
