#pragma once
// PlayerData.db: every account's money and ticket transactions, the private
// notes players keep about each other, and each player's client settings.
// Writes are queued and written by the "VL_PlayerData" thread, one
// transaction per 100 ms pass; reads query the file on the caller's thread
// under the store's lock (so a read waits at most one batch). A read does
// not see writes still queued, except the transactions listing, which
// first waits for them.
//
// Player names in transactions are matched with the registry's case folding
// (Unicode aware), so a name looks up and deletes its own rows whatever the
// letter case.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/queued_store.h"
#include "core/logs/log_data.h"

namespace vl {

class TQueuedStore;

// The four parallel JSON arrays of a player's notes.
struct TNotesJson {
  std::string subject = "[]";
  std::string color = "[]";
  std::string chat = "[]";
  std::string note = "[]";
  int count = 0;
};

// The six parallel JSON arrays of a transaction listing.
struct TTransactionsJson {
  std::string date = "[]";
  std::string player = "[]";
  std::string currency = "[]";
  std::string change = "[]";
  std::string balance = "[]";
  std::string source = "[]";
  int count = 0;
};

// A player's notes as the HTTP API lists them (notes still scrambled;
// labels: every stored label name, the nameless label 0 first).
struct TNotesLists {
  std::vector<std::string> subject, color, chat, note, labels;
  int count = 0;
};

// One Transactions row before its date is stamped.
struct TTransactionLine {
  std::string player;
  std::string_view currency;
  std::string change;
  std::string balance;
  std::string source;
};

class TPlayerData : public TQueuedStoreOwner {
 public:
  static constexpr const char* kFileName = "PlayerData.db";

  explicit TPlayerData(TLogData& log = LogData());
  ~TPlayerData();
  TPlayerData(const TPlayerData&) = delete;
  TPlayerData& operator=(const TPlayerData&) = delete;

  // Opens or creates PlayerData.db and starts the writer. "" when ready,
  // else the version message (the store then stays not ready: writes are
  // dropped, reads give their empty results). Raises when the file cannot be
  // opened. A store already open is closed first.
  std::string OpenDB(const std::filesystem::path& dataFolder);
  // Writes what is queued, stops the writer and closes the file.
  void Close();
  bool DBReady() const;

  // ---- Writes (queued; ignored when not ready) ----
  // Only while the setting DBTransLog is "Yes".
  void AddTransaction(const std::string& Player, std::string_view Currency, const std::string& Change,
                      const std::string& Balance, const std::string& Source);
  // The lines of one booking, in order and as one write group.
  void AddTransactions(const std::vector<TTransactionLine>& lines);
  // Rows older than DBTransDays days (0: keep for ever).
  void ExpireTransactions();
  void DeleteTransactions(const std::string& Player);
  // A note with no label, chat shown and no text deletes the row.
  void SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                const std::string& Chat, const std::string& Note, bool Encrypt);
  // Stores a whole set of notes as the notes import and the API's notes
  // command give them: with Replace the author's notes are deleted first;
  // Notes.labels, the names of labels 1 to 10 (label 0 has none), become
  // the "*labels*" row, padded
  // to ten names (none: the row is removed); then every note. Encrypted
  // notes are stored as given, others scrambled. The caller has checked
  // that the four note lists have Count items.
  void SaveNotesSet(const std::string& Author, const TNotesLists& Notes, bool Replace, bool Encrypted);
  // The player's notes; with SubjectToo also every note about the player.
  void DeleteNotes(const std::string& Player, bool SubjectToo);
  void SaveSettings(const std::string& Player, const std::string& Value);
  void DeleteSettings(const std::string& Player);
  // An account's new name: its notes (written and written about), settings
  // and transactions move to it in one write. Rows are found by the old name
  // in any letter case.
  void RenamePlayer(const std::string& OldName, const std::string& NewName);

  // ---- Reads ----
  TNotesJson GetNotes(const std::string& Author);
  TNotesLists GetNotesAPI(const std::string& Author);
  // "{}" when there is none.
  std::string GetSettings(const std::string& Player);
  // Dates are local "YYYY-MM-DD HH:MM:SS" texts compared as text; Account
  // empty lists every player. UTC converts the listed dates. Waits until
  // the writes queued before the call are on file, so every booking made
  // before it is listed.
  TTransactionsJson GetTransactions(const std::string& DateStart, const std::string& DateEnd,
                                    const std::string& Account, bool UTC);

  static std::string NoteEncrypt(std::string_view Note);
  static std::string NoteDecrypt(std::string_view ENote);


 private:
  std::shared_ptr<TQueuedStore> Current() const override;
  void Queue(const std::string& statement, std::vector<std::string> values);

  TLogData& log_;
  mutable std::mutex lock_;  // guards current_
  std::shared_ptr<TQueuedStore> current_;
};

// The process's player data store.
TPlayerData& PlayerData();

}  // namespace vl
