#pragma once
// AdminData.db: each operator's console preferences, one row per operator
// name (Settings: Admin, Value), the value a JSON object whose keys
// "AcctFields" and "RingFields" hold the operator's grid columns, each entry
// "name|shown|width".
//
// Use: the composition root (TSystem) owns the one store; the service's
// wiring registers its Open as the file's opener and hands the store to the
// console's grid commands and the vacuum. Failure: a file
// of another version is left closed and unwritten (the version message is
// the opener's answer); a failed save returns false. Threading: any thread;
// the rows are cached under the store's own lock, the file is opened for
// each write.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/per_operation_store.h"

namespace vl {

inline constexpr const char* kAdminDataFile = "AdminData.db";

const std::vector<std::string>& AdminDataTables();

class TAdminData final : public TPerOperationStore {
 public:
  TAdminData();
  // The operator's preferences; "{}" when none are stored.
  std::string GetSettings(const std::string& admin) const;
  // Stores them; false when the file is not open or the write failed.
  bool SaveSettings(const std::string& admin, const std::string& value);

 protected:
  void LoadRows(TDatabase& db, bool created) override;

 private:
  mutable std::mutex rowsLock_;
  std::map<std::string, std::string> rows_;
};

}  // namespace vl
