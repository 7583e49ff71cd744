#pragma once
// The tables the sessions know, ring games now and tournament tables later
// behind the same calls: finding a table by kind and name, handing it a
// request, and what a player holds at tables (seats, waiting lists, chips in
// play) for the lobby, the logout question and the account services.
//
// Use: the server's directory is built over its ring games and tables
// (service/system.h); InstallTableDirectory points the session hooks at it;
// the wiring hands it the tournaments and their runners (SetTourneys) before
// the service starts. The table handlers get it with the table watchers as
// one TSessionTables. A kind that has no tables yet (tournament tables until
// tournaments run, or with none handed in) finds nothing.
//
// Threading: any thread. Reads go through the games' and tables' locked
// getters; nothing here holds a lock while calling out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/money.h"
#include "protocol/table_messages.h"
#include "ring/ring_game.h"
#include "ring/ring_games.h"
#include "sessions/session_hooks.h"
#include "tables/ring_table.h"
#include "tables/table_request.h"
#include "tables/tourney_runner.h"
#include "tourney/tournaments.h"

namespace vl {

// One table as the handlers see it: its definition and, while it runs, its
// runtime.
struct TTableEntry {
  TTableKind kind = TTableKind::tkRing;
  std::string name;                     // as stored
  TRingDefinition ring;                 // ring games
  TRingStatus status = rsClosed;
  std::shared_ptr<TRingTable> runtime;  // null while the table is not running
  // A tournament table: its tournament's runner and definition (`ring`
  // then holds what a table window shows of it).
  std::shared_ptr<TTourneyRunner> tourney;
  TTrnyDefinition trny;
  int number = 0;
  bool Open() const { return status == rsPaused || status == rsRunning || status == rsWaiting; }
  std::string Key() const { return std::string(KindLetter(kind)) + name; }
};

class TTourneyRunners;
class TRingTables;
class TTableWatchers;
class TWebFiles;

class TTableDirectory {
 public:
  // Both outlive the directory.
  TTableDirectory(const TRingGameList& games, const TRingTables& tables) : games_(games), tables_(tables) {}
  // Where the tournament tables are found; both must outlive the
  // directory's use. Before the service starts.
  void SetTourneys(const TTournamentList& tournaments, const TTourneyRunners& runners);

  std::optional<TTableEntry> Find(TTableKind kind, std::string_view name) const;
  // Queues the request at the running table; false when it is not running.
  bool Request(TTableKind kind, std::string_view name, TTableRequest request) const;
  // Whether the player has a seat (a reservation included) at the table.
  bool Seated(TTableKind kind, std::string_view name, std::string_view player) const;
  // Table keys where the player sits and waits.
  void SitWait(const std::string& player, std::vector<std::string>& sitting, std::vector<std::string>& waiting) const;
  // Game by game, the waiting list entry before the seat.
  void Activity(const std::string& player, std::vector<TTableActivity>& lines) const;
  // The running tables where the player has a seat.
  std::vector<TTableEntry> SeatedTables(const std::string& player) const;
  TAmount ChipsInPlay(const std::string& player, TCurrency currency) const;
  bool SeatedInCurrency(const std::string& player, TCurrency currency) const;
  // A ring game's chat permissions; nullopt when there is no such game.
  std::optional<TChatPermissions> RingChat(std::string_view game) const;
  // Takes the player off every waiting list.
  void Withdraw(const std::string& player) const;

 private:
  const TTournamentList* tournaments_ = nullptr;
  const TTourneyRunners* runners_ = nullptr;
  const TRingGameList& games_;
  const TRingTables& tables_;
};

// What the sessions' table handlers and deliveries use: the tables, who
// watches each of them, and the servable files the tables' felts are named
// from. All outlive every handler bound with them.
struct TSessionTables {
  const TTableDirectory& directory;
  TTableWatchers& watchers;
  TWebFiles& files;
};

// Points the session hooks that ask about ring tables at the directory,
// which outlives the hooks' use (the sessions are gone before it is).
void InstallTableDirectory(const TTableDirectory& directory);

}  // namespace vl
