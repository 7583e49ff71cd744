/*
 * Keeps the house balances, the per-currency player totals and the hand and tournament counters
 * behind one shared mutex. Readers take the mutex shared; Reset, Load, BookLocked,
 * AddPlayersLocked and the two Next counters take it exclusively. The manager fills the state with
 * Reset and Load, then changes balances during its bookings through BookLocked, which appends the
 * new House row to the caller's write group instead of queuing it alone. LogInc reports such a
 * change afterwards. The counters queue their own rows through the owner as soon as they move.
 */
#include "accounts/house_accounts.h"

#include <charconv>
#include <mutex>

#include "accounts/accounts_manager.h"
#include "accounts/players_table.h"
#include "core/helpers/amount.h"
#include "core/helpers/number.h"

namespace vl {

namespace {

// Index into the outer arrays: 0 for Primary, 1 for anything else.
std::size_t Cur(TCurrency c) { return static_cast<std::size_t>(CurrencyIndex(c)); }
std::size_t Kind(THouseKind k) { return static_cast<std::size_t>(k); }

// Zero and positive amounts get a "+" so the event shows the direction; a negative amount gets no
// prefix here.
std::string Signed(TAmount amount) { return (amount >= 0 ? "+" : "") + FormatAmount(amount); }

template <class T>
T ParseNumber(const std::string* text) {
  // A missing row and a text ParseWholeAs rejects both give 0, so a counter starts over at 0
  // instead of failing the load.
  return text == nullptr ? 0 : ParseWholeAs<T>(*text).value_or(0);
}

const std::string* Find(const std::map<std::string, std::string>& rows, std::string_view name) {
  auto it = rows.find(std::string(name));
  // nullptr for an absent row, so callers can tell it from an empty value.
  return it == rows.end() ? nullptr : &it->second;
}

}  // namespace

THouseAccounts::THouseAccounts(TAccountsManager& owner) : owner_(owner) {}

std::string THouseAccounts::Label(THouseKind account, TCurrency currency) {
  // Indexed by THouseKind, so the order must match the enum, hkMaster first and hkFee last;
  // Label(hkRake, Secondary) gives "Rake2".
  static constexpr std::string_view kLabels[] = {"Master", "Ring", "Rake", "Tourney", "Entry Fee"};
  std::string label(kLabels[Kind(account)]);
  if (currency == TCurrency::Secondary) label += "2";
  return label;
}

TAmount THouseAccounts::Balance(THouseKind account, TCurrency currency) const {
  std::shared_lock lock(Lock);
  return FBalance[Cur(currency)][Kind(account)];
}

TAmount THouseAccounts::PlayerBalance(TCurrency currency) const {
  std::shared_lock lock(Lock);
  return FPlayerBalance[Cur(currency)];
}

THouseTotals THouseAccounts::Totals(TCurrency currency) const {
  std::shared_lock lock(Lock);
  const auto& b = FBalance[Cur(currency)];
  return THouseTotals{b[hkMaster], b[hkRing], b[hkRake], b[hkTourney], b[hkFee], FPlayerBalance[Cur(currency)]};
}

std::int64_t THouseAccounts::NextHandNumber() {
  std::unique_lock lock(Lock);
  // Incremented and read under the exclusive lock, so two callers never receive the same number.
  const std::int64_t number = ++FHandNumber;
  // Queued under the lock, so the stored number is never an older one.
  owner_.QueueHouseNumber(kHandNumberRow, number);
  return number;
}

std::int32_t THouseAccounts::NextTourneyNumber() {
  std::unique_lock lock(Lock);
  const std::int32_t number = ++FTourneyNumber;
  owner_.QueueHouseNumber(kTourneyNumberRow, number);
  return number;
}

std::int64_t THouseAccounts::HandNumber() const {
  std::shared_lock lock(Lock);
  return FHandNumber;
}

std::int32_t THouseAccounts::TourneyNumber() const {
  std::shared_lock lock(Lock);
  return FTourneyNumber;
}

void THouseAccounts::Reset() {
  std::unique_lock lock(Lock);
  FBalance = {};
  FPlayerBalance = {};
  FHandNumber = 0;
  FTourneyNumber = 0;
}

void THouseAccounts::Load(const std::map<std::string, std::string>& rows) {
  std::unique_lock lock(Lock);
  // 2 is the currency count; an absent row leaves that balance at 0.
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t k = 0; k < kHouseKinds; ++k) {
      const std::string* text = Find(rows, kHouseRows[c][k]);
      FBalance[c][k] = text ? ParseAmount(*text, 0) : 0;
    }
  }
  // No row holds the player totals: they start at 0 here and change only through BookLocked and
  // AddPlayersLocked.
  FPlayerBalance = {};
  FHandNumber = ParseNumber<std::int64_t>(Find(rows, kHandNumberRow));
  FTourneyNumber = ParseNumber<std::int32_t>(Find(rows, kTourneyNumberRow));
}

THouseAccounts::TRowChange THouseAccounts::BookLocked(THouseKind account, TCurrency currency, TAmount houseDelta,
                                                      TAmount playersDelta, std::vector<TDbRequest>& group) {
  // Both deltas change in one exclusive section, so Totals never sees one side of a booking
  // without the other. With houseDelta 500 and playersDelta -500, a balance of 1000 becomes 1500
  // and the player total drops by 500.
  std::unique_lock lock(Lock);
  TAmount& balance = FBalance[Cur(currency)][Kind(account)];
  balance += houseDelta;
  FPlayerBalance[Cur(currency)] += playersDelta;
  // The row carries the absolute balance after the change, not the delta, so the last row written
  // holds the current balance.
  group.push_back(Row(kHouseRows[Cur(currency)][Kind(account)], FormatAmount(balance)));
  return TRowChange{account, currency, houseDelta, balance};
}

void THouseAccounts::AddPlayersLocked(TCurrency currency, TAmount delta) {
  std::unique_lock lock(Lock);
  // Moves the player total without touching any house balance.
  FPlayerBalance[Cur(currency)] += delta;
}

TDbRequest THouseAccounts::Row(std::string_view name, std::string value) {
  // The row name and its value are the two parameters of "HouseUpdate".
  return TDbRequest{"HouseUpdate", {std::string(name), std::move(value)}};
}

void THouseAccounts::LogInc(const TRowChange& change, const std::string& source) const {
  // Label, signed change, resulting balance, then the source in brackets.
  owner_.Log().AddEvent("House", Label(change.account, change.currency) + " " + Signed(change.amount) +
                                     " balance " + FormatAmount(change.balance) + " (" + source + ")");
}

}  // namespace vl
