/*
 * Builds and serves the admin rights catalogue and the operator profiles. InitKeys assembles, for
 * each family, the key and label pairs that a profile can grant, drawn from fixed toolbar lists
 * and the settings, ring, tournament, account and connection properties. LoadProfiles fills the
 * map from profile name to rights text from the accounts store. Both are guarded by lock_, written
 * under a unique lock and read under a shared one. TRightsSet turns a profile's JSON text into key
 * lookups, and SetRights changes the map at once, then queues the database write.
 */
#include "admin/admin_rights.h"

#include <mutex>

#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "core/helpers/json.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "ring/ring_settings.h"
#include "tourney/tourney_settings.h"
#include "web/connect/conn_settings.h"

namespace vl {

TRightsSet TRightsSet::Everything() {
  TRightsSet set;
  // The everything_ flag short-circuits CanRead and CanWrite, so the administrator needs no key
  // list.
  set.everything_ = true;
  return set;
}

TRightsSet TRightsSet::FromText(std::string_view rightsText) {
  TRightsSet set;
  // A later duplicate key overwrites an earlier one, and a value other than "ReadOnly" or
  // "ReadWrite" grants nothing.
  for (const auto& [key, value] : ReadJsonObject(rightsText)) set.values_[key] = value;
  return set;
}

bool TRightsSet::CanRead(std::string_view key) const {
  if (everything_) return true;
  auto it = values_.find(key);
  // For example, {"acctBlacklist":"ReadOnly"} makes CanRead true and CanWrite false, and an absent
  // key allows neither.
  return it != values_.end() && (it->second == "ReadOnly" || it->second == "ReadWrite");
}

bool TRightsSet::CanWrite(std::string_view key) const {
  if (everything_) return true;
  auto it = values_.find(key);
  return it != values_.end() && it->second == "ReadWrite";
}

void TAdminRights::InitKeys() {
  // The families are built in a local array without the lock and moved in at the end under the
  // unique lock, so readers see either the old set or the complete new one.
  TRightsFamily f[rfCount];
  TRightsFamily& sys = f[rfSys];
  for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"sysDataFolder", "Browse: Data folder"},
           {"sysAllFolders", "Browse: All folders"},
           {"sysDownload", "Browse: Download"},
           {"sysStartButton", "Toolbar: Start"},
           {"sysStopButton", "Toolbar: Stop"},
           {"sysAdminButton", "Toolbar: Admin"},
           {"sysMessageButton", "Toolbar: Message"},
           {"sysThreads", "Show Threads"},
           {"VacuumDB", "Vacuum Databases"}})
    sys.Add(key, label);
  std::string group;
  for (const TSysVar* var : Settings().DisplayList()) {
    // Heading rows are not keys; they set the group prefix for the settings that follow. For
    // example, a setting with description "Y" under heading "X" gets the label "X: Y" and the key
    // "sys" plus its own key.
    if (var->IsHeading()) {
      group = var->Desc();
      continue;
    }
    sys.Add("sys" + var->Key(), group + ": " + var->Desc());
  }

  const char* const kToolbar[] = {"NonCreator", "ViewButton",   "AddButton",    "CloneButton",  "EditButton",
                                  "DeleteButton", "ImportButton", "ExportButton", "MessageButton", "ActionButton"};
  const char* const kToolbarLabels[] = {"NonCreator Access", "Toolbar: View",   "Toolbar: Add",
                                        "Toolbar: Clone",    "Toolbar: Edit",   "Toolbar: Delete",
                                        "Toolbar: Import",   "Toolbar: Export", "Toolbar: Message",
                                        "Toolbar: Action"};
  // The ten toolbar keys go into both the ring and tournament families, prefixed "ring" and
  // "trny". The two arrays are paired by index, so they must keep the same length and order.
  for (std::size_t i = 0; i < std::size(kToolbar); ++i) {
    f[rfRing].Add(std::string("ring") + kToolbar[i], kToolbarLabels[i]);
    f[rfTrny].Add(std::string("trny") + kToolbar[i], kToolbarLabels[i]);
  }
  TRingSettings ring;
  for (const auto& entry : TRingSettings::PropertyList()) f[rfRing].Add(ring[entry].AdminKey, ring[entry].PropLabel);
  f[rfRing].Add(ring.Status.AdminKey, ring.Status.PropLabel);
  const TTrnySettings trny;
  for (const auto& entry : TTrnySettings::PropertyList())
    if (&trny[entry] != &trny.Status) f[rfTrny].Add(trny[entry].AdminKey, trny[entry].PropLabel);
  f[rfTrny].Add(trny.Status.AdminKey, trny.Status.PropLabel);

  TRightsFamily& acct = f[rfAcct];
  for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"acctNonCreator", "NonCreator Access"},
           {"acctAddButton", "Toolbar: Add"},
           {"acctCloneButton", "Toolbar: Clone"},
           {"acctEditButton", "Toolbar: Edit"},
           {"acctDeleteButton", "Toolbar: Delete"},
           {"acctImportButton", "Toolbar: Import"},
           {"acctExportButton", "Toolbar: Export"},
           {"acctHouseButton", "Toolbar: House"},
           {"acctChipsRegister", "Toolbar: Chips|Register"},
           {"acctEmailList", "Toolbar: Lists|Email"},
           {"acctBlacklist", "Toolbar: Lists|Blacklist"},
           {"acctTransactionsButton", "Toolbar: Transactions"}})
    acct.Add(key, label);
  TAcctSettings form(AccountsManager());
  for (const auto& [name, prop] : form.EditList) {
    // Account form properties without an AdminKey are not rights-controlled and are left out.
    if (!prop->AdminKey.empty()) acct.Add(prop->AdminKey, prop->PropLabel);
  }
  acct.Add(form.LoggedIn.AdminKey, form.LoggedIn.PropLabel);

  TRightsFamily& conn = f[rfConn];
  for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"connSearchButton", "Toolbar: Search"},
           {"connMessageButton", "Toolbar: Message"},
           {"connTerminateButton", "Toolbar: Terminate"},
           {"connDebugButton", "Toolbar: Debug"}})
    conn.Add(key, label);
  const TConnSettings columns;
  // Each connection grid column is keyed by the same AdminKey that ConnRow checks before showing a
  // value.
  for (const TConnProp& p : columns.Props()) conn.Add(std::string(p.AdminKey), std::string(p.heading));
  for (const auto& [key, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"aconnMessageButton", "Toolbar: Admin Message"},
           {"aconnTerminateButton", "Toolbar: Admin Terminate"},
           {"aconnID", "Admin SessionID"},
           {"aconnAdmin", "Admin Name"},
           {"aconnIP", "Admin IP"},
           {"aconnProxy", "Admin Proxy"},
           {"aconnCreated", "Admin Connect"},
           {"aconnLoggedIn", "Admin Login"},
           {"aconnLastAction", "Admin LastAct"}})
    conn.Add(key, label);

  f[rfLog].Add("logError", "Error Log");
  f[rfLog].Add("logEvent", "Event Log");
  f[rfLang].Add("langImportButton", "Toolbar: Import");
  f[rfLang].Add("langExportButton", "Toolbar: Export");
  // Adds the keys lang1 to lang5.
  for (int n = 1; n <= 5; ++n) f[rfLang].Add("lang" + std::to_string(n), "Language " + std::to_string(n));

  std::unique_lock lock(lock_);
  for (int i = 0; i < rfCount; ++i) families_[i] = std::move(f[i]);
}

void TAdminRights::LoadProfiles() {
  // The rows are read from the store before the lock is taken, so readers are not held while the
  // store answers.
  auto rows = AccountsManager().AdminRows();
  std::unique_lock lock(lock_);
  profiles_.clear();
  for (auto& [name, value] : rows) profiles_.emplace(name, std::move(value));
}

bool TAdminRights::ProfileExists(std::string_view profile) const {
  std::shared_lock lock(lock_);
  return profiles_.find(profile) != profiles_.end();
}

std::vector<std::string> TAdminRights::ProfileNames() const {
  std::shared_lock lock(lock_);
  std::vector<std::string> names;
  for (const auto& [name, value] : profiles_) names.push_back(name);
  return names;
}

std::string TAdminRights::GetProfiles() const {
  std::string out;
  // Names are joined with "|". For example, profiles A and B give "A|B", and no profiles give an
  // empty string.
  for (const std::string& name : ProfileNames()) out += (out.empty() ? "" : "|") + name;
  return out;
}

std::string TAdminRights::GetRights(std::string_view profile) const {
  std::shared_lock lock(lock_);
  auto it = profiles_.find(profile);
  return it == profiles_.end() ? std::string() : it->second;
}

void TAdminRights::SetRights(const std::string& profile, const std::string& rightsText) {
  {
    std::unique_lock lock(lock_);
    // Empty rights text deletes the profile. The map changes inside this block, so the lock is
    // released before the database request is queued and the event is logged.
    if (rightsText.empty()) {
      profiles_.erase(profile);
    } else {
      profiles_[profile] = rightsText;
    }
  }
  if (rightsText.empty()) {
    AccountsManager().QueueAdd(TDbRequest{"AdminDelete", {profile}});
    LogData().AddEvent("System", "Delete admin rights profile \"" + profile + "\"");
  } else {
    AccountsManager().QueueAdd(TDbRequest{"AdminUpdate", {profile, rightsText}});
    LogData().AddEvent("System", "Edit admin rights profile \"" + profile + "\"");
  }
}

TRightsFamily TAdminRights::Family(TFamily family) const {
  std::shared_lock lock(lock_);
  // Returns a copy taken under the shared lock, so callers can iterate it without holding the
  // lock.
  return families_[family];
}

}  // namespace vl
