/*
 * Creates or opens a SQLite database file and checks its format through a Meta table holding a
 * Version row. OpenOrCreateDatabase builds a missing file in one transaction, with Meta, the
 * version row and the caller's statements. For an existing file it compares the Version read
 * through ReadMeta against kDbVersion using VersionMessage. The vacuum helpers turn a failed
 * VACUUM into text that names the file.
 */
#include "core/db/db_file.h"

#include <system_error>

namespace vl {

namespace {

bool HasMetaTable(TDatabase& db) {
  // The table is looked up in sqlite_master, so a file without Meta is never queried for its rows.
  TStatement st = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Meta'");
  return st.NextRow();
}

void CreateFile(TDatabase& db, const std::filesystem::path& path,
                std::span<const std::string> createStatements) {
  try {
    db.Open(path, TDatabase::OpenMode::kCreate);
    TTransaction tx(db);
    db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    const std::string version[] = {"Version", std::string(kDbVersion)};
    db.Run("INSERT INTO Meta (Name, Value) VALUES(?, ?)", version);
    // The caller's statements run after the version row, inside the same transaction and before
    // the commit.
    for (const auto& sql : createStatements) db.Exec(sql);
    tx.Commit();
  } catch (...) {
    // A half-made file would read as a foreign format at the next start.
    db.Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
}

}  // namespace

std::map<std::string, std::string> ReadMeta(TDatabase& db) {
  std::map<std::string, std::string> meta;
  TStatement st = db.Prepare("SELECT Name, Value FROM Meta");
  while (st.NextRow()) meta[st.ColumnText(0)] = st.ColumnText(1);
  return meta;
}

std::string VersionMessage(std::string_view fileName, std::string_view version) {
  if (version.empty()) return "Unknown " + std::string(fileName) + " format found";
  if (version != kDbVersion) {
    return "Unexpected " + std::string(fileName) + " version found: " + std::string(version);
  }
  return {};
}

TDbOpenResult OpenOrCreateDatabase(TDatabase& db, const std::filesystem::path& path,
                                   std::string_view fileName,
                                   std::span<const std::string> createStatements) {
  TDbOpenResult result;
  std::error_code ec;
  // If exists itself fails, it returns false with ec set, and the path is treated as missing.
  if (!std::filesystem::exists(path, ec)) {
    CreateFile(db, path, createStatements);
    result.created = true;
    result.ready = true;
    return result;
  }
  db.Open(path, TDatabase::OpenMode::kExisting);
  std::string version;
  // A file with no Meta table or no Version row keeps version empty, which gives the "Unknown
  // format" message.
  if (HasMetaTable(db)) {
    auto meta = ReadMeta(db);
    if (auto it = meta.find("Version"); it != meta.end()) version = it->second;
  }
  result.message = VersionMessage(fileName, version);
  result.ready = result.message.empty();
  return result;
}

std::string VacuumErrorText(std::string_view fileName, std::string_view message) {
  return std::string(fileName) + " vacuum error: " + std::string(message);
}

std::string VacuumDatabase(TDatabase& db, std::string_view fileName) {
  int rc = db.ExecCode("VACUUM");
  if (rc != kSqliteOk) {
    return std::string(fileName) + " vacuum error, SQLite code " + std::to_string(rc) + " (" +
           db.ErrorMessage() + ")";
  }
  return {};
}

}  // namespace vl
