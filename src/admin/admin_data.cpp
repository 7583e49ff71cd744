/*
 * Keeps each operator's console preferences in the file's Settings table and in a cached map.
 * LoadRows fills the map from the file, SaveSettings writes the file first and changes the map
 * only after that write succeeds, and GetSettings reads only the map, never the file.
 */
#include "admin/admin_data.h"

#include "core/db/sqlite.h"

namespace vl {

const std::vector<std::string>& AdminDataTables() {
  static const std::vector<std::string> kTables = {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"};
  return kTables;
}

TAdminData::TAdminData() : TPerOperationStore(kAdminDataFile, AdminDataTables()) {}

std::string TAdminData::GetSettings(const std::string& admin) const {
  std::lock_guard lock(rowsLock_);
  auto it = rows_.find(admin);
  return it == rows_.end() || it->second.empty() ? "{}" : it->second;
}

bool TAdminData::SaveSettings(const std::string& admin, const std::string& value) {
  const std::string values[] = {admin, value};
  if (!VersionOk() || !Execute("REPLACE INTO Settings (Admin, Value) VALUES(?, ?)", values)) return false;
  std::lock_guard lock(rowsLock_);
  rows_[admin] = value;
  return true;
}

// The new map is built without the lock and swapped in whole, so a reader never sees a half-loaded
// cache; the created flag makes no difference here.
void TAdminData::LoadRows(TDatabase& db, bool) {
  std::map<std::string, std::string> rows;
  TStatement st = db.Prepare("SELECT Admin, Value FROM Settings");
  while (st.NextRow()) rows[st.ColumnText(0)] = st.ColumnText(1);
  std::lock_guard lock(rowsLock_);
  rows_ = std::move(rows);
}

}  // namespace vl
