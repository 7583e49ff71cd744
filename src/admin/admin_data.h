#pragma once
// AdminData.db: each administrator's console settings, one row per
// administrator. The admin console's store; so far only its definition, so
// that the file is made and checked at every service start. The console
// that reads and writes the rows comes with its own work.
//
// Use: the service's wiring registers OpenAdminDataStore as the file's
// opener. Failure: as OpenOrCreateDatabase (a version message, or a raise
// when the file cannot be opened). Threading: called once, at service start.

#include <string>
#include <vector>

namespace vl {

inline constexpr const char* kAdminDataFile = "AdminData.db";

const std::vector<std::string>& AdminDataTables();

// Opens or creates AdminData.db in the data folder and closes it again; ""
// or the version message.
std::string OpenAdminDataStore(const std::string& dataFolder);

}  // namespace vl
