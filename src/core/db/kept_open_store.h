#pragma once
// A store whose file stays open for the whole run and is written directly on
// the caller's thread (System.db, Language.db, AdminData.db).
//
// How a store uses it: derive, pass the file name and the CREATE statements
// of its own tables, and override LoadRows to read its rows when the file was
// created or opened with the right version. Reads run through Read() (shared
// lock), writes through Write() or Modify() (exclusive lock). Until DBReady is
// true every write is ignored, so a file of another version is never touched.

#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/db_file.h"
#include "core/db/sqlite.h"

namespace vl {

class TKeptOpenStore {
 public:
  TKeptOpenStore(std::string fileName, std::vector<std::string> createStatements);
  virtual ~TKeptOpenStore();
  TKeptOpenStore(const TKeptOpenStore&) = delete;
  TKeptOpenStore& operator=(const TKeptOpenStore&) = delete;

  // Opens or creates the file in the data folder and, when ready, reads the
  // rows. Returns the version message ("" when ready). Raises when the file
  // cannot be opened or read; the store then stays not ready.
  std::string Open(const std::filesystem::path& dataFolder);
  void Close();

  bool DBReady() const;
  const std::string& FileName() const { return fileName_; }
  std::filesystem::path Path() const;

  // Compacts the file: "" on success, else the vacuum error text, or
  // NotOpenText() when the store is not ready.
  std::string Vacuum();

  // Holds the store's lock for a caller that needs the file quiet.
  std::unique_lock<std::shared_mutex> LockDatabase();

  // One statement with its values bound in order, under the exclusive lock.
  // Ignored (returns "") when not ready. A step result other than "ok" or
  // "done" gives FileName() + " step error, code " + code; a raised failure
  // FileName() + " write error: " + message.
  std::string Write(std::string_view sql, std::span<const std::string> values);

  // Runs fn(db) under the shared lock; fn is not called when the store is not
  // ready (returns false then).
  bool Read(const std::function<void(TDatabase&)>& fn);
  // Runs fn(db) under the exclusive lock; not called when not ready.
  bool Modify(const std::function<void(TDatabase&)>& fn);

 protected:
  // Called under the exclusive lock once the file is ready. created tells a
  // new, empty file from an existing one.
  virtual void LoadRows(TDatabase& db, bool created);
  // The vacuum text when not ready.
  virtual std::string NotOpenText() const { return fileName_ + " not open"; }

 private:
  const std::string fileName_;
  const std::vector<std::string> createStatements_;
  mutable std::shared_mutex lock_;
  std::filesystem::path path_;
  TDatabase db_;
  bool ready_ = false;
};

}  // namespace vl
