#pragma once
// Language.db: the operator's translations, one row per key with the texts of
// languages 1 to 5. Kept open for the whole run; writes go straight to the
// file under the store's lock, on the caller's thread.

#include <array>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/kept_open_store.h"
#include "lang/lang_var.h"

namespace vl {

// A refused or failed write to Language.db; what() is the text for the user.
class TLanguageDBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One change from the language editor: the text of one slot of one string.
struct TLangEdit {
  TLangVar* var;
  int language;  // 0..5; slot 0 lives in memory only
  std::string text;
};

class TLanguageDB : public TKeptOpenStore {
 public:
  static constexpr std::string_view kFileName = "Language.db";

  TLanguageDB();

  // Opens or creates the file in the data folder and reads every row.
  // Returns the version message when the file is of another version (the
  // store then stays not ready and never writes), else the empty text.
  // Raises when the file cannot be opened or read.
  std::string LoadSettings(const std::filesystem::path& dataFolder) { return Open(dataFolder); }
  bool Ready() const { return DBReady(); }

  // Sets slots 1..5 of the string from its row as read at load. A key the
  // file lacks gets empty slots and, when the store is ready, an empty row.
  // Returns the write error (already in the error log), "" when none.
  std::string ReadSettings(TLangVar& var);
  // The same for many strings; all the new rows go in one transaction.
  std::string ReadSettingsList(std::span<TLangVar* const> vars);

  // Stores slots 1..5 of the string (a heading is skipped). Raises
  // TLanguageDBError when the store is not ready or the write fails; a
  // failed write is also written to the error log.
  void SaveSettings(const TLangVar& var);
  // Stores every string in one transaction: all of them or, on an error,
  // none. Raises as SaveSettings does.
  void SaveSettingsList(std::span<const TLangVar* const> vars);
  void SaveSettingsList(std::span<TLangVar* const> vars);

  // The editor's changes, all or nothing: stored in one transaction and only
  // then set on the strings. When the store is not ready or the write fails
  // nothing changes, in memory or on disk, and TLanguageDBError is raised.
  void ApplyEdits(std::span<const TLangEdit> edits);

  // The keys read from the file at load, in file order.
  std::vector<std::string> KeyList();

  // Text of the refusal when the store is not ready.
  static constexpr std::string_view kNotReadyText =
      "Language.db is not open; language changes cannot be saved";

 protected:
  void LoadRows(TDatabase& db, bool created) override;
  std::string NotOpenText() const override { return "Langauge.db not open"; }

 private:
  using TRow = std::array<std::string, kLanguageCount>;  // Lang1..Lang5
  struct TRowWrite {
    const std::string* key;
    TRow values;
  };
  static TRow RowOf(const TLangVar& var);
  // Writes the rows in one transaction; the error text, "" on success.
  std::string WriteRows(TDatabase& db, std::span<const TRowWrite> rows) const;
  // Runs the rows under the store's lock and raises on refusal or failure.
  void SaveRows(std::span<const TRowWrite> rows);

  // Filled at load under the store's exclusive lock, read under its shared lock.
  std::vector<std::string> keyList_;
  std::vector<TRow> values_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace vl
