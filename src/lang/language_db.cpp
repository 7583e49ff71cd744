/*
 * Keeps the Language table's rows in memory after load, answers reads from that copy and writes
 * changes straight to the file. LoadRows fills three parallel structures: the keys in file order,
 * their five texts, and a key-to-position map. ReadSettingsList copies rows into TLangVar slots
 * and adds empty rows for keys the file lacks. The save methods and ApplyEdits send multi-row
 * writes through WriteRows, which runs them in one transaction, and report failures both in the
 * error log and as TLanguageDBError.
 */
#include "lang/language_db.h"

#include <map>

#include "core/logs/log_data.h"

namespace vl {

namespace {

constexpr std::string_view kSelectSql =
    "SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language";
constexpr std::string_view kReplaceSql =
    "REPLACE INTO Language (Property, Lang1, Lang2, Lang3, Lang4, Lang5) VALUES(?, ?, ?, ?, ?, ?)";

std::vector<std::string> CreateStatements() {
  return {
      "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
      "Lang4 TEXT, Lang5 TEXT)",
  };
}

// Write failures go to the error log where they happen, whoever called.
const std::string& Logged(const std::string& error) {
  if (!error.empty()) LogData().AddError(error);
  return error;
}

void BindRow(TStatement& st, const std::string& key, const std::array<std::string, kLanguageCount>& values) {
  st.Bind(1, key);
  for (int i = 0; i < kLanguageCount; ++i) st.Bind(i + 2, values[static_cast<std::size_t>(i)]);
}

}  // namespace

TLanguageDB::TLanguageDB() : TKeptOpenStore(std::string(kFileName), CreateStatements()) {}

void TLanguageDB::LoadRows(TDatabase& db, bool) {
  // Cleared first so that a second load does not leave rows of the earlier file behind.
  keyList_.clear();
  values_.clear();
  index_.clear();
  TStatement st = db.Prepare(kSelectSql);
  while (st.NextRow()) {
    TRow row;
    for (int i = 0; i < kLanguageCount; ++i) row[static_cast<std::size_t>(i)] = st.ColumnText(i + 1);
    std::string key = st.ColumnText(0);
    // The map stores the row's position, which equals keyList_.size() before the push; e.g. the
    // third row read gets index 2 in both vectors.
    index_.emplace(key, keyList_.size());
    keyList_.push_back(std::move(key));
    values_.push_back(std::move(row));
  }
}

std::vector<std::string> TLanguageDB::KeyList() {
  std::vector<std::string> keys;
  // Copied while the store's shared lock is held, so the caller gets a snapshot that later loads
  // or inserts cannot change.
  Read([&](TDatabase&) { keys = keyList_; });
  return keys;
}

TLanguageDB::TRow TLanguageDB::RowOf(const TLangVar& var) {
  TRow row;
  // Exact reads keep the stored text, so "%blank%" and all-blank slots are saved as typed, not as
  // their resolved meaning.
  for (int i = 0; i < kLanguageCount; ++i) row[static_cast<std::size_t>(i)] = var.Value(i + 1, true);
  return row;
}

std::string TLanguageDB::ReadSettings(TLangVar& var) {
  TLangVar* one[] = {&var};
  return ReadSettingsList(one);
}

std::string TLanguageDB::ReadSettingsList(std::span<TLangVar* const> vars) {
  std::vector<TLangVar*> missing;
  // Not ready: nothing was read, so every string keeps only its default.
  bool ready = Read([&](TDatabase&) {
    for (TLangVar* var : vars) {
      if (var->IsHeading()) continue;
      auto it = index_.find(var->GetKey());
      for (int n = 1; n <= kLanguageCount; ++n) {
        // A key the file lacks gets empty slots 1..5, which Value turns into the English default.
        var->SetValue(n, it == index_.end() ? std::string()
                                            : values_[it->second][static_cast<std::size_t>(n - 1)]);
      }
      if (it == index_.end()) missing.push_back(var);
    }
  });
  if (!ready) {
    for (TLangVar* var : vars) {
      if (var->IsHeading()) continue;
      for (int n = 1; n <= kLanguageCount; ++n) var->SetValue(n, {});
    }
    return {};
  }
  if (missing.empty()) return {};

  // A new version's keys, or every key of a new file: one transaction rather
  // than a disk sync per row.
  std::vector<TRowWrite> rows;
  rows.reserve(missing.size());
  // The rows point at the strings' own keys, so the vars must stay alive until the write below is
  // over.
  for (TLangVar* var : missing) rows.push_back({&var->GetKey(), TRow{}});
  std::string error;
  Modify([&](TDatabase& db) {
    error = WriteRows(db, rows);
    if (!error.empty()) return;
    // Memory is updated only after the rows are on disk, so a failed write leaves index_ without
    // these keys and the next read finds them missing again.
    for (TLangVar* var : missing) {
      index_.emplace(var->GetKey(), keyList_.size());
      keyList_.push_back(var->GetKey());
      values_.push_back(TRow{});
    }
  });
  return Logged(error);
}

void TLanguageDB::SaveSettings(const TLangVar& var) {
  // A heading has no key and so no row.
  if (var.GetKey().empty()) return;
  std::string error;
  const bool ready = Modify([&](TDatabase& db) {
    try {
      TStatement st = db.Prepare(kReplaceSql);
      BindRow(st, var.GetKey(), RowOf(var));
      const int rc = st.Step();
      if (rc != kSqliteOk && rc != kSqliteDone) error = FileName() + " step error, code " + std::to_string(rc);
    } catch (const std::exception& e) {
      error = FileName() + " write error: " + e.what();
    }
  });
  // The refusal is raised without logging; only write errors go to the error log.
  if (!ready) throw TLanguageDBError(std::string(kNotReadyText));
  if (!Logged(error).empty()) throw TLanguageDBError(error);
}

void TLanguageDB::SaveSettingsList(std::span<const TLangVar* const> vars) {
  std::vector<TRowWrite> rows;
  rows.reserve(vars.size());
  for (const TLangVar* var : vars) {
    if (!var->GetKey().empty()) rows.push_back({&var->GetKey(), RowOf(*var)});
  }
  SaveRows(rows);
}

void TLanguageDB::SaveSettingsList(std::span<TLangVar* const> vars) {
  std::vector<const TLangVar*> list(vars.begin(), vars.end());
  SaveSettingsList(std::span<const TLangVar* const>(list));
}

void TLanguageDB::SaveRows(std::span<const TRowWrite> rows) {
  std::string error;
  if (!Modify([&](TDatabase& db) { error = WriteRows(db, rows); }))
    throw TLanguageDBError(std::string(kNotReadyText));
  if (!Logged(error).empty()) throw TLanguageDBError(error);
}

std::string TLanguageDB::WriteRows(TDatabase& db, std::span<const TRowWrite> rows) const {
  // An empty list writes nothing and opens no transaction.
  if (rows.empty()) return {};
  try {
    TTransaction tx(db);
    TStatement st = db.Prepare(kReplaceSql);
    for (const TRowWrite& row : rows) {
      // One prepared statement is reused for every row; Reset before each bind readies it for the
      // next row.
      st.Reset();
      BindRow(st, *row.key, row.values);
      const int rc = st.Step();
      // The transaction guard rolls back: a list is stored whole or not at all.
      if (rc != kSqliteOk && rc != kSqliteDone)
        return FileName() + " write error, code " + std::to_string(rc);
    }
    // Releases the prepared statement before the commit so that it is no longer in use when the
    // transaction ends.
    st = TStatement();
    const int rc = tx.CommitCode();
    if (rc != kSqliteOk) {
      return FileName() + " commit error, SQLite code " + std::to_string(rc) + " (" +
             db.ErrorMessage() + ")";
    }
    return {};
  } catch (const std::exception& e) {
    return FileName() + " write error: " + e.what();
  }
}

void TLanguageDB::ApplyEdits(std::span<const TLangEdit> edits) {
  for (const TLangEdit& edit : edits) {
    // Every edit is checked before anything is written, so one bad edit refuses the whole list.
    if (edit.var == nullptr || edit.var->IsHeading())
      throw TLanguageDBError("Language string edit without a key");
    if (edit.language < 0 || edit.language > kLanguageCount)
      throw TLanguageDBError("Language number out of range: " + std::to_string(edit.language));
  }
  std::string error;
  const bool ready = Modify([&](TDatabase& db) {
    // The rows as they will be, several edits of one string merged.
    std::map<TLangVar*, TRow> pending;
    for (const TLangEdit& edit : edits) {
      auto [it, added] = pending.try_emplace(edit.var);
      // A string's row starts from its current slots 1..5, and later edits of the same slot
      // overwrite earlier ones; e.g. slot 2 set to "x" then "y" stores "y".
      if (added) it->second = RowOf(*edit.var);
      // A slot-0 edit changes no column, but its string still gets a row rewritten with its
      // current texts.
      if (edit.language > 0) it->second[static_cast<std::size_t>(edit.language - 1)] = edit.text;
    }
    std::vector<TRowWrite> rows;
    rows.reserve(pending.size());
    for (auto& [var, row] : pending) rows.push_back({&var->GetKey(), row});
    error = WriteRows(db, rows);
    if (!error.empty()) return;
    // Applied in the given order, so memory ends with the same last text per slot as the file.
    for (const TLangEdit& edit : edits) edit.var->SetValue(edit.language, edit.text);
  });
  if (!ready) throw TLanguageDBError(std::string(kNotReadyText));
  if (!Logged(error).empty()) throw TLanguageDBError(error);
}

}  // namespace vl
