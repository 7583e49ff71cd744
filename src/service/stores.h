#pragma once
// The database files opened at service start after Language.db, and the
// order they open in. Each file is defined (tables, rows, version) by the
// subsystem that owns it; the owner's opener is registered by the service's
// wiring on the service's own TServiceStores. A version problem is logged
// and start-up goes on; a file that cannot be opened ends the service start.

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vl {

// One file in the opening order.
struct TStoreFile {
  std::string fileName;       // "RingGames.db"
  std::string openErrorName;  // the name used in "Error opening ...: " texts
};

// The files opened after Language.db, in opening order.
const std::vector<TStoreFile>& ServiceStoreFiles();

// The owner's opener: loads the file from the data folder and returns its
// version message ("" when ready); it raises when the file cannot be opened.
using TStoreOpener = std::function<std::string(const std::string& dataFolder)>;

// For an owner whose file needs nothing but its tables at start: opens or
// creates it with the given CREATE statements and closes it again; the
// version message or "", and raises when the file cannot be opened.
std::string OpenOrCreateFile(const std::string& dataFolder, const std::string& fileName,
                             std::span<const std::string> createStatements);

// The openers of one service. Threading: Register while the service is
// wired, before it starts; OpenAll runs on the service's thread while no
// opener is registered.
class TServiceStores {
 public:
  TServiceStores();
  ~TServiceStores();
  // The file keeps its place in the opening order whenever its opener is
  // registered; registering again replaces the opener. A file without an
  // opener is not opened: its owner is not part of this service (a test that
  // assembles only some parts).
  void Register(const std::string& fileName, TStoreOpener opener);
  // Opens every file in order. False (with the error logged and returned)
  // when a file cannot be opened.
  bool OpenAll(const std::string& dataFolder, std::string& error);
  void CloseAll();
  // Version messages of the files that opened with the wrong version.
  const std::vector<std::string>& VersionProblems() const { return versionProblems_; }

 private:
  std::map<std::string, TStoreOpener> openers_;
  std::vector<std::string> versionProblems_;
};

}  // namespace vl
