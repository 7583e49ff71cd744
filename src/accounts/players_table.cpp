/*
 * Builds the SQL texts of Accounts.db from the column and house-row tables of the header. Because
 * of this, a column added there changes the create statement and PlayerUpdate together.
 */
#include "accounts/players_table.h"

namespace vl {

// A linear scan over the 42 names with exact comparison, so a name that differs only in letter
// case gives -1.
int PlayerColumnIndex(std::string_view name) {
  for (std::size_t i = 0; i < kPlayerColumns.size(); ++i) {
    if (kPlayerColumns[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> AccountsCreateStatements() {
  std::string players = "CREATE TABLE Players (";
  bool first = true;
  for (std::string_view column : kPlayerColumns) {
    // The first column, Player, is the primary key, so PlayerUpdate's REPLACE INTO with an
    // existing name overwrites that row.
    players += first ? std::string(column) + " TEXT PRIMARY KEY" : ", " + std::string(column) + " TEXT";
    first = false;
  }
  players += ")";

  std::string house = "INSERT INTO House (Name, Value) VALUES ";
  first = true;
  auto addRow = [&](std::string_view name) {
    house += std::string(first ? "" : ", ") + "('" + std::string(name) + "', '0')";
    first = false;
  };
  // Both currencies are interleaved per kind: MasterAccount, MasterAccount2, RingAccount and so
  // on. The two number rows follow, and every row starts at '0'.
  for (int kind = 0; kind < 5; ++kind) {
    addRow(kHouseRows[0][kind]);
    addRow(kHouseRows[1][kind]);
  }
  addRow(kHandNumberRow);
  addRow(kTourneyNumberRow);

  return {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)", players,
          "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)", house};
}

std::vector<TDbStatementDef> AccountsWriteStatements() {
  std::string columns, params;
  for (std::string_view column : kPlayerColumns) {
    // Columns and placeholders are built in the same order, so PlayerUpdate's values must follow
    // kPlayerColumns: 42 names give 42 question marks.
    columns += (columns.empty() ? "" : ", ") + std::string(column);
    params += params.empty() ? "?" : ", ?";
  }
  return {
      {"PlayerUpdate", "REPLACE INTO Players (" + columns + ") VALUES(" + params + ")"},
      {"PlayerDelete", "DELETE FROM Players WHERE Player = ?"},
      {"AdminUpdate", "REPLACE INTO Admin (Name, Value) VALUES(?, ?)"},
      {"AdminDelete", "DELETE FROM Admin WHERE Name = ?"},
      {"HouseUpdate", "REPLACE INTO House (Name, Value) VALUES(?, ?)"},
  };
}

}  // namespace vl
