#pragma once
// The accounts store: every player account in its registry, the house
// accounts, the admin rights profiles' rows, and Accounts.db with its writer
// thread "VL_Accounts".
//
// The books. Every chip movement is one call of Book under the manager's
// books lock: both sides change (a player under the account's own lock, a
// house account and the player total under the house lock), their rows are
// queued as one group (written by one transaction), and the players' lines
// are recorded in PlayerData.db as one group. So the sum of the house
// accounts and the player total stays the same in memory and in every state
// the file can be found in, except for what the outside adds to or takes from
// a house account (the master account's grants). Events, console refreshes
// and callbacks follow once the locks are released.
//
// Refusals. Nothing is booked while Accounts.db is not loaded (the booking
// could never be written, and the game server does not start then), nor on
// an account that was deleted (its row is gone; a later row write would bring
// it back with chips nobody holds), nor in an unknown currency or between a
// player and the outside. A refused booking changes nothing and writes
// "Booking refused for " + player + ": " + why + " (" + source + ")" to the
// error log.
//
// Lock order: books lock, then an account's lock, then the house lock, then
// the writers' queues. The hand number is drawn under the random source's
// lock and takes only the house lock and the writer's queue. A registry's lock is never held while an account's
// lock is taken.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/account_data.h"
#include "accounts/account_hooks.h"
#include "accounts/booking.h"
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

  // Installs what the subsystems above lend the accounts (nullptr removes
  // it); it must outlive its use. Hooks() gives the installed ones, or ones
  // that do nothing.
  void SetHooks(IAccountHooks* hooks) { hooks_.store(hooks); }
  IAccountHooks& Hooks() {
    IAccountHooks* hooks = hooks_.load();
    return hooks != nullptr ? *hooks : noHooks_;
  }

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

  // Books one chip movement (see TBooking). Any thread; takes the money
  // locks in their order.
  [[nodiscard]] TBookingResult Book(const TBooking& booking);

 private:
  friend class TAccountData;
  friend class THouseAccounts;
  struct TPlayerNote;
  struct THouseNote;
  struct TBookingNote;

  std::shared_ptr<TQueuedStore> Current() const override;
  void QueueGroupLocked(std::vector<TDbRequest> group);
  // Under the books lock (and the account's lock when acct is given): why a
  // booking must be refused, "" when it may go ahead.
  std::string RefusalLocked(const TAccountData* acct) const;
  void LogRefusal(const std::string& player, const std::string& why, const std::string& source);

  void Save(TAccountData& acct);
  // False when the account was already deleted.
  bool DeleteRecord(TAccountData& acct, TBalances& taken, const std::string& source);
  void Rename(TAccountData& acct, std::string_view name);
  // A side's balance, under the books lock (0 for the outside).
  TAmount BalanceLocked(const TLedgerSide& side, TCurrency currency) const;
  // Why the booking can never be made, "" when it can.
  static std::string ShapeError(const TBooking& booking);
  // How a side is named in a refusal.
  static std::string SideName(const TLedgerSide& side, TCurrency currency);
  void QueueHouseNumber(std::string_view row, std::int64_t value);
  void Announce(const TBookingNote& note);

  TPlayerData& playerData_;
  TLogData& log_;
  TGUIUpdate& updates_;
  std::atomic<IAccountHooks*> hooks_{nullptr};
  IAccountHooks noHooks_;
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
