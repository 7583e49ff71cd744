/*
 * Renders one run's results record as key=value lines, each ending in CR LF, with one "Place" line
 * per finisher. It also keeps the texts of recent runs in a ring of kCapacity entries guarded by a
 * mutex. Store appends until the vector is full and then overwrites the slot named by next_. Find
 * walks backwards from the newest slot, so the latest run stored under a number wins.
 */
#include "tourney/tourney_results.h"

#include "core/helpers/escape.h"

namespace vl {

namespace {

const char* YesNo(bool on) { return on ? "Yes" : "No"; }

}  // namespace

std::string FormatTourneyResults(const TTourneyResultsRecord& r) {
  std::string out;
  const auto line = [&](std::string_view name, std::string_view value) {
    out.append(name).append("=").append(value).append("\r\n");
  };
  const auto number = [&](std::string_view name, std::int64_t value) { line(name, std::to_string(value)); };
  line("Tournament", r.name);
  number("Number", r.number);
  line("Currency", r.primary ? "Primary" : "Secondary");
  line("BuyIn", FormatAmount(r.buyIn) + "+" + FormatAmount(r.entryFee));
  // The " (PKO)" mark is added only when a bounty is actually set; a PKO flag with a zero bounty
  // prints the plain amount.
  line("Bounty", FormatAmount(r.bounty) + (r.bounty > 0 && r.pko ? " (PKO)" : ""));
  line("PrizeBonus", FormatAmount(r.prizeBonus));
  line("MultiplyBonus", r.multiplyBonus);
  number("Entrants", r.entrants);
  number("Uniques", r.uniques);
  number("Late", r.late);
  number("Tickets", r.tickets);
  number("Removed", r.removed);
  number("Rebuys", r.rebuys);
  number("AddOns", r.addOns);
  line("RebuyCost", FormatAmount(r.rebuyCost) + "+" + FormatAmount(r.rebuyFee));
  line("NetBonus", FormatAmount(r.netBonus));
  line("AutoChop", r.autoChop);
  line("PlayerChop", YesNo(r.playerChop));
  line("Start", r.start);
  for (const TResultsFinisher& f : r.finishers) {
    // Example: Ann wins 100 and 20 in bounties in a bounty run without rebuys or add-on, pays 50
    // and is knocked out by Bob, giving "Ann (100+20) Paid:50 KO:Bob".
    std::string text = f.player + " (" + FormatAmount(f.winnings);
    if (r.bounty > 0) text += "+" + FormatAmount(f.bounties);
    text += ")";
    if (!f.ticketWon.empty()) text += "(" + f.ticketWon + ")";
    text += " Paid:" + FormatAmount(f.paid);
    if (!f.ticket.empty()) text += "+" + f.ticket;
    if (r.rebuysOffered) text += " Rebuys:" + std::to_string(f.rebuys);
    if (r.addOnOffered) text += std::string(" AddOn:") + YesNo(f.addOn);
    text += " KO:" + f.ko;
    line("Place" + std::to_string(f.place), text);
  }
  line("Stop", r.stop + (r.aborted ? " (Abort)" : ""));
  out += "\r\n";
  return out;
}

std::string TourneyResultsFileName(std::string_view date, std::string_view tourney) {
  return "TR" + std::string(date) + " " + FileNameEscape(tourney) + ".txt";
}

void TTourneyResultsCache::Store(int number, std::string text) {
  // The entry is built before the lock is taken, so the lock covers only the placement in the
  // vector.
  TEntry entry{number, std::move(text)};
  std::lock_guard l(lock_);
  if (entries_.size() < kCapacity) {
    entries_.push_back(std::move(entry));
    // When this push fills the vector, next_ wraps to 0, the oldest entry, and the next store
    // overwrites it.
    next_ = entries_.size() % kCapacity;
    return;
  }
  entries_[next_] = std::move(entry);
  next_ = (next_ + 1) % kCapacity;
}

std::optional<std::string> TTourneyResultsCache::Find(int number) const {
  std::lock_guard l(lock_);
  const std::size_t n = entries_.size();
  // Newest first: a number the house counter gave out again finds its
  // latest run.
  const std::size_t newest = n < kCapacity ? n : next_;
  for (std::size_t k = 1; k <= n; ++k) {
    // While the cache is filling, newest is n, so k=1 reads slot n-1. Once it is full, next_ is
    // the oldest slot: with next_=3, k=1 reads slot 2 and k=100 reads slot 3. With nothing stored
    // the loop never runs, so n is never used as a divisor.
    const TEntry& e = entries_[(newest + n - k) % n];
    if (e.number == number) return e.text;
  }
  return std::nullopt;
}

}  // namespace vl
