#pragma once
// The tournaments' ready lobby texts: per tournament its lobby row and
// information fields in the six languages, its players and waiting lists.
// A tournament's runner tells the book after each step; the book reads the
// runner's snapshots (the definition alone while the tournament is
// offline), rebuilds only the texts whose data changed and says which did,
// so that the game list manager sends a row, a players list or a waiting
// list only when it changed.
//
// Use: the service's object graph owns one book over the tournament
// registry and the runners (both outlive it); the lobby's wiring binds its
// observer and the runners' change listener. Tests and benchmarks build
// their own over a registry of their own, without runners, and put their
// own views in.
//
// Threading: Refresh from any thread (a tournament's refreshes are
// serialised by its own slot lock, taken alone); Find from any thread. The
// book's lock is held only to find a slot or swap a pointer.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/game_list.h"
#include "tables/tourney_lobby.h"
#include "tourney/tournaments.h"

namespace vl {

class TTableWatchers;

struct TTrnyPackets {
  std::string name;
  TTrnyStatus status = tsClosed;
  bool sitAndGo = false;
  // Per language; a language whose row equals language 0's shares it.
  std::array<std::shared_ptr<const TTrnyLobbyRow>, kLobbyLanguages> rows;
  // TrnyInfoFields per language; shared with the next build while its data
  // does not change, as the windows are large and seldom change.
  std::shared_ptr<const std::array<std::string, kLobbyLanguages>> info;
  std::shared_ptr<const std::string> players, waiting;
  std::vector<std::string> ranks;
  std::vector<int> tables;  // the numbers of the run's tables that seat a player
};

class TTourneyRunners;

class TTourneyLobbyBook {
 public:
  // Over the registry; without runners every tournament reads as offline
  // unless a view source is set.
  explicit TTourneyLobbyBook(const TTournamentList& tournaments, const TTourneyRunners* runners = nullptr)
      : tournaments_(tournaments), runners_(runners) {}
  TTourneyLobbyBook(const TTourneyLobbyBook&) = delete;
  TTourneyLobbyBook& operator=(const TTourneyLobbyBook&) = delete;

  // The registry the book lists, in its order.
  const TTournamentList& Registry() const { return tournaments_; }

  // What the book reads of a tournament: by default its runner's views, or
  // the definition alone while it is offline. Benchmarks and tests put
  // their own views in.
  using TViewSource = std::function<TTrnyLobbyView(const TTrnyDefinition&)>;
  void SetViewSource(TViewSource source);

  struct TChanges {
    bool listed = false;  // the tournament came into the list or left it
    bool row = false;
    bool players = false;
    bool waiting = false;
    bool info = false;
  };
  // Brings the tournament's texts up to date with its runner (or its
  // definition while offline); a tournament gone from the registry is
  // dropped. Whoever refreshes, the observer hears of every change.
  TChanges Refresh(const std::string& name);
  // The tournament changed (its runner stepped): refreshed at the next
  // RefreshMarked however many steps came between, so that a busy runner
  // costs the book one rebuild per pass of the lobby lister, not one per
  // step. Any thread; cheap.
  void MarkChanged(const std::string& name);
  // Refreshes each tournament marked since the last call, in the order
  // they were first marked (the lobby lister's pass).
  void RefreshMarked();
  using TObserver = std::function<void(const std::string& name, const TChanges& changes, const TTrnyPackets* now)>;
  void SetObserver(TObserver observer);
  // The texts as last built, built now when the book has none yet; null
  // for a tournament that does not exist.
  std::shared_ptr<const TTrnyPackets> Find(const std::string& name);
  // A registered player ticked (or cleared) Start Now: marked in the
  // waiting list until the run starts. True when the waiting list changed.
  bool SetStartNow(const std::string& name, const std::string& player, bool checked);
  // Counts of rebuilds since start, for tests and benchmarks.
  struct TStats {
    long refreshes = 0, rows = 0, infos = 0;
  };
  TStats Stats() const;

 private:
  struct TInfoKey {
    long defChanges = 0;  // TSlot::defChanges
    bool started = false;
    int entrants = 0, lateRegs = 0, removed = 0, rebuys = 0, addOns = 0;
    std::int64_t removedChips = 0;
    TAmount pool = 0;
    std::vector<TAmount> prizes;
    bool operator==(const TInfoKey&) const = default;
  };
  struct TSlot {
    std::mutex build;  // one refresh of this tournament at a time
    // The tournament's definition, copied again only when it was set anew,
    // and how often its content changed.
    TTrnyDefinition def;
    std::uint64_t defVersion = 0;
    long defChanges = 0;
    TInfoKey infoKey;
    bool built = false;
  };
  std::shared_ptr<TSlot> SlotOf(const std::string& key);
  TViewSource Source() const;
  void Tell(const std::string& name, const TChanges& changes, const TTrnyPackets* now) const;

  const TTournamentList& tournaments_;
  const TTourneyRunners* const runners_;
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<TSlot>> slots_;                 // lower-case name
  std::map<std::string, std::shared_ptr<const TTrnyPackets>> packets_;  // lower-case name
  TStats stats_;
  TViewSource source_;
  TObserver observer_;
  std::map<std::string, std::set<std::string>> startNow_;  // lower-case name -> lower-case players
  std::vector<std::string> marked_;     // names to refresh, each once
  std::set<std::string> markedKeys_;    // their lower-case forms
};

// The tournament's information window in the book for one of its tables
// (or the lobby: table 1) with its Target ("Lobby" or "Table"); "" for a
// tournament that does not exist.
std::string TourneyInfoMessage(TTourneyLobbyBook& book, const std::string& tourney, const std::string& table,
                               int language, std::string_view target);
// The changed window to the observers of each of the tournament's tables,
// once per language in use (the tables' watchers).
void DeliverTourneyInfo(TTourneyLobbyBook& book, TTableWatchers& watchers, const std::string& tourney);

// The players and waiting lists to the sessions that have the tournament
// selected in their lobby.
void DeliverTourneyPlayers(TTourneyLobbyBook& book, const std::vector<std::string>& ids);
void DeliverTourneyWaiters(TTourneyLobbyBook& book, const std::vector<std::string>& ids);

}  // namespace vl
