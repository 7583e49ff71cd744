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

// What a booking announces once the locks are released: the players' events,
// console refreshes and callbacks, then the house accounts' events.
struct TAccountsManager::TPlayerNote {
  enum TKind { kCredit, kDebit, kSet };
  TKind kind = kCredit;
  std::string player;
  TAmount change = 0;   // signed change of the balance
  TAmount balance = 0;  // after
  std::string source;
};

struct TAccountsManager::THouseNote {
  THouseAccounts::TRowChange change{};
  std::string source;
  bool setTo = false;  // an operator's set of one house account: its own event text
  TAmount target = 0;
};

struct TAccountsManager::TBookingNote {
  TCurrency currency = TCurrency::Primary;
  std::vector<TPlayerNote> players;
  std::vector<THouseNote> houses;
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
    acct->LoadBalance(TCurrency::Primary, balance);
    acct->LoadBalance(TCurrency::Secondary, balance2);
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
    for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) house_.AddPlayersLocked(c, acct->Balance(c));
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
  TBalances taken{};
  if (!acct->DeleteRecord(taken, source)) return false;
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

std::string TAccountsManager::ShapeError(const TBooking& b) {
  if (!ValidCurrency(b.currency)) return "unknown currency";
  const bool player = b.from.kind == TLedgerSide::lsPlayer || b.to.kind == TLedgerSide::lsPlayer;
  const bool outside = b.from.kind == TLedgerSide::lsOutside || b.to.kind == TLedgerSide::lsOutside;
  if (b.from.kind == TLedgerSide::lsOutside && b.to.kind == TLedgerSide::lsOutside) return "no account on either side";
  // A player's chips come from and go to the house or another player.
  if (player && outside) return "a player's booking needs a house account or a player on the other side";
  if (b.mode == bmSetTo && b.to.kind == TLedgerSide::lsOutside) return "the outside has no balance to set";
  if (b.mode != bmMove && b.mode != bmSetTo) return "unknown booking mode";
  if (b.negativeRule != negAllow && b.negativeRule != negZero && b.negativeRule != negSkip)
    return "unknown negative-balance rule";
  return {};
}

std::string TAccountsManager::SideName(const TLedgerSide& side, TCurrency currency) {
  switch (side.kind) {
    case TLedgerSide::lsPlayer:
      return side.account->Player();
    case TLedgerSide::lsHouse:
      return "House " + THouseAccounts::Label(side.house, ValidCurrency(currency) ? currency : TCurrency::Primary);
    case TLedgerSide::lsOutside:
      break;
  }
  return "the outside";
}

TAmount TAccountsManager::BalanceLocked(const TLedgerSide& side, TCurrency currency) const {
  switch (side.kind) {
    case TLedgerSide::lsPlayer: {
      std::shared_lock lock(side.account->Lock);
      return side.account->FBalance[Cur(currency)];
    }
    case TLedgerSide::lsHouse:
      return house_.Balance(side.house, currency);
    case TLedgerSide::lsOutside:
      break;
  }
  return 0;
}

TBookingResult TAccountsManager::Book(const TBooking& b) {
  TBookingResult result;
  const TLedgerSide& from = b.from;
  const TLedgerSide& to = b.to;
  const auto sourceOf = [&b](const TLedgerSide& side) -> const std::string& {
    return side.source.empty() ? b.source : side.source;
  };
  std::string refusal = ShapeError(b);
  // A refusal is told about the receiving player first, then the paying one,
  // then the house account that pays (or the one that receives).
  const TLedgerSide* named = to.kind == TLedgerSide::lsPlayer     ? &to
                             : from.kind == TLedgerSide::lsPlayer ? &from
                             : from.kind == TLedgerSide::lsHouse  ? &from
                                                                  : &to;
  TAmount amount = 0;
  if (refusal.empty()) {
    if (from == to) {
      result.status = bsSameSide;
      return result;
    }
    // The sign first: -0.004 is a negative amount, not a zero booking.
    if (b.mode == bmMove && b.amount < 0) {
      result.status = bsNegative;
      return result;
    }
    amount = RoundToCents(b.amount);
    // Nothing to move between two players or two house accounts; a player's
    // zero booking against the house is still recorded, and so is an
    // operator's against the outside.
    if (b.mode == bmMove && amount == 0 && from.kind == to.kind) {
      result.status = bsBooked;
      return result;
    }
  }

  TBookingNote note;
  note.currency = b.currency;
  {
    std::lock_guard books(books_);
    if (refusal.empty()) refusal = RefusalLocked(nullptr);
    for (const TLedgerSide* side : {&to, &from}) {
      if (!refusal.empty() || side->kind != TLedgerSide::lsPlayer) continue;
      std::shared_lock lock(side->account->Lock);
      refusal = RefusalLocked(side->account);
      if (!refusal.empty()) named = side;
    }
    if (refusal.empty()) {
      const TAmount fromBefore = BalanceLocked(from, b.currency);
      const TAmount toBefore = BalanceLocked(to, b.currency);
      TAmount moved = 0;
      if (b.mode == bmSetTo) {
        moved = amount - toBefore;
      } else {
        // The outside pays whatever it is asked for.
        switch (from.kind == TLedgerSide::lsOutside ? negAllow : b.negativeRule) {
          case negAllow:
            moved = amount;
            break;
          case negZero:
            // Never more than the balance holds, and nothing from a balance at
            // or below zero.
            moved = std::clamp<TAmount>(std::min(amount, fromBefore), 0, amount);
            break;
          case negSkip:
            moved = fromBefore >= amount ? amount : 0;
            break;
        }
      }
      result.status = bsBooked;
      result.moved = moved;
      result.fromBalance = from.kind == TLedgerSide::lsOutside ? 0 : fromBefore - moved;
      result.toBalance = to.kind == TLedgerSide::lsOutside ? 0 : toBefore + moved;

      // What each side records: a player's line (and event) when its balance
      // changed, or for a move against the house even when it did not (the
      // attempt is part of the player's history); a paying player's line
      // always for a move.
      const bool changed = moved != 0;
      const auto recorded = [&](const TLedgerSide& side) {
        if (changed) return true;
        if (b.mode == bmSetTo) return false;
        const TLedgerSide& other = &side == &from ? to : from;
        return &side == &from || other.kind == TLedgerSide::lsHouse;
      };
      std::vector<TDbRequest> group;
      std::vector<TTransactionLine> lines;
      for (const TLedgerSide* side : {&from, &to}) {
        if (side->kind != TLedgerSide::lsPlayer || !recorded(*side)) continue;
        const TAmount change = side == &from ? -moved : moved;
        TPlayerNote player;
        {
          std::unique_lock lock(side->account->Lock);
          TAmount& balance = side->account->FBalance[Cur(b.currency)];
          balance += change;
          player.player = side->account->FPlayer;
          player.balance = balance;
          if (change != 0) {
            side->account->FModified = true;
            group.push_back(side->account->RowRequestLocked());
          }
        }
        player.kind = b.mode == bmSetTo && side == &to             ? TPlayerNote::kSet
                      : change > 0 || (change == 0 && side == &to) ? TPlayerNote::kCredit
                                                                   : TPlayerNote::kDebit;
        player.change = change;
        player.source = sourceOf(*side);
        lines.push_back(TTransactionLine{player.player, CurrencyName(b.currency), FormatAmount(change),
                                         FormatAmount(player.balance), player.source});
        note.players.push_back(std::move(player));
      }
      for (const TLedgerSide* side : {&from, &to}) {
        if (side->kind != TLedgerSide::lsHouse) continue;
        const TLedgerSide& other = side == &from ? to : from;
        // An operator's change of one house account is recorded even when
        // it changes nothing.
        if (!changed && other.kind != TLedgerSide::lsOutside) continue;
        const TAmount change = side == &from ? -moved : moved;
        const TAmount players = other.kind == TLedgerSide::lsPlayer ? -change : 0;
        THouseNote house;
        house.change = house_.BookLocked(side->house, b.currency, change, players, group);
        house.source = sourceOf(*side);
        house.setTo = b.mode == bmSetTo && side == &to && other.kind == TLedgerSide::lsOutside;
        house.target = amount;
        note.houses.push_back(std::move(house));
      }
      if (!group.empty()) QueueGroupLocked(std::move(group));
      // Queued under the books lock: the lines of one player keep the order
      // of its bookings.
      playerData_.AddTransactions(lines);
    }
  }
  if (!refusal.empty()) {
    LogRefusal(SideName(*named, b.currency), refusal, sourceOf(*named));
    result.status = bsRefused;
    result.refusal = refusal;
    return result;
  }
  Announce(note);
  return result;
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

// Closing an account is its own booking: the row's removal and what the
// account held going back to the bank are one write group, so a restart
// finds either the account with its chips or the bank with them. No
// transaction line: the player's lines are deleted with the player.
bool TAccountsManager::DeleteRecord(TAccountData& acct, TBalances& taken, const std::string& source) {
  std::string player;
  std::vector<THouseAccounts::TRowChange> houseChanges;
  {
    std::lock_guard books(books_);
    std::vector<TDbRequest> group;
    {
      std::unique_lock lock(acct.Lock);
      if (acct.FDeleted) {
        taken = {};
        return false;
      }
      acct.FDeleted = true;
      taken = std::exchange(acct.FBalance, TBalances{});
      acct.FModified = false;
      player = acct.FPlayer;
    }
    group.push_back(TDbRequest{"PlayerDelete", {player}});
    for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) {
      const TAmount held = taken[Cur(c)];
      if (held != 0) houseChanges.push_back(house_.BookLocked(hkMaster, c, held, -held, group));
    }
    QueueGroupLocked(std::move(group));
  }
  playerData_.DeleteNotes(player, true);
  playerData_.DeleteSettings(player);
  Hooks().AccountDeleted(player);
  log_.AddEvent("Account", "Account deleted for " + player + " with balance " + FormatAmount(taken[0]) + " balance2 " +
                               FormatAmount(taken[1]));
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

void TAccountsManager::Announce(const TBookingNote& note) {
  const bool secondary = note.currency == TCurrency::Secondary;
  const std::string balanceWord = secondary ? " balance2 " : " balance ";
  for (const TPlayerNote& p : note.players) {
    const std::string tail = FormatAmount(p.balance) + " (" + p.source + ")";
    switch (p.kind) {
      case TPlayerNote::kCredit:
        log_.AddEvent("Account", p.player + " +" + FormatAmount(p.change) + balanceWord + tail);
        break;
      case TPlayerNote::kDebit:
        log_.AddEvent("Account", p.player + " -" + FormatAmount(-p.change) + balanceWord + tail);
        break;
      case TPlayerNote::kSet:
        log_.AddEvent("Account", p.player + (secondary ? " set balance2 " : " set balance ") + FormatAmount(p.balance) +
                                     " net " + Signed(p.change) + " (" + p.source + ")");
        break;
    }
  }
  static constexpr std::string_view kSetTexts[] = {"Master set ", "Ring set ", "Rake account set ", "Tourney set ",
                                                   "Entry Fee set "};
  for (const THouseNote& h : note.houses) {
    if (!h.setTo) {
      house_.LogInc(h.change, h.source);
      continue;
    }
    log_.AddEvent("House", std::string(kSetTexts[static_cast<std::size_t>(h.change.account)]) +
                               (secondary ? "balance2 " : "balance ") + FormatAmount(h.target) + " net " +
                               Signed(h.change.amount) + " (" + h.source + ")");
  }
  for (const TPlayerNote& p : note.players) {
    if (p.change == 0) continue;
    updates_.QueueAdd("Ref", p.player);
    if (CallbackWanted(note.currency)) {
      const std::string event = secondary ? "Balance2" : "Balance";
      Hooks().QueueCallback(event, {{"Player", p.player},
                                    {"Change", FormatAmount(p.change)},
                                    {event, FormatAmount(p.balance)},
                                    {"Source", p.source}});
    }
  }
}

TAccountsManager& AccountsManager() {
  static TAccountsManager manager(PlayerData(), LogData(), AccountsUpdate());
  return manager;
}

}  // namespace vl
