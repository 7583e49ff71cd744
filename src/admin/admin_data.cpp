#include "admin/admin_data.h"

#include <filesystem>

#include "core/db/db_file.h"

namespace vl {

const std::vector<std::string>& AdminDataTables() {
  static const std::vector<std::string> kTables = {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"};
  return kTables;
}

std::string OpenAdminDataStore(const std::string& dataFolder) {
  TDatabase db;
  return OpenOrCreateDatabase(db, std::filesystem::path(dataFolder) / kAdminDataFile, kAdminDataFile,
                              AdminDataTables())
      .message;
}

}  // namespace vl
