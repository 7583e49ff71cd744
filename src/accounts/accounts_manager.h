#pragma once
// The accounts store: every player account in its registry, the house
// accounts, the admin rights profiles' rows, and Accounts.db with its writer
// thread "VL_Accounts".
//
// The books. Every chip movement is one booking made under the manager's
// books lock: the account changes (under its own lock), the house account and
// the player total change (under the house lock), the player's row and the
// House row are queued as one group (written by one transaction), and the
// transaction is recorded in PlayerData.db. So the sum of the house accounts
// and the player total stays the same in memory and in every state the file
// can be found in. Events, console refreshes and callbacks follow once the
// locks are released.
//
// Refusals. Nothing is booked while Accounts.db is not loaded (the booking
// could never be written, and the game server does not start then), nor on
// an account that was deleted (its row is gone; a later row write would bring
// it back with chips nobody holds). A refused booking changes nothing and
// writes "Booking refused for " + player + ": " + why + " (" + source + ")"
// to the error log; the caller gets false or 0.
//
// Lock order: books lock, then an account's lock, then the house lock, then
// the writers' queues. The hand number is drawn under the random source's
// lock and takes only the house lock and the writer's queue. A registry's lock is never held while an account's
// lock is taken.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/account_data.h"
#include "accounts/house_accounts.h"
#include "accounts/money.h"
#include "core/db/queued_store.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/objects/vl_object.h"

namespace vl {

class TPlayerData;
class TAcctSettings;

using TAccountList = VLObjectList<TAccountData>;

class TAccountsManager : public TQueuedStoreOwner {
 public:
  static constexpr const char* kFileName = "Accounts.db";

  explicit TAccountsManager(TPlayerData& playerData, TLogData& log = LogData(),
                            TGUIUpdate& updates = AccountsUpdate());
  ~TAccountsManager();
  TAccountsManager(const TAccountsManager&) = delete;
  TAccountsManager& operator=(const TAccountsManager&) = delete;

  // Opens or creates Accounts.db in the data folder, loads the house
  // accounts, the admin profiles' rows and every account, and starts the
  // writer. "" when loaded; else the version message, with nothing loaded
  // and the file untouched. Raises when the file cannot be opened or read.
  // Whatever was loaded before is written and closed first.
  std::string LoadAccounts(const std::filesystem::path& dataFolder);
  // Why Accounts.db is not loaded ("" once it is): the version message, or
  // "Accounts.db not open" before the first load.
  std::string LoadMessage() const;
  // Writes what is queued, stops the writer and closes the file. The
  // accounts stay in memory.
  void Close();
  bool DBReady() const;

  TAccountList& Accounts() { return accounts_; }
  THouseAccounts& House() { return house_; }
  TPlayerData& PlayerStore() { return playerData_; }
  TLogData& Log() { return log_; }
  TGUIUpdate& Updates() { return updates_; }

  // A new account with default fields, registered under its name; empty
  // when the name (in any letter case) is taken. Not saved yet.
  VLRef<TAccountData> AddAccount(const std::string& player);
  // A new account from a validated form: registered, the player's old
  // transactions deleted, the form applied with All (the starting balances
  // come out of the master accounts) and saved. Empty when the name is taken
  // or Accounts.db is not loaded.
  VLRef<TAccountData> NewAccount(TAcctSettings& form, const std::string& source);
  // DeleteRecord, then removal from the registry. False when not found (or
  // deleted meanwhile by another thread).
  bool DeleteAccount(const std::string& player, const std::string& source);

  // Queues a write record of Accounts.db ("AdminUpdate", "AdminDelete", ...);
  // an unknown statement raises std::invalid_argument.
  void QueueAdd(TDbRequest record);
  // Queues the row of every account, or of the modified ones only.
  void SaveAccounts(bool saveAll);
  // The Admin table as loaded: profile name -> value.
  std::map<std::string, std::string> AdminRows() const;


 private:
  friend class TAccountData;
  friend class THouseAccounts;
  struct TBookingNote;

  std::shared_ptr<TQueuedStore> Current() const override;
  void QueueGroupLocked(std::vector<TDbRequest> group);
  // Under the books lock (and the account's lock when acct is given): why a
  // booking must be refused, "" when it may go ahead.
  std::string RefusalLocked(const TAccountData* acct) const;
  void LogRefusal(const std::string& player, const std::string& why, const std::string& source);

  // The bookings behind TAccountData's balance operations.
  bool Credit(TAccountData& acct, TCurrency currency, TAmount chips, const std::string& source,
              const THouseSide& house);
  TAmount Debit(TAccountData& acct, TCurrency currency, TAmount chips, const std::string& source,
                TAllowNegative allow, const THouseSide& house);
  TAmount SetBalance(TAccountData& acct, TCurrency currency, TAmount chips, const std::string& source,
                     const THouseSide& house);
  TAmount Transfer(TAccountData& from, TAccountData& to, TCurrency currency, TAmount chips,
                   const std::string& sourceOut, const std::string& sourceIn);
  void Save(TAccountData& acct);
  // False when the account was already deleted.
  bool DeleteRecord(TAccountData& acct, TAmount& bal, TAmount& bal2, const std::string& source);
  void Rename(TAccountData& acct, std::string_view name);
  // The house side of a booking, under the books lock.
  void HouseInc(THouseKind account, TCurrency currency, TAmount amount, const std::string& source,
                TAmount* newBalance, TAmount* net, bool set);
  // Moves amount, or with set what brings to's balance to amount (worked
  // out under the books lock); returns what moved.
  TAmount HouseTransfer(THouseKind from, THouseKind to, TCurrency currency, TAmount amount,
                        const std::string& source, bool set = false);
  void QueueHouseNumber(std::string_view row, std::int64_t value);
  void Announce(const TBookingNote& note);

  TPlayerData& playerData_;
  TLogData& log_;
  TGUIUpdate& updates_;
  TAccountList accounts_;
  THouseAccounts house_;

  mutable std::mutex books_;      // the books lock
  mutable std::mutex storeLock_;  // guards current_ and adminRows_ (held only to copy them)
  std::shared_ptr<TQueuedStore> current_;
  std::map<std::string, std::string> adminRows_;
  std::string loadMessage_ = std::string(kFileName) + " not open";  // guarded by storeLock_
};

// The process's accounts manager, registry and house accounts.
TAccountsManager& AccountsManager();
inline THouseAccounts& HouseAccounts() { return AccountsManager().House(); }

}  // namespace vl
