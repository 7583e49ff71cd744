/*
 * Exercises the SQLite wrapper against a database file in a fresh temporary folder per test. It
 * covers binding by index and in order, reading columns and nulls, round-tripping text with a NUL
 * byte, error codes and messages, and transactions that commit or roll back. Each test creates
 * table T with Exec, then prepares and steps statements.
 */
#include "core/db/sqlite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/db_file.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::TempFolder;

// Steps the statement until NextRow reports no more rows, so a query with no rows yields an empty
// vector.
std::vector<std::string> Column0(TDatabase& db, const std::string& sql) {
  std::vector<std::string> out;
  TStatement st = db.Prepare(sql);
  while (st.NextRow()) out.push_back(st.ColumnText(0));
  return out;
}

TEST(SqliteTest, BindsByIndexAndInOrderAndReadsColumns) {
  TempFolder dir;
  TDatabase db(dir / "a.db");
  db.Exec("CREATE TABLE T (Id INTEGER PRIMARY KEY, A TEXT, B TEXT)");

  TStatement ins = db.Prepare("INSERT INTO T (A, B) VALUES (?, ?)");
  // Binding out of order shows that Bind addresses parameters by one-based index; it returns the
  // statement, so binds can chain.
  ins.Bind(2, "second").Bind(1, "first");
  EXPECT_EQ(ins.Step(), kSqliteDone);
  EXPECT_EQ(db.LastInsertRowId(), 1);
  ins.Reset();
  // BindAll fills parameters in order; the quote-laden text goes in as a bound value, so it reads
  // back unchanged and the table survives.
  ins.BindAll(std::string("x\"'; DROP TABLE T; --"), std::int64_t{42});
  ins.Run();
  EXPECT_EQ(db.LastInsertRowId(), 2);
  ins.Reset();
  ins.BindNull(1).Bind(2, "n");
  ins.Run();

  TStatement sel = db.Prepare("SELECT A, B FROM T ORDER BY Id");
  ASSERT_EQ(sel.ColumnCount(), 2);
  ASSERT_TRUE(sel.NextRow());
  EXPECT_EQ(sel.ColumnText(0), "first");
  EXPECT_EQ(sel.ColumnText(1), "second");
  ASSERT_TRUE(sel.NextRow());
  EXPECT_EQ(sel.ColumnText(0), "x\"'; DROP TABLE T; --");
  EXPECT_EQ(sel.ColumnInt(1), 42);
  ASSERT_TRUE(sel.NextRow());
  // A bound null reads back as null, and ColumnText turns it into an empty string.
  EXPECT_TRUE(sel.ColumnIsNull(0));
  EXPECT_EQ(sel.ColumnText(0), "");
  EXPECT_FALSE(sel.NextRow());
}

TEST(SqliteTest, TextWithNulAndUtf8RoundTrips) {
  TempFolder dir;
  TDatabase db(dir / "a.db");
  db.Exec("CREATE TABLE T (A TEXT)");
  // The length argument keeps the space after the two UTF-8 bytes, and the NUL byte survives only
  // if binding and reading both use explicit lengths.
  const std::string text = std::string("caf\xC3\xA9 ", 6) + std::string(1, '\0') + "tail";
  const std::string values[] = {text};
  db.Run("INSERT INTO T (A) VALUES (?)", values);
  EXPECT_EQ(Column0(db, "SELECT A FROM T"), std::vector<std::string>{text});
}

TEST(SqliteTest, ErrorsCarryCodeAndMessage) {
  TempFolder dir;
  TDatabase db(dir / "a.db");
  db.Exec("CREATE TABLE T (A TEXT PRIMARY KEY)");
  try {
    db.Prepare("SELECT nope FROM T");
    FAIL() << "prepare of a bad statement succeeded";
  } catch (const TDbError& e) {
    EXPECT_NE(e.Code(), kSqliteOk);
    EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
  }
  const std::string row[] = {"k"};
  db.Run("INSERT INTO T (A) VALUES (?)", row);
  TStatement dup = db.Prepare("INSERT INTO T (A) VALUES (?)");
  dup.Bind(1, "k");
  // Step hands back the raw result code instead of throwing, while Run on the same duplicate key
  // throws TDbError.
  EXPECT_EQ(dup.Step(), 19);  // constraint
  EXPECT_THROW(db.Run("INSERT INTO T (A) VALUES (?)", row), TDbError);
  // Opening a missing file in kExisting mode throws and leaves no file behind.
  EXPECT_THROW(TDatabase(dir / "missing.db", TDatabase::OpenMode::kExisting), TDbError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

TEST(SqliteTest, TransactionCommitsOrRollsBack) {
  TempFolder dir;
  TDatabase db(dir / "a.db");
  db.Exec("CREATE TABLE T (A TEXT)");
  {
    TTransaction tx(db);
    db.Exec("INSERT INTO T VALUES ('kept')");
    tx.Commit();
    EXPECT_FALSE(tx.Active());
  }
  // Leaving the scope by an exception without Commit undoes the insert, so only the committed row
  // remains and no transaction stays open.
  try {
    TTransaction tx(db);
    db.Exec("INSERT INTO T VALUES ('lost')");
    throw std::runtime_error("failure inside the transaction");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Column0(db, "SELECT A FROM T"), std::vector<std::string>{"kept"});

  // Seen from a second connection, only committed rows exist.
  TDatabase other(dir / "a.db");
  EXPECT_EQ(Column0(other, "SELECT A FROM T"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace vl
