#pragma once
// What every database file shares: the Meta table with its "Version" row,
// how a file is created or opened and checked, and the vacuum texts.
//
// How a store uses it: it names its file ("System.db"), lists its own CREATE
// statements and calls OpenOrCreateDatabase with the data folder. On a good
// result (ready) it reads its rows from the connection; otherwise it reads
// nothing and hands the message to its caller. The store classes in
// kept_open_store.h, queued_store.h and per_operation_store.h wrap this with
// the lock and write style of each kind of store.

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"

namespace vl {

inline constexpr std::string_view kDbVersion = "7.00";

struct TDbOpenResult {
  bool created = false;  // the file was missing and has been made
  bool ready = false;    // created, or opened with the right version
  std::string message;   // the version message when not ready
};

// Opens path on db. A missing file is created with Meta, the version row and
// the store's statements, all in one transaction; should that fail the
// half-made file is removed and TDbError raised. An existing file is checked:
// "Unexpected <file> version found: <v>" or "Unknown <file> format found"
// (also for a file without a Meta table) leave the store not ready, with the
// connection open and the file unchanged. Raises TDbError when the file
// cannot be opened or read.
TDbOpenResult OpenOrCreateDatabase(TDatabase& db, const std::filesystem::path& path,
                                   std::string_view fileName,
                                   std::span<const std::string> createStatements);

// Every Name=Value row of Meta.
std::map<std::string, std::string> ReadMeta(TDatabase& db);
// The version message for a Meta version ("" when it is the current one).
std::string VersionMessage(std::string_view fileName, std::string_view version);

// Runs VACUUM on an open connection and gives the vacuum error text, "" on
// success.
std::string VacuumDatabase(TDatabase& db, std::string_view fileName);
// The vacuum text for a failure raised around it.
std::string VacuumErrorText(std::string_view fileName, std::string_view message);

}  // namespace vl
