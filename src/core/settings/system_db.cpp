/*
 * Keeps System.db open through its base store and mirrors its Settings table in a case-blind map
 * that is read when the file is opened. Reads are answered from that map. A write goes to the file
 * first and reaches the map only when it succeeds. PauseUpdates and ResumeUpdates wrap a batch of
 * writes in one transaction through the base store's Modify.
 */
#include "core/settings/system_db.h"

#include <algorithm>
#include <array>

#include "core/logs/log_data.h"

namespace vl {

namespace {
constexpr std::string_view kFileName = "System.db";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Keys are ordered by their lowercased ASCII bytes, so "LogDays" and "logdays" are one map key,
// and a prefix sorts first ("Log" before "LogDays").
bool TSystemDB::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]);
    const char y = Lower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

TSystemDB::TSystemDB()
    : TKeptOpenStore(std::string(kFileName),
                     {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)"}) {}

std::string TSystemDB::LoadSettings(const std::string& dataFolder) {
  // A second call returns "" without reopening the file or rereading it.
  if (DBReady()) return {};
  return Open(dataFolder);
}

void TSystemDB::LoadRows(TDatabase& db, bool /*created*/) {
  std::map<std::string, std::string, NoCaseLess> rows;
  TStatement st = db.Prepare("SELECT Property, Value FROM Settings");
  while (st.NextRow()) rows[st.ColumnText(0)] = st.ColumnText(1);
  std::lock_guard lock(rawLock_);
  // The map is filled before rawLock_ is taken, so the lock is held only for the move.
  rawSettings_ = std::move(rows);
}

std::optional<std::string> TSystemDB::StoredValue(const std::string& key) {
  std::lock_guard lock(rawLock_);
  auto it = rawSettings_.find(key);
  if (it == rawSettings_.end()) return std::nullopt;
  return it->second;
}

std::string TSystemDB::ReadSetting(const std::string& key, const std::string& defaultValue) {
  if (auto stored = StoredValue(key)) return *stored;
  SaveSetting(key, defaultValue);
  return defaultValue;
}

std::string TSystemDB::TrySaveSetting(const std::string& key, const std::string& value) {
  // An empty key (a heading's) or a store that is not ready is a silent no-op that reports
  // success.
  if (key.empty() || !DBReady()) return {};
  const std::array<std::string, 2> values{key, value};
  std::string error = Write("REPLACE INTO Settings (Property, Value) VALUES(?, ?)", values);
  if (!error.empty()) return error;
  std::lock_guard lock(rawLock_);
  rawSettings_[key] = value;
  return {};
}

void TSystemDB::SaveSetting(const std::string& key, const std::string& value) {
  const std::string error = TrySaveSetting(key, value);
  if (!error.empty()) LogData().AddError(error);
}

void TSystemDB::PauseUpdates() {
  Modify([](TDatabase& db) {
    // BEGIN is sent only when no transaction is open, so a second PauseUpdates is harmless.
    if (!db.InTransaction()) db.Exec("BEGIN");
  });
}

void TSystemDB::ResumeUpdates() {
  std::string error;
  Modify([&error](TDatabase& db) {
    // Without an open transaction there is nothing to commit, so ResumeUpdates without
    // PauseUpdates does nothing.
    if (!db.InTransaction()) return;
    const int code = db.ExecCode("COMMIT");
    if (code == kSqliteOk) return;
    error = std::string(kFileName) + " commit error, SQLite code " + std::to_string(code) + " (" +
            db.ErrorMessage() + ")";
    // A failed COMMIT can leave the transaction open; later writes must not
    // pile up in it unseen.
    if (db.InTransaction()) db.ExecCode("ROLLBACK");
  });
  // Logged outside the store's lock: the log reads settings.
  if (!error.empty()) LogData().AddError(error);
}

}  // namespace vl
