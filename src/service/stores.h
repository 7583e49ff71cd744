#pragma once
// The database files whose owning subsystems open them at service start.
// Each entry opens or creates its file with the version table and its own
// tables; a version problem is logged and start-up goes on, a file that cannot
// be opened ends the service start.

#include <memory>
#include <string>
#include <vector>

namespace vl {

struct TStoreSchema {
  std::string fileName;         // "RingGames.db"
  std::string openErrorName;    // the name used in "Error opening ...: " texts
  std::vector<std::string> createStatements;
};

// The schemas of the files opened after Language.db, in opening order.
const std::vector<TStoreSchema>& ServiceStoreSchemas();

class TServiceStores {
 public:
  TServiceStores();
  ~TServiceStores();
  // Opens every file in order. False (with the error logged and returned)
  // when a file cannot be opened.
  bool OpenAll(const std::string& dataFolder, std::string& error);
  void CloseAll();
  // Version messages of the files that opened with the wrong version.
  const std::vector<std::string>& VersionProblems() const { return versionProblems_; }

 private:
  std::vector<std::string> versionProblems_;
};

}  // namespace vl
