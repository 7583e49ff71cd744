/*
 * Holds a table's seats (seat n is stored at index n-1) and its waiting list, and carries each
 * seat through its life. Reserve claims a free seat and takes the player off the waiting list,
 * Take turns the reservation into a playing seat with chips, and Clear empties the seat again.
 * DealIn copies every seated player with chips into the engine's seat vector and records each
 * stack at the start of the hand. EndHand then takes the engine's outcome back while keeping the
 * boxes the table owns, and UndoHand restores the hand-start stacks instead. handActive_ is true
 * between DealIn and EndHand/UndoHand; Holdings and MarkLeaving depend on it. Reservation
 * deadlines and sit-out start times feed Expired and NextExpiry, and player names compare without
 * regard to ASCII case.
 */
#include "tables/seat_book.h"

#include <algorithm>

#include "core/helpers/net.h"
#include "core/helpers/strings.h"

namespace vl {

// A negative seat count gives an empty book rather than a huge allocation.
TSeatBook::TSeatBook(int seats) : seats_(static_cast<std::size_t>(std::max(seats, 0))) {}

TBookSeat* TSeatBook::TakenSeat(int seat) {
  // Returns null when the seat is out of range or not Seated. The mutators that use it silently
  // ignore such seats.
  if (seat < 1 || seat > Size()) return nullptr;
  TBookSeat& s = seats_[static_cast<std::size_t>(seat - 1)];
  return s.Seated() ? &s : nullptr;
}

// ---------------------------------------------------------------- queries

int TSeatBook::Find(std::string_view player) const {
  // An empty name never matches. Otherwise the lowest seat that is not Empty and holds the name
  // wins.
  if (player.empty()) return 0;
  for (std::size_t i = 0; i < seats_.size(); ++i)
    if (!seats_[i].Empty() && AsciiEqualsNoCase(seats_[i].e.player, player)) return static_cast<int>(i + 1);
  return 0;
}

int TSeatBook::ReservedFor(std::string_view player) const {
  const int seat = Find(player);
  return seat && (*this)[seat].Reserved() ? seat : 0;
}

// Returns the lowest-numbered empty seat, or 0 when the table is full.
int TSeatBook::FreeSeat() const {
  for (std::size_t i = 0; i < seats_.size(); ++i)
    if (seats_[i].Empty()) return static_cast<int>(i + 1);
  return 0;
}

bool TSeatBook::IsFree(int seat) const { return seat >= 1 && seat <= Size() && (*this)[seat].Empty(); }

bool TSeatBook::AddressTaken(std::string_view ip) const {
  // An empty or loopback address never counts as taken, so several local connections can sit at
  // one table. Every non-empty seat is compared.
  if (ip.empty() || IsLoopbackAddress(ip)) return false;
  return std::any_of(seats_.begin(), seats_.end(), [&](const TBookSeat& s) { return !s.Empty() && s.ip == ip; });
}

TRingCounts TSeatBook::Counts() const {
  TRingCounts c;
  for (const auto& s : seats_) {
    if (!s.Seated()) continue;
    ++c.seated;
    // A seat counts as ready only when it is playing with chips. For example, 3 seated players
    // (one sitting out, one playing with 0 chips) give seated 3 and ready 1.
    if (s.e.status == ssPlaying && s.e.chips > 0) ++c.ready;
  }
  return c;
}

int TSeatBook::Dealable() const {
  // Unlike Counts, this does not look at chips: it counts Playing seats that did not tick "sit out
  // next hand".
  return static_cast<int>(
      std::count_if(seats_.begin(), seats_.end(), [](const TBookSeat& s) { return s.Playing() && !s.e.sitoutNextHand; }));
}

int TSeatBook::Going(int except) const {
  int going = 0;
  for (std::size_t i = 0; i < seats_.size(); ++i)
    if (static_cast<int>(i + 1) != except && seats_[i].Playing() && !seats_[i].e.waitForBigBlind) ++going;
  return going;
}

std::vector<std::pair<std::string, TAmount>> TSeatBook::Holdings() const {
  std::vector<std::pair<std::string, TAmount>> out;
  for (const auto& s : seats_) {
    if (!s.Seated()) continue;
    // During a hand a dealt-in seat reports its stack from the start of the hand, which is what
    // UndoHand would give back. For example, it started at 100 and has 60 in the pot: this reports
    // 100. A seat that sat down during the hand reports its current chips.
    out.emplace_back(s.e.player, handActive_ && s.inHand ? s.handStart : s.e.chips);
  }
  return out;
}

std::vector<TSeatExpiry> TSeatBook::Expired(std::uint64_t now, std::uint64_t sitoutMs, bool relaxed) const {
  std::vector<TSeatExpiry> out;
  // The sit-out limit is off when sitoutMs is 0, or in relaxed mode with nobody waiting.
  // Reservations expire either way.
  const bool sitoutRuns = sitoutMs > 0 && !(relaxed && waiting_.empty());
  for (std::size_t i = 0; i < seats_.size(); ++i) {
    const auto& s = seats_[i];
    const int seat = static_cast<int>(i + 1);
    // A seat whose reservation lapsed is reported as that and not also checked for sitting out.
    // Seats in the hand are spared; sitoutSince 0 means the seat is not sitting out. For example,
    // sitoutSince 1000 with a limit of 300000 expires at tick 301000.
    if (s.Reserved() && s.reservedUntil <= now)
      out.push_back({seat, true});
    else if (sitoutRuns && s.Seated() && !s.inHand && s.sitoutSince && s.sitoutSince + sitoutMs <= now)
      out.push_back({seat, false});
  }
  return out;
}

std::uint64_t TSeatBook::NextExpiry(std::uint64_t sitoutMs) const {
  std::uint64_t next = 0;
  // Keeps the earliest deadline, where 0 means none yet.
  auto consider = [&](std::uint64_t at) { next = next ? std::min(next, at) : at; };
  for (const auto& s : seats_) {
    if (s.Reserved()) consider(s.reservedUntil);
    // Counts every sitting-out seat, in the hand or not and regardless of relaxed mode. A wake can
    // therefore come at a deadline that Expired then passes over.
    if (s.sitoutSince && sitoutMs > 0) consider(s.sitoutSince + sitoutMs);
  }
  return next;
}

// ---------------------------------------------------------------- seats

TStatus TSeatBook::Reserve(int seat, const std::string& player, const std::string& ip, int lang,
                           std::uint64_t until) {
  // The checks run in this order, so a refusal names the first problem found.
  if (player.empty()) return TStatus::Refused("no player");
  if (!IsFree(seat)) return TStatus::Refused("seat " + std::to_string(seat) + " is not free");
  if (Find(player)) return TStatus::Refused("already at the table");
  TBookSeat& s = seats_[static_cast<std::size_t>(seat - 1)];
  // The whole seat is reset, so nothing of its last occupant survives.
  s = TBookSeat{};
  s.e.player = player;
  s.e.status = ssReserved;
  s.e.lang = lang;
  s.ip = ip;
  s.reservedUntil = until;
  // The player leaves the waiting list so it is not invited again.
  std::erase_if(waiting_, [&](const TWaiter& w) { return AsciiEqualsNoCase(w.player, player); });
  return {};
}

TStatus TSeatBook::Take(int seat, TAmount chips, std::uint64_t now) {
  // Only a reserved seat can be taken, and only with a positive stack.
  if (seat < 1 || seat > Size() || !(*this)[seat].Reserved()) return TStatus::Refused("no reservation");
  if (chips <= 0) return TStatus::Refused("no chips");
  TBookSeat& s = seats_[static_cast<std::size_t>(seat - 1)];
  s.e.chips = chips;
  s.e.status = ssPlaying;
  s.seatedAt = now;
  s.sitoutSince = 0;
  return {};
}

void TSeatBook::SetProfile(int seat, TSeatProfile profile) {
  // The avatar and its CRC are copied into the engine's seat data, and the full profile is kept as
  // well.
  TBookSeat& s = seats_[static_cast<std::size_t>(seat - 1)];
  s.e.avatar = profile.avatar;
  s.e.avatarCrc = profile.avatarCrc;
  s.profile = std::move(profile);
}

TBookSeat TSeatBook::Clear(int seat) {
  if (seat < 1 || seat > Size()) return {};
  // Hands back the old seat (empty when out of range) so the caller still has what it held.
  return std::exchange(seats_[static_cast<std::size_t>(seat - 1)], TBookSeat{});
}

void TSeatBook::Reset() {
  for (auto& s : seats_) s = TBookSeat{};
  // Ends any hand without restoring stacks. The waiting list is kept.
  handActive_ = false;
}

void TSeatBook::AddChips(int seat, TAmount chips) {
  TBookSeat* s = TakenSeat(seat);
  // Chips are added only between hands, and only a positive amount.
  if (!s || s->inHand || chips <= 0) return;
  s->e.chips += chips;
  // A seat sitting out comes back to play with its new chips, unless it ticked "sit out next
  // hand".
  if (s->e.status == ssSitOut && !s->e.sitoutNextHand) s->e.status = ssPlaying, s->sitoutSince = 0;
}

// ---------------------------------------------------------------- sitting out

void TSeatBook::SitOut(int seat, std::uint64_t now) {
  TBookSeat* s = TakenSeat(seat);
  // A dealt-in seat cannot sit out mid-hand. An existing sit-out start is kept, so sitting out
  // again does not restart the clock.
  if (!s || s->inHand) return;
  s->e.status = ssSitOut;
  if (!s->sitoutSince) s->sitoutSince = now;
}

void TSeatBook::Back(int seat, bool start) {
  TBookSeat* s = TakenSeat(seat);
  if (!s) return;
  s->e.sitoutNextHand = s->e.sitoutNextBlind = false;
  // Both boxes clear at once, but a seat in the hand keeps its status until the hand ends.
  if (!s->inHand && s->e.status == ssSitOut) s->e.status = ssPlaying;
  // With start set, a seat waiting for the big blind instead owes it and plays from the next hand.
  if (start && s->e.waitForBigBlind && !s->inHand) {
    // Plays from the next hand, posting the big blind it owes.
    s->e.waitForBigBlind = false;
    s->e.oweBB = true;
  }
  s->sitoutSince = 0;
  s->e.action = paNone;
}

void TSeatBook::SetBox(int seat, TSitOutBox box, bool checked, std::uint64_t now) {
  TBookSeat* s = TakenSeat(seat);
  if (!s) return;
  if (box == TSitOutBox::sbHand) s->e.sitoutNextHand = checked;
  if (box == TSitOutBox::sbBlind) s->e.sitoutNextBlind = checked;
  // Ticking either box sits the player out now (outside a hand). Unticking a box does not bring
  // the player back.
  if (checked && box != TSitOutBox::sbNone) SitOut(seat, now);
}

void TSeatBook::SetStraddle(int seat, bool on) {
  if (TBookSeat* s = TakenSeat(seat)) s->e.straddle = on;
}

void TSeatBook::SetRunTwice(int seat, bool on) {
  if (TBookSeat* s = TakenSeat(seat)) s->e.runTwice = on;
}

void TSeatBook::SitOutMarked(std::uint64_t now) {
  for (auto& s : seats_) {
    // Only playing seats that ticked "sit out next hand" are changed, and each gets the paSit
    // action.
    if (!s.Seated() || s.e.status != ssPlaying || !s.e.sitoutNextHand) continue;
    s.e.status = ssSitOut;
    s.e.action = paSit;
    if (!s.sitoutSince) s.sitoutSince = now;
  }
}

std::vector<int> TSeatBook::SitOutShort(TAmount minimum, std::uint64_t now) {
  std::vector<int> out;
  for (std::size_t i = 0; i < seats_.size(); ++i) {
    auto& s = seats_[i];
    // Every playing seat below the minimum sits out, and the seat numbers are returned. For
    // example, with a minimum of 200 a seat holding 150 is listed.
    if (!s.Playing() || s.e.chips >= minimum) continue;
    s.e.status = ssSitOut;
    if (!s.sitoutSince) s.sitoutSince = now;
    out.push_back(static_cast<int>(i + 1));
  }
  return out;
}

// ---------------------------------------------------------------- the hand

std::vector<TEngineSeat> TSeatBook::DealIn() {
  // One entry per seat. A seat that is unseated or has no chips keeps a default engine seat.
  std::vector<TEngineSeat> out(seats_.size());
  for (std::size_t i = 0; i < seats_.size(); ++i) {
    auto& s = seats_[i];
    // inHand and leaving are cleared on every seat first, so nothing from the last hand remains.
    s.inHand = false;
    s.leaving = false;
    if (!s.Seated() || s.e.chips <= 0) continue;
    out[i] = s.e;
    s.inHand = true;
    s.handStart = s.e.chips;
  }
  handActive_ = true;
  return out;
}

bool TSeatBook::MarkLeaving(int seat) {
  // Only a dealt-in seat during a hand can be marked leaving. False tells the caller the seat is
  // not in play.
  if (seat < 1 || seat > Size() || !handActive_) return false;
  TBookSeat& s = seats_[static_cast<std::size_t>(seat - 1)];
  if (!s.inHand) return false;
  s.leaving = true;
  return true;
}

THandEnd TSeatBook::EndHand(const std::vector<TEngineSeat>& out, bool cancelled, std::uint32_t bustPlays,
                            std::uint64_t now) {
  THandEnd end;
  end.dealt.resize(seats_.size());
  // Walks only the seats that both vectors cover.
  for (std::size_t i = 0; i < seats_.size() && i < out.size(); ++i) {
    auto& s = seats_[i];
    if (!s.inHand) continue;
    end.dealt[i] = s.e.player;
    // A seat leaves when it was marked leaving or the engine returned ssRemove.
    const bool leaving = s.leaving || out[i].status == ssRemove;
    // The hand's outcome comes from the engine's copy; the boxes the
    // player ticked during the hand are the table's own and stay.
    TEngineSeat kept = std::move(s.e);
    s.e = out[i];
    s.e.player = std::move(kept.player);
    s.e.sitoutNextHand = kept.sitoutNextHand;
    s.e.sitoutNextBlind = kept.sitoutNextBlind;
    s.e.straddle = kept.straddle;
    s.e.runTwice = kept.runTwice;
    s.e.showOnFold = kept.showOnFold;
    s.e.showMask = std::move(kept.showMask);
    s.inHand = false;
    if (leaving) end.leavers.push_back(static_cast<int>(i + 1));
    // Bit i of bustPlays (seat i+1) lets a busted seat keep its status. For example, 0b100 spares
    // seat 3. Any other seat left with 0 chips, and not leaving, sits out.
    if (s.e.chips == 0 && !(bustPlays >> i & 1u) && !leaving) s.e.status = ssSitOut;
    if (s.e.status == ssSitOut && !s.sitoutSince) s.sitoutSince = now;
    if (s.e.status == ssPlaying) s.sitoutSince = 0;
  }
  // Clears inHand on every seat, including any beyond the engine's vector.
  for (auto& s : seats_) s.inHand = false;
  handActive_ = false;
  if (cancelled)
    for (auto& s : seats_) s.e.waitForBigBlind = false;
  return end;
}

void TSeatBook::UndoHand() {
  for (auto& s : seats_) {
    // Stacks are restored only while a hand is active. Seats outside the hand keep their chips.
    if (handActive_ && s.inHand) s.e.chips = s.handStart;
    s.inHand = false;
  }
  handActive_ = false;
}

// ---------------------------------------------------------------- waiting list

int TSeatBook::WaitingPosition(std::string_view player) const {
  for (std::size_t i = 0; i < waiting_.size(); ++i)
    if (AsciiEqualsNoCase(waiting_[i].player, player)) return static_cast<int>(i + 1);
  return 0;
}

TStatus TSeatBook::Join(TWaiter waiter) {
  if (waiter.player.empty()) return TStatus::Refused("no player");
  // A seated player, a reserved seat included, cannot join the waiting list.
  if (Find(waiter.player)) return TStatus::Refused("already seated");
  if (WaitingPosition(waiter.player)) return TStatus::Refused("already waiting");
  waiting_.push_back(std::move(waiter));
  return {};
}

TStatus TSeatBook::Unwait(std::string_view player) {
  const int position = WaitingPosition(player);
  if (!position) return TStatus::Refused("not waiting");
  waiting_.erase(waiting_.begin() + (position - 1));
  return {};
}

std::optional<TWaiter> TSeatBook::NextInvite() {
  // Nobody is invited without a free seat. The list is first in, first out, and the invited player
  // leaves the list.
  if (waiting_.empty() || !FreeSeat()) return std::nullopt;
  TWaiter next = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  return next;
}

// Hands over the whole waiting list and leaves it empty.
std::vector<TWaiter> TSeatBook::TakeWaiting() { return std::exchange(waiting_, {}); }

}  // namespace vl
