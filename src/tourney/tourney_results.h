#pragma once
// The results of one tournament run as text, its daily file's name, and the
// cache of the last results by run number (one per service, owned by its
// object graph: the runners fill it, the HTTP API reads it).
//
// Text: "Tournament=", "Number=", "Currency=", "BuyIn=" buy-in "+" fee,
// "Bounty=" (" (PKO)" for a progressive one), "PrizeBonus=",
// "MultiplyBonus=", "Entrants=", "Uniques=", "Late=", "Tickets=",
// "Removed=", "Rebuys=", "AddOns=", "RebuyCost=" cost "+" fee, "NetBonus=",
// "AutoChop=", "PlayerChop=", "Start="; then one "Place" line per finisher in
// the order they went out (the winner last); "Stop=" (" (Abort)" for a
// stopped run) and an empty line. Every line ends in CR LF, so texts of
// several runs append to one file. Amounts are plain (1500, 12.50).
//
// Cache: the text of the last 100 runs, keyed by the run's number; the
// 101st overwrites the oldest. Nothing is written to disk.
//
// Threading: the formatter is pure; the cache has its own lock, held only
// for one store or one look-up, taken with no other lock.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// One player's line of a run's results.
struct TResultsFinisher {
  int place = 0;
  std::string player;
  TAmount winnings = 0;   // prize money (a stopped run: the share and the fees given back)
  TAmount bounties = 0;   // bounty money won
  std::string ticketWon;  // a prize ticket ("" none)
  TAmount paid = 0;       // entry, rebuys and add-on paid (a refunded entry not counted)
  std::string ticket;     // entered with this ticket ("" paid)
  int rebuys = 0;
  bool addOn = false;
  std::string ko;  // who took his last chips (his own name: the winner; "[removed]": a no-show)
};

// What a run's results text says.
struct TTourneyResultsRecord {
  std::string name;
  int number = 0;  // the tournament number of the run
  bool primary = true;
  TAmount buyIn = 0;
  TAmount entryFee = 0;
  TAmount bounty = 0;
  bool pko = false;
  TAmount prizeBonus = 0;
  std::string multiplyBonus;
  int entrants = 0;  // entries, re-entries and no-shows included
  int uniques = 0;
  int late = 0;
  int tickets = 0;  // entries made with the ticket
  int removed = 0;  // no-shows
  int rebuys = 0;
  int addOns = 0;
  TAmount rebuyCost = 0;
  TAmount rebuyFee = 0;
  TAmount netBonus = 0;
  std::string autoChop;
  bool playerChop = false;     // a chop was accepted
  bool rebuysOffered = false;  // the places show their rebuys
  bool addOnOffered = false;   // the places show their add-on
  std::string start;           // local time "YYYY-MM-DD HH:MM:SS"
  std::string stop;
  bool aborted = false;
  std::vector<TResultsFinisher> finishers;  // in the order they went out
};

std::string FormatTourneyResults(const TTourneyResultsRecord& r);

// "TR" + date ("YYYY-MM-DD") + " " + the escaped tournament name + ".txt":
// no name leaves the folder, and two names never share a file.
std::string TourneyResultsFileName(std::string_view date, std::string_view tourney);

class TTourneyResultsCache {
 public:
  static constexpr std::size_t kCapacity = 100;

  void Store(int number, std::string text);
  // The newest text stored under the number; nullopt when none is held.
  std::optional<std::string> Find(int number) const;

 private:
  struct TEntry {
    int number = 0;
    std::string text;
  };
  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
  std::size_t next_ = 0;  // where the next store goes
};

}  // namespace vl
