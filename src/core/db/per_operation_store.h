#pragma once
// Stores whose file is opened for each operation and closed again
// (RingGames.db, Tournaments.db, Blacklist.db, EMailLists.db).
//
// How a store uses it: construct with the file name and its CREATE
// statements, override LoadRows to fill the owning registry on a good open,
// and save with Execute (one row) or RewriteTable (the whole table). The
// owning registry holds its own lock around every call, so a save never runs
// while another thread changes the registry; the store's lock is taken
// inside it (registry lock first, never the other way round).
//
// TDefinitionStore is the form of a file of definitions that the console
// edits, one row per definition: its ID and its settings text (RingGames.db
// and Tournaments.db; the owner names the file and its event category).

#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/db_file.h"
#include "core/db/sqlite.h"
#include "core/logs/log_data.h"

namespace vl {

class TPerOperationStore {
 public:
  TPerOperationStore(std::string fileName, std::vector<std::string> createStatements, TLogData& log = LogData());
  virtual ~TPerOperationStore();
  TPerOperationStore(const TPerOperationStore&) = delete;
  TPerOperationStore& operator=(const TPerOperationStore&) = delete;

  // Opens or creates the file in the data folder and, when its version is
  // right, reads its rows. Returns "" or the message: "Error creating
  // database file: " + path, or the version message. Raises when an existing
  // file cannot be opened or read.
  std::string Open(const std::filesystem::path& dataFolder);

  // True once the file was created or found with the right version. Saves
  // are refused otherwise, so that a file of another version is never
  // overwritten.
  bool VersionOk() const;
  const std::string& FileName() const { return fileName_; }
  std::filesystem::path Path() const;

  // Runs one statement with its values bound in order on a fresh connection;
  // true when it reports done.
  bool Execute(std::string_view sql, std::span<const std::string> values);
  // Deletes every row and inserts the given rows, in order, in one
  // transaction that is rolled back on any failure. "" on success, else
  // "Error updating " + file name.
  std::string RewriteTable(std::string_view deleteSql, std::string_view insertSql,
                           const std::vector<std::vector<std::string>>& rows);

  // "" on success, else the vacuum error text.
  std::string Vacuum();
  // Holds the store's lock for a caller that needs the file quiet. Not to be
  // held by a thread that then saves through this store.
  std::unique_lock<std::mutex> LockDatabase();

 protected:
  // Called with the freshly opened connection when the file is ready.
  virtual void LoadRows(TDatabase& db, bool created);
  TLogData& Log() { return log_; }

 private:
  const std::string fileName_;
  const std::vector<std::string> createStatements_;
  TLogData& log_;
  mutable std::mutex lock_;
  std::filesystem::path path_;
  bool versionOk_ = false;
};

// What saving a definition from the console or the API came to. In both
// refusals nothing changed, in memory or in the file.
enum class TDefinitionSave {
  dsSaved,
  dsNameTaken,   // another definition has the name
  dsNotWritten,  // the file refused the row
};
// What the operator is told of a refusal: "" when saved, nameTaken, or
// "Error updating " + the store's file name.
std::string DefinitionSaveRefusal(TDefinitionSave result, std::string_view nameTaken, const TPerOperationStore& store);

// One row (GameID, Settings) per definition.
class TDefinitionStore : public TPerOperationStore {
 public:
  // category: the event log category of a deletion ("Table" for ring games).
  TDefinitionStore(std::string fileName, std::string category, TLogData& log = LogData());
  // The file's tables.
  static const std::vector<std::string>& Tables();

  // REPLACE of the game's row; true when written.
  bool SaveGame(const std::string& gameId, const std::string& settings);
  // DELETE of the game's row; on success the event gameId + " deleted (" +
  // deletedBy + ")" is logged in the store's category.
  bool DeleteGame(const std::string& gameId, const std::string& deletedBy);

 protected:
  // One stored game, called for each row when the file is opened.
  virtual void LoadGame(const std::string& gameId, const std::string& settings);
  void LoadRows(TDatabase& db, bool created) override;

 private:
  const std::string category_;
};

}  // namespace vl
