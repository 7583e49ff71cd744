/*
 * Wraps the SQLite C API in move-only owners. TDatabase owns a connection handle, TStatement owns
 * a prepared statement and keeps the connection it came from only to read error messages, and
 * TTransaction issues BEGIN and rolls back on destruction unless COMMIT succeeded. Failures become
 * TDbError, with the message picked by MessageOf. Close uses sqlite3_close_v2, which defers
 * freeing the handle while statements are still unfinalized instead of failing; db_ is cleared
 * either way.
 */
#include "core/db/sqlite.h"

#include <sqlite3.h>

#include <climits>

namespace vl {

namespace {

// The connection's message describes only its latest error, so it is used only when that error's
// code equals rc. Otherwise, or with no connection, SQLite's generic text for rc is returned.
std::string MessageOf(sqlite3* db, int rc) {
  if (db != nullptr && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

int SqlLength(std::string_view sql) {
  // SQLite takes the length as an int, so longer text raises SQLITE_TOOBIG instead of being cut
  // short by the cast.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) throw TDbError(SQLITE_TOOBIG, "SQL text too long");
  return static_cast<int>(sql.size());
}

}  // namespace

// ---- TStatement ----

TStatement& TStatement::operator=(TStatement&& other) noexcept {
  if (this != &other) {
    // Finalizing the statement held now keeps it from leaking; sqlite3_finalize on a null pointer
    // does nothing.
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

TStatement::~TStatement() { sqlite3_finalize(stmt_); }

void TStatement::Check(int rc, const char* what) const {
  // Only SQLITE_OK passes; the message is prefixed with the operation, as in "Bind: ...".
  if (rc != SQLITE_OK) throw TDbError(rc, std::string(what) + ": " + MessageOf(db_, rc));
}

TStatement& TStatement::Bind(int index, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw TDbError(SQLITE_TOOBIG, "Bound text too long");
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may end right after this
  // call.
  Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
        "Bind");
  return *this;
}

TStatement& TStatement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value), "Bind");
  return *this;
}

TStatement& TStatement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt_, index), "Bind");
  return *this;
}

TStatement& TStatement::BindTexts(std::span<const std::string> values) {
  int index = 0;
  // The pre-increment makes the first value bind to parameter 1; an empty span binds nothing.
  for (const auto& v : values) Bind(++index, v);
  return *this;
}

int TStatement::Step() { return sqlite3_step(stmt_); }

bool TStatement::NextRow() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as SQLITE_BUSY after the busy timeout, raises.
  throw TDbError(rc, MessageOf(db_, rc));
}

void TStatement::Run() {
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_DONE) {
    // The message is read before the reset, because the reset can change the connection's error
    // state.
    std::string message = MessageOf(db_, rc);
    sqlite3_reset(stmt_);
    throw TDbError(rc, message);
  }
}

void TStatement::Reset() { sqlite3_reset(stmt_); }

void TStatement::ClearBindings() { sqlite3_clear_bindings(stmt_); }

int TStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string TStatement::ColumnText(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  // A NULL column gives a null pointer. The text is read before its byte count, so the count
  // refers to the text form.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool TStatement::ColumnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t TStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

// ---- TDatabase ----

TDatabase& TDatabase::operator=(TDatabase&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

TDatabase::~TDatabase() { Close(); }

void TDatabase::Open(const std::filesystem::path& path, OpenMode mode) {
  // Any earlier connection is closed first, so a failed open leaves the object closed.
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (mode == OpenMode::kCreate) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed sqlite3_open_v2 can still hand back a handle, which must be closed; its message is
    // read before closing.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw TDbError(rc, message);
  }
  db_ = db;
  // Plain codes keep results comparable with kSqliteOk, kSqliteRow and kSqliteDone.
  sqlite3_extended_result_codes(db_, 0);
  // Only this process uses the files; a short wait covers a checkpoint or a
  // second connection of a per-operation store.
  sqlite3_busy_timeout(db_, 5000);
}

void TDatabase::Close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void TDatabase::Exec(std::string_view sql) {
  int rc = ExecCode(sql);
  if (rc != SQLITE_OK) throw TDbError(rc, ErrorMessage());
}

int TDatabase::ExecCode(std::string_view sql) {
  // Returning SQLITE_MISUSE makes Exec raise with ErrorMessage's "Database not open".
  if (db_ == nullptr) return SQLITE_MISUSE;
  // sqlite3_exec wants a terminated string.
  std::string text(sql);
  return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

TStatement TDatabase::Prepare(std::string_view sql) {
  if (db_ == nullptr) throw TDbError(SQLITE_MISUSE, "Database not open");
  sqlite3_stmt* stmt = nullptr;
  // sqlite3_prepare_v2 compiles only the first statement; the tail pointer is null, so any text
  // after it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), SqlLength(sql), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw TDbError(rc, MessageOf(db_, rc));
  }
  // Text holding only blanks or comments prepares without error but yields no statement.
  if (stmt == nullptr) throw TDbError(SQLITE_MISUSE, "Empty SQL statement");
  return TStatement(db_, stmt);
}

void TDatabase::Run(std::string_view sql, std::span<const std::string> values) {
  TStatement st = Prepare(sql);
  st.BindTexts(values);
  st.Run();
}

std::int64_t TDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int TDatabase::Changes() const { return sqlite3_changes(db_); }

int TDatabase::ErrorCode() const { return db_ != nullptr ? sqlite3_errcode(db_) : SQLITE_MISUSE; }

std::string TDatabase::ErrorMessage() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "Database not open";
}

// Autocommit is off exactly while a transaction is open.
bool TDatabase::InTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

// ---- TTransaction ----

TTransaction::TTransaction(TDatabase& db) : db_(db) {
  // If BEGIN raises, the constructor never finishes and no destructor runs, so no ROLLBACK is
  // attempted.
  db_.Exec("BEGIN");
  active_ = true;
}

TTransaction::~TTransaction() {
  if (active_) Rollback();
}

void TTransaction::Commit() {
  int rc = CommitCode();
  if (rc != SQLITE_OK) {
    // The message is taken before Rollback, which runs more SQL on the connection.
    std::string message = db_.ErrorMessage();
    Rollback();
    throw TDbError(rc, message);
  }
}

int TTransaction::CommitCode() {
  int rc = db_.ExecCode("COMMIT");
  // After a failed COMMIT, active_ stays true, so the destructor still rolls back.
  if (rc == SQLITE_OK) active_ = false;
  return rc;
}

void TTransaction::Rollback() {
  // Clearing the flag first makes a later Rollback or the destructor a no-op. ExecCode never
  // raises, so this is usable from the destructor.
  active_ = false;
  // After some errors SQLite has already rolled back; then there is nothing to undo.
  if (db_.InTransaction()) db_.ExecCode("ROLLBACK");
}

}  // namespace vl
