#include "accounts/accounts_manager.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <shared_mutex>
#include <utility>

#include "accounts/account_hooks.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "accounts/players_table.h"
#include "core/helpers/amount.h"
#include "core/settings/settings_table.h"

namespace vl {

namespace {

std::size_t Cur(TCurrency c) { return static_cast<std::size_t>(CurrencyIndex(c)); }
std::string Signed(TAmount amount) { return (amount >= 0 ? "+" : "") + FormatAmount(amount); }

// A stored text with its line breaks turned to blanks: rows are read back
// whole, and no account field may hold a line break.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

using TLoadedRow = std::array<std::optional<std::string>, kPlayerColumns.size()>;

class TAccountsStore final : public TQueuedStore {
 public:
  explicit TAccountsStore(TLogData& log)
      : TQueuedStore(TAccountsManager::kFileName, "VL_Accounts", AccountsCreateStatements(),
                     AccountsWriteStatements(), log) {}

  std::map<std::string, std::string> adminRows;
  std::map<std::string, std::string> houseRows;
  std::vector<TLoadedRow> playerRows;

 protected:
  void LoadRows(TDatabase& db, bool) override {
    TStatement admin = db.Prepare("SELECT Name, Value FROM Admin");
    while (admin.NextRow()) adminRows[admin.ColumnText(0)] = admin.ColumnText(1);
    TStatement house = db.Prepare("SELECT Name, Value FROM House");
    while (house.NextRow()) houseRows[house.ColumnText(0)] = house.ColumnText(1);

    // Columns by name: unknown ones are ignored, missing ones keep defaults.
    std::vector<int> columnIndex;
    TStatement info = db.Prepare("PRAGMA table_info(Players)");
    while (info.NextRow()) columnIndex.push_back(PlayerColumnIndex(info.ColumnText(1)));
    TStatement players = db.Prepare("SELECT * FROM Players");
    while (players.NextRow()) {
      TLoadedRow row;
      const int count = std::min<int>(players.ColumnCount(), static_cast<int>(columnIndex.size()));
      for (int i = 0; i < count; ++i) {
        const int index = columnIndex[static_cast<std::size_t>(i)];
        if (index >= 0 && !players.ColumnIsNull(i)) row[static_cast<std::size_t>(index)] = OneLine(players.ColumnText(i));
      }
      playerRows.push_back(std::move(row));
    }
  }

  // A player row is named by its name and balances: the rest of it holds a
  // password hash and codes that have no place in a log.
  std::string DescribeRequest(const TDbRequest& request) const override {
    if (request.statement != "PlayerUpdate" || request.values.size() != kPlayerColumns.size()) {
      return TQueuedStore::DescribeRequest(request);
    }
    auto value = [&](std::string_view column) {
      return request.values[static_cast<std::size_t>(PlayerColumnIndex(column))];
    };
    return "PlayerUpdate (" + value("Player") + ", Balance " + value("Balance") + ", Balance2 " +
           value("Balance2") + ")";
  }
};

bool CallbackWanted(TCurrency currency) {
  return GlobalVar().Running() && SysVar(vtCallbackEnable).GetbValue() &&
         SysVar(currency == TCurrency::Primary ? vtCallbackBalance : vtCallbackBalance2).GetbValue();
}

}  // namespace

// What a booking announces once the locks are released.
struct TAccountsManager::TBookingNote {
  enum TKind { kCredit, kDebit, kSet };
  TKind kind = kCredit;
  std::string player;
  TCurrency currency = TCurrency::Primary;
  TAmount amount = 0;   // credited, taken, or the balance set
  TAmount change = 0;   // signed change of the balance
  TAmount balance = 0;  // after
  std::string source;
  bool houseBooked = false;
  THouseAccounts::TRowChange house{};
  std::string houseSource;
};

TAccountsManager::TAccountsManager(TPlayerData& playerData, TLogData& log, TGUIUpdate& updates)
    : TQueuedStoreOwner(kFileName), playerData_(playerData), log_(log), updates_(updates), house_(*this) {}

TAccountsManager::~TAccountsManager() { Close(); }

std::shared_ptr<TQueuedStore> TAccountsManager::Current() const {
  std::lock_guard lock(storeLock_);
  return current_;
}

std::string TAccountsManager::LoadMessage() const {
  std::lock_guard lock(storeLock_);
  return loadMessage_;
}

bool TAccountsManager::DBReady() const {
  auto current = Current();
  return current && current->DBReady();
}

std::string TAccountsManager::LoadAccounts(const std::filesystem::path& dataFolder) {
  Close();
  std::lock_guard books(books_);
  accounts_.Clear();
  house_.Reset();
  auto open = std::make_shared<TAccountsStore>(log_);
  const std::string message = open->Open(dataFolder);
  if (!message.empty()) {
    // Kept (not ready) so that a vacuum reports the file as not open.
    std::lock_guard lock(storeLock_);
    current_ = std::move(open);
    adminRows_.clear();
    loadMessage_ = message;
    return message;
  }
  TAccountsStore& store = *open;

  house_.Load(store.houseRows);
  for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) {
    const std::string suffix = c == TCurrency::Primary ? "" : "2";
    if (const TAmount ring = house_.Balance(hkRing, c); ring != 0) {
      log_.AddError("Unexpected balance (" + FormatAmount(ring) + ") in House Ring" + suffix + " account at startup");
    }
    if (const TAmount tourney = house_.Balance(hkTourney, c); tourney > 0) {
      log_.AddError("Unexpected balance (" + FormatAmount(tourney) + ") in House Tourney" + suffix +
                    " account at startup");
    }
  }

  // Each row goes through one account form, as an edit would, balances aside.
  TAcctSettings form(*this);
  const std::size_t balanceIndex = static_cast<std::size_t>(PlayerColumnIndex("Balance"));
  const std::size_t balance2Index = static_cast<std::size_t>(PlayerColumnIndex("Balance2"));
  for (TLoadedRow& row : store.playerRows) {
    if (!row[0] || row[0]->empty()) continue;
    for (std::size_t i = 0; i < row.size(); ++i) {
      TAcctProp& prop = *form.DBList[i].second;
      prop.canEdit = row[i].has_value() && i != balanceIndex && i != balance2Index;
      if (row[i]) prop.Value = *row[i];
    }
    auto acct = std::make_shared<TAccountData>(*this, *row[0]);
    const TAmount balance = row[balanceIndex] ? ParseAmount(*row[balanceIndex], 0) : 0;
    const TAmount balance2 = row[balance2Index] ? ParseAmount(*row[balance2Index], 0) : 0;
    acct->LoadBalance(balance);
    acct->LoadBalance2(balance2);
    form.SaveTo(*acct, false, "", "");
    acct->SetModified(false);
    if (!accounts_.AddKeyObject(*row[0], acct)) {
      // Names are unique without regard to letter case. The row stays in the
      // file untouched (rows are keyed by the exact name), and the operator
      // is told what it holds.
      auto first = accounts_.GetKeyObject(*row[0]);
      log_.AddError("Accounts.db row " + *row[0] + " (balance " + FormatAmount(balance) + ", balance2 " +
                    FormatAmount(balance2) + ") not loaded: its name differs from row " +
                    (first ? first->Player() : std::string("?")) +
                    " only in letter case; it stays in the file until an operator merges it");
      continue;
    }
    house_.AddPlayersLocked(TCurrency::Primary, acct->Balance());
    house_.AddPlayersLocked(TCurrency::Secondary, acct->Balance2());
  }

  std::lock_guard lock(storeLock_);
  adminRows_ = std::move(store.adminRows);
  store.houseRows.clear();
  store.playerRows.clear();
  current_ = std::move(open);
  loadMessage_.clear();
  return {};
}

void TAccountsManager::Close() {
  std::shared_ptr<TQueuedStore> old;
  {
    std::lock_guard books(books_);
    std::lock_guard lock(storeLock_);
    old = std::move(current_);
    loadMessage_ = std::string(kFileName) + " not open";
  }
  if (old) old->StopWriter();
}

VLRef<TAccountData> TAccountsManager::AddAccount(const std::string& player) {
  auto acct = std::make_shared<TAccountData>(*this, player);
  if (!accounts_.AddKeyObject(player, acct)) return {};
  return HoldObject(std::move(acct));
}

VLRef<TAccountData> TAccountsManager::NewAccount(TAcctSettings& form, const std::string& source) {
  const std::string player = form.Player.Value;
  // Its starting balance could be neither booked nor written.
  if (!DBReady()) return {};
  auto acct = AddAccount(player);
  if (!acct) return {};
  // A name used before must not find the old account's transactions.
  playerData_.DeleteTransactions(player);
  form.SaveTo(*acct, true, source, "");
  acct->SaveAccount();
  return acct;
}

bool TAccountsManager::DeleteAccount(const std::string& player, const std::string& source) {
  auto acct = accounts_.GetKeyObject(player);
  if (!acct) return false;
  TAmount bal = 0, bal2 = 0;
  if (!acct->DeleteRecord(bal, bal2, source)) return false;
  accounts_.RemoveObject(*acct);
  updates_.QueueAdd("Del", acct->Player());
  return true;
}

void TAccountsManager::QueueAdd(TDbRequest record) {
  std::lock_guard books(books_);
  QueueGroupLocked({std::move(record)});
}

void TAccountsManager::QueueGroupLocked(std::vector<TDbRequest> group) {
  // current_ changes only under the books lock, so it is read here without
  // the store lock.
  if (current_) current_->QueueGroup(std::move(group));
}

std::string TAccountsManager::RefusalLocked(const TAccountData* acct) const {
  if (!current_ || !current_->DBReady()) return std::string(kFileName) + " is not loaded";
  if (acct && acct->FDeleted) return "the account was deleted";
  return {};
}

void TAccountsManager::LogRefusal(const std::string& player, const std::string& why, const std::string& source) {
  log_.AddError("Booking refused for " + player + ": " + why + " (" + source + ")");
}

void TAccountsManager::QueueHouseNumber(std::string_view row, std::int64_t value) {
  auto current = Current();
  if (current) current->Queue("HouseUpdate", {std::string(row), std::to_string(value)});
}

void TAccountsManager::SaveAccounts(bool saveAll) {
  for (const auto& acct : accounts_.Snapshot()) {
    if (saveAll || acct->Modified()) acct->SaveAccount();
  }
}

std::map<std::string, std::string> TAccountsManager::AdminRows() const {
  std::lock_guard lock(storeLock_);
  return adminRows_;
}

// ---- Bookings ----

bool TAccountsManager::Credit(TAccountData& acct, TCurrency currency, TAmount chips, const std::string& source,
                              const THouseSide& house) {
  // The sign first: -0.004 is a negative amount, not a zero credit.
  if (chips < 0) return true;
  chips = RoundToCents(chips);
  TBookingNote note;
  note.kind = TBookingNote::kCredit;
  note.currency = currency;
  note.amount = chips;
  note.change = chips;
  note.source = source;
  std::string refusal;
  {
    std::lock_guard books(books_);
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(acct.Lock);
      note.player = acct.FPlayer;
      refusal = RefusalLocked(&acct);
      if (refusal.empty()) {
        note.balance = acct.FBalance[Cur(currency)] += chips;
        acct.FModified = true;
        if (chips != 0) group.push_back(acct.RowRequestLocked());
      }
    }
    if (refusal.empty()) {
      if (chips != 0) {
        note.house = house_.BookLocked(house.account, currency, -chips, chips, group);
        note.houseBooked = true;
        note.houseSource = house.source.empty() ? source : house.source;
      }
      QueueGroupLocked(std::move(group));
      playerData_.AddTransaction(note.player, CurrencyName(currency), FormatAmount(chips),
                                 FormatAmount(note.balance), source);
    }
  }
  if (!refusal.empty()) {
    LogRefusal(note.player, refusal, source);
    return false;
  }
  Announce(note);
  return true;
}

TAmount TAccountsManager::Debit(TAccountData& acct, TCurrency currency, TAmount chips, const std::string& source,
                                TAllowNegative allow, const THouseSide& house) {
  if (chips < 0) return 0;
  chips = RoundToCents(chips);
  TBookingNote note;
  note.kind = TBookingNote::kDebit;
  note.currency = currency;
  note.source = source;
  TAmount taken = 0;
  std::string refusal;
  {
    std::lock_guard books(books_);
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(acct.Lock);
      note.player = acct.FPlayer;
      refusal = RefusalLocked(&acct);
      if (refusal.empty()) {
        TAmount& balance = acct.FBalance[Cur(currency)];
        switch (allow) {
          case negAllow:
            taken = chips;
            break;
          case negZero:
            // Never more than the balance holds, and nothing from a balance at
            // or below zero.
            taken = std::clamp<TAmount>(std::min(chips, balance), 0, chips);
            break;
          case negSkip:
            taken = balance >= chips ? chips : 0;
            break;
        }
        balance -= taken;
        note.balance = balance;
        if (taken > 0) {
          acct.FModified = true;
          group.push_back(acct.RowRequestLocked());
        }
      }
    }
    if (refusal.empty()) {
      if (taken > 0) {
        note.house = house_.BookLocked(house.account, currency, taken, -taken, group);
        note.houseBooked = true;
        note.houseSource = house.source.empty() ? source : house.source;
      }
      QueueGroupLocked(std::move(group));
      // Recorded even when nothing was taken.
      playerData_.AddTransaction(note.player, CurrencyName(currency), FormatAmount(-taken),
                                 FormatAmount(note.balance), source);
    }
  }
  if (!refusal.empty()) {
    LogRefusal(note.player, refusal, source);
    return 0;
  }
  note.amount = taken;
  note.change = -taken;
  Announce(note);
  return taken;
}

TAmount TAccountsManager::SetBalance(TAccountData& acct, TCurrency currency, TAmount chips,
                                     const std::string& source, const THouseSide& house) {
  chips = RoundToCents(chips);
  TBookingNote note;
  note.kind = TBookingNote::kSet;
  note.currency = currency;
  note.amount = chips;
  note.balance = chips;
  note.source = source;
  std::string refusal;
  {
    std::lock_guard books(books_);
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(acct.Lock);
      note.player = acct.FPlayer;
      refusal = RefusalLocked(&acct);
      if (refusal.empty()) {
        TAmount& balance = acct.FBalance[Cur(currency)];
        note.change = chips - balance;
        balance = chips;
        acct.FModified = true;
        if (note.change != 0) group.push_back(acct.RowRequestLocked());
      }
    }
    if (refusal.empty() && note.change != 0) {
      note.house = house_.BookLocked(house.account, currency, -note.change, note.change, group);
      note.houseBooked = true;
      note.houseSource = house.source.empty() ? source : house.source;
      QueueGroupLocked(std::move(group));
      playerData_.AddTransaction(note.player, CurrencyName(currency), FormatAmount(note.change),
                                 FormatAmount(chips), source);
    }
  }
  if (!refusal.empty()) {
    LogRefusal(note.player, refusal, source);
    return 0;
  }
  Announce(note);
  return note.change;
}

TAmount TAccountsManager::Transfer(TAccountData& from, TAccountData& to, TCurrency currency, TAmount chips,
                                   const std::string& sourceOut, const std::string& sourceIn) {
  if (chips <= 0 || &from == &to) return 0;
  chips = RoundToCents(chips);
  if (chips == 0) return 0;
  TBookingNote out, in;
  out.kind = TBookingNote::kDebit;
  in.kind = TBookingNote::kCredit;
  out.currency = in.currency = currency;
  out.source = sourceOut;
  in.source = sourceIn;
  TAmount taken = 0;
  std::string refusal;
  std::string refused;  // the account the refusal is about
  {
    std::lock_guard books(books_);
    // Both ends are checked before either changes: chips taken from one
    // side must land on the other.
    {
      std::shared_lock lock(to.Lock);
      in.player = to.FPlayer;
      refusal = RefusalLocked(&to);
      refused = in.player;
    }
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(from.Lock);
      out.player = from.FPlayer;
      if (refusal.empty()) {
        refusal = RefusalLocked(&from);
        refused = out.player;
      }
      if (refusal.empty()) {
        TAmount& balance = from.FBalance[Cur(currency)];
        taken = balance >= chips ? chips : 0;
        balance -= taken;
        out.balance = balance;
        if (taken > 0) {
          from.FModified = true;
          group.push_back(from.RowRequestLocked());
        }
      }
    }
    if (refusal.empty()) {
      playerData_.AddTransaction(out.player, CurrencyName(currency), FormatAmount(-taken),
                                 FormatAmount(out.balance), sourceOut);
    }
    if (refusal.empty() && taken > 0) {
      {
        std::unique_lock lock(to.Lock);
        in.balance = to.FBalance[Cur(currency)] += taken;
        to.FModified = true;
        in.player = to.FPlayer;
        group.push_back(to.RowRequestLocked());
      }
      playerData_.AddTransaction(in.player, CurrencyName(currency), FormatAmount(taken), FormatAmount(in.balance),
                                 sourceIn);
      QueueGroupLocked(std::move(group));
    }
  }
  if (!refusal.empty()) {
    LogRefusal(refused, refusal, refused == out.player ? sourceOut : sourceIn);
    return 0;
  }
  out.amount = taken;
  out.change = -taken;
  Announce(out);
  if (taken > 0) {
    in.amount = in.change = taken;
    Announce(in);
  }
  return taken;
}

void TAccountsManager::Save(TAccountData& acct) {
  std::lock_guard books(books_);
  if (!current_ || !current_->DBReady()) return;
  TDbRequest row;
  {
    std::unique_lock lock(acct.Lock);
    // A deleted account's row is gone and stays gone.
    if (acct.FDeleted) return;
    row = acct.RowRequestLocked();
  }
  current_->Queue(row.statement, std::move(row.values));
}

bool TAccountsManager::DeleteRecord(TAccountData& acct, TAmount& bal, TAmount& bal2, const std::string& source) {
  std::string player;
  std::vector<THouseAccounts::TRowChange> houseChanges;
  {
    std::lock_guard books(books_);
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(acct.Lock);
      if (acct.FDeleted) {
        bal = bal2 = 0;
        return false;
      }
      acct.FDeleted = true;
      bal = std::exchange(acct.FBalance[0], 0);
      bal2 = std::exchange(acct.FBalance[1], 0);
      acct.FModified = false;
      player = acct.FPlayer;
    }
    group.push_back(TDbRequest{"PlayerDelete", {player}});
    // What the account held goes back to the bank.
    if (bal != 0) houseChanges.push_back(house_.BookLocked(hkMaster, TCurrency::Primary, bal, -bal, group));
    if (bal2 != 0) houseChanges.push_back(house_.BookLocked(hkMaster, TCurrency::Secondary, bal2, -bal2, group));
    QueueGroupLocked(std::move(group));
  }
  playerData_.DeleteNotes(player, true);
  playerData_.DeleteSettings(player);
  AccountHooks().AccountDeleted(player);
  log_.AddEvent("Account", "Account deleted for " + player + " with balance " + FormatAmount(bal) + " balance2 " +
                               FormatAmount(bal2));
  for (const auto& change : houseChanges) house_.LogInc(change, source);
  return true;
}

void TAccountsManager::Rename(TAccountData& acct, std::string_view name) {
  // An unchanged name is no rename. Tested first, without the books lock:
  // loading sets every name while it holds that lock.
  if (acct.Player() == name) return;
  std::lock_guard books(books_);
  std::string old;
  {
    std::shared_lock lock(acct.Lock);
    old = acct.FPlayer;
  }
  if (old == name) return;
  // Only a registered account has a key and a row to move; one being loaded
  // or made is named before it is registered.
  const bool registered = static_cast<bool>(accounts_.OpenObject(acct));
  if (registered && !accounts_.ResortObject(acct, name)) {
    throw std::invalid_argument("Player name " + std::string(name) + " is taken");
  }
  std::vector<TDbRequest> group;
  {
    std::unique_lock lock(acct.Lock);
    acct.FPlayer.assign(name);
    acct.FModified = true;
    if (registered && !acct.FDeleted) {
      group.push_back(TDbRequest{"PlayerDelete", {old}});
      group.push_back(acct.RowRequestLocked());
    }
  }
  if (group.empty()) return;
  // The old row goes in the same write as the new one, so a restart finds
  // exactly one of them.
  QueueGroupLocked(std::move(group));
  // Notes, settings and transactions follow the account. Queued under the
  // books lock, where every booking queues its transaction: each one booked
  // under the old name is moved, none under the new one is overtaken.
  playerData_.RenamePlayer(old, std::string(name));
}

void TAccountsManager::HouseInc(THouseKind account, TCurrency currency, TAmount amount, const std::string& source,
                                TAmount* newBalance, TAmount* net, bool set) {
  amount = RoundToCents(amount);
  THouseAccounts::TRowChange change{};
  TAmount delta = 0;
  std::string refusal;
  {
    std::lock_guard books(books_);
    refusal = RefusalLocked(nullptr);
    if (refusal.empty()) {
      std::vector<TDbRequest> group;
      {
        std::shared_lock lock(house_.Lock);
        delta = set ? amount - house_.FBalance[Cur(currency)][static_cast<std::size_t>(account)] : amount;
      }
      change = house_.BookLocked(account, currency, delta, 0, group);
      QueueGroupLocked(std::move(group));
    }
  }
  if (!refusal.empty()) {
    LogRefusal("House " + THouseAccounts::Label(account, currency), refusal, source);
    if (newBalance) *newBalance = house_.Balance(account, currency);
    if (net) *net = 0;
    return;
  }
  if (newBalance) *newBalance = change.balance;
  if (net) *net = delta;
  if (!set) {
    house_.LogInc(change, source);
    return;
  }
  static constexpr std::string_view kSetTexts[] = {"Master set ", "Ring set ", "Rake account set ", "Tourney set ",
                                                   "Entry Fee set "};
  log_.AddEvent("House", std::string(kSetTexts[static_cast<std::size_t>(account)]) +
                             (currency == TCurrency::Primary ? "balance " : "balance2 ") + FormatAmount(amount) +
                             " net " + Signed(delta) + " (" + source + ")");
}

TAmount TAccountsManager::HouseTransfer(THouseKind from, THouseKind to, TCurrency currency, TAmount amount,
                                        const std::string& source, bool set) {
  amount = RoundToCents(amount);
  if ((amount == 0 && !set) || from == to) return 0;
  THouseAccounts::TRowChange out{}, in{};
  std::string refusal;
  {
    std::lock_guard books(books_);
    refusal = RefusalLocked(nullptr);
    if (refusal.empty() && set) amount -= house_.Balance(to, currency);
    if (refusal.empty() && amount != 0) {
      std::vector<TDbRequest> group;
      out = house_.BookLocked(from, currency, -amount, 0, group);
      in = house_.BookLocked(to, currency, amount, 0, group);
      QueueGroupLocked(std::move(group));
    }
  }
  if (!refusal.empty()) {
    LogRefusal("House " + THouseAccounts::Label(from, currency), refusal, source);
    return 0;
  }
  if (amount == 0) return 0;
  house_.LogInc(out, source);
  house_.LogInc(in, source);
  return amount;
}

void TAccountsManager::Announce(const TBookingNote& note) {
  const bool secondary = note.currency == TCurrency::Secondary;
  const std::string balanceWord = secondary ? " balance2 " : " balance ";
  const std::string tail = FormatAmount(note.balance) + " (" + note.source + ")";
  bool changed = false;
  switch (note.kind) {
    case TBookingNote::kCredit:
      log_.AddEvent("Account", note.player + " +" + FormatAmount(note.amount) + balanceWord + tail);
      changed = note.amount > 0;
      break;
    case TBookingNote::kDebit:
      log_.AddEvent("Account", note.player + " -" + FormatAmount(note.amount) + balanceWord + tail);
      changed = note.amount > 0;
      break;
    case TBookingNote::kSet:
      if (note.change == 0) return;
      log_.AddEvent("Account", note.player + (secondary ? " set balance2 " : " set balance ") +
                                   FormatAmount(note.amount) + " net " + Signed(note.change) + " (" + note.source +
                                   ")");
      changed = true;
      break;
  }
  if (note.houseBooked) house_.LogInc(note.house, note.houseSource);
  if (!changed) return;
  updates_.QueueAdd("Ref", note.player);
  if (CallbackWanted(note.currency)) {
    const std::string event = secondary ? "Balance2" : "Balance";
    AccountHooks().QueueCallback(event, {{"Player", note.player},
                                         {"Change", FormatAmount(note.change)},
                                         {event, FormatAmount(note.balance)},
                                         {"Source", note.source}});
  }
}

TAccountsManager& AccountsManager() {
  static TAccountsManager manager(PlayerData(), LogData(), AccountsUpdate());
  return manager;
}

}  // namespace vl
