#pragma once
// A thin RAII layer over SQLite: a connection, prepared statements with bound
// parameters (never text pasted into SQL) and a transaction guard that rolls
// back unless committed. Every failure raises TDbError carrying SQLite's code
// and message; Step() alone hands back the raw code, because the stores turn
// step results into their own error texts.
//
// A connection is not locked here: each store guards its connection with its
// own lock (see store_file.h).

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace vl {

// SQLite's result codes the stores test.
inline constexpr int kSqliteOk = 0;
inline constexpr int kSqliteRow = 100;
inline constexpr int kSqliteDone = 101;

class TDbError : public std::runtime_error {
 public:
  TDbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class TStatement {
 public:
  TStatement() = default;
  TStatement(TStatement&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}
  TStatement& operator=(TStatement&& other) noexcept;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  ~TStatement();

  bool Valid() const { return stmt_ != nullptr; }

  // Parameters are numbered from 1, as in SQL's "?".
  TStatement& Bind(int index, std::string_view text);
  TStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  TStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  TStatement& Bind(int index, std::int64_t value);
  TStatement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  TStatement& BindNull(int index);
  // Binds the values to parameters 1, 2, ... in order.
  TStatement& BindTexts(std::span<const std::string> values);
  template <typename... Args>
  TStatement& BindAll(const Args&... args) {
    int index = 0;
    (Bind(++index, args), ...);
    return *this;
  }

  // One step; SQLite's raw result code (kSqliteRow, kSqliteDone or an error).
  int Step();
  // Steps to the next row: true on a row, false when done; raises on error.
  bool NextRow();
  // Steps a statement that returns no rows; raises unless it reports done.
  void Run();
  // Makes the statement ready to step again; bindings are kept.
  void Reset();
  void ClearBindings();

  int ColumnCount() const;
  // The column's text; NULL reads as "".
  std::string ColumnText(int column) const;
  bool ColumnIsNull(int column) const;
  std::int64_t ColumnInt(int column) const;

 private:
  friend class TDatabase;
  TStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void Check(int rc, const char* what) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class TDatabase {
 public:
  enum class OpenMode {
    kCreate,    // create the file when missing
    kExisting,  // fail when the file is missing
  };

  TDatabase() = default;
  explicit TDatabase(const std::filesystem::path& path, OpenMode mode = OpenMode::kCreate) {
    Open(path, mode);
  }
  TDatabase(TDatabase&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  TDatabase& operator=(TDatabase&& other) noexcept;
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;
  ~TDatabase();

  // Raises TDbError when the file cannot be opened.
  void Open(const std::filesystem::path& path, OpenMode mode = OpenMode::kCreate);
  // Statements prepared on this connection must be gone before it closes.
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Runs SQL text without parameters (schema, BEGIN, VACUUM ...); raises on error.
  void Exec(std::string_view sql);
  // The same, handing back SQLite's code instead of raising.
  int ExecCode(std::string_view sql);
  TStatement Prepare(std::string_view sql);
  // Prepares, binds the values in order and runs a statement that returns no rows.
  void Run(std::string_view sql, std::span<const std::string> values = {});

  std::int64_t LastInsertRowId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;
  // The last error of this connection.
  int ErrorCode() const;
  std::string ErrorMessage() const;
  bool InTransaction() const;

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN on construction; the destructor rolls back unless Commit() succeeded.
class TTransaction {
 public:
  explicit TTransaction(TDatabase& db);
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  ~TTransaction();

  // Raises TDbError when COMMIT fails; the transaction is then rolled back.
  void Commit();
  // COMMIT handing back SQLite's code (kSqliteOk on success); a failed
  // commit is rolled back by the destructor.
  int CommitCode();
  void Rollback();
  bool Active() const { return active_; }

 private:
  TDatabase& db_;
  bool active_ = false;
};

}  // namespace vl
