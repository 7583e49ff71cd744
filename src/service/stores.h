#pragma once
// The database files whose owning subsystems open them at service start.
// Each entry opens or creates its file with the version table and its own
// tables; a version problem is logged and start-up goes on, a file that cannot
// be opened ends the service start.

#include <functional>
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

// A subsystem that owns one of these files opens it itself: the opener loads
// the file from the data folder and returns its version message ("" when
// ready); it raises when the file cannot be opened. Register before the
// service starts; the file keeps its place in the opening order.
using TStoreOpener = std::function<std::string(const std::string& dataFolder)>;
void RegisterStoreOpener(const std::string& fileName, TStoreOpener opener);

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
