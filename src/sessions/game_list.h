#pragma once
// The lobby's game lists kept current without flooding the clients.
//
// TGameListManager collects which games changed (each ID once) and, on its
// thread "VL_GameList", sends their rows at most once a second: one message
// built once per language and queued to every session that gets lobby lists.
// A refresh request (a game added, removed or closed) sends the whole list
// instead at the next pass. Sessions that have just connected, logged in or
// reconnected get the whole list for their language at once through
// RingLobbyMessage / TournamentLobbyMessage, not through the manager.
//
// Use: one per server (service/system.h); the ring tables tell it of
// changed rows and the ring list is built from the server's games (both
// installed by the lobby's wiring), which also binds its tournament work to
// the service's lobby book; the lobby part starts and
// stops its thread with the game server. Tests make their own manager with
// fake builders and drive Pass() with a manual clock.
//
// Failure: a pass that throws is written to the error log and the loop goes
// on; what it had taken from the queues is lost (the next change or refresh
// sends the row again).
//
// Threading: Update*/SetRefresh* from any thread; the manager's lock is held
// only while the queues are read or changed, never while building or
// delivering. Pass runs on the manager's thread (or the test's).

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ring/ring_games.h"

namespace vl {

class TRingTables;
class TTourneyLobbyBook;

inline constexpr int kLobbyLanguages = 6;
using TLobbyVariants = std::array<std::string, kLobbyLanguages>;

// The ring game list ("RingGameLobby") in a language, for every open game in
// registry order (ids null: Clear "Yes") or for the given games in that order
// (Clear "No"); games that no longer exist or are closed are left out.
// What the ring list is built from: the games and their running tables.
struct TRingLobbySource {
  const TRingGameList& games;
  const TRingTables& tables;
};
std::string RingLobbyMessage(const TRingLobbySource& ring, int language, const std::vector<std::string>* ids);
// The same for the six language slots at once (the game names differ only).
TLobbyVariants RingLobbyMessages(const TRingLobbySource& ring, const std::vector<std::string>* ids);
// The tournament list ("TournamentLobby") from the book's ready rows
// (sessions/tourney_lobby_book.h), the same way: every tournament of the
// book's registry that is not closed, in registry order, or the given ones.
std::string TournamentLobbyMessage(TTourneyLobbyBook& book, int language, const std::vector<std::string>* ids);
TLobbyVariants TournamentLobbyMessages(TTourneyLobbyBook& book, const std::vector<std::string>* ids);
// Queues each session its language's variant when it gets lobby lists:
// AllowLurkers "Yes" or a logged-in player.
void DeliverLobbyVariants(const TLobbyVariants& variants);

struct TGameListWork {
  // Builds a list for all six languages: every game (ids null) or the given.
  std::function<TLobbyVariants(const std::vector<std::string>* ids)> ring;
  std::function<TLobbyVariants(const std::vector<std::string>* ids)> tournament;
  std::function<void(const TLobbyVariants&)> deliver;
  // Sends each tournament's players (waiting) list to the sessions that
  // selected it.
  std::function<void(const std::vector<std::string>& ids)> players;
  std::function<void(const std::vector<std::string>& ids)> waiters;
  // First in each pass: brings what the lists are built from up to date
  // (the tournaments' texts with their runners).
  std::function<void()> before;
};

class TGameListManager {
 public:
  static constexpr std::uint64_t kBroadcastMs = 1000;
  static constexpr std::uint64_t kPassMs = 25;
  static constexpr std::uint64_t kPlayersMs = 5000;
  static constexpr std::uint64_t kWaitersMs = 1000;

  explicit TGameListManager(TGameListWork work);
  // Stops the thread.
  ~TGameListManager();
  TGameListManager(const TGameListManager&) = delete;
  TGameListManager& operator=(const TGameListManager&) = delete;

  // The ring list's builder (nothing is built while it is empty). Set at
  // wiring, while the thread is stopped.
  using TBuilder = std::function<TLobbyVariants(const std::vector<std::string>* ids)>;
  void SetRingBuilder(TBuilder ring);

  // A game's row changed: queued unless queued already.
  void UpdateRingGame(const std::string& id);
  void UpdateTournament(const std::string& id);
  // The whole list goes at the next pass (the matching queue is emptied).
  void SetRefreshRingGameList(bool refresh);
  void SetRefreshTournamentList(bool refresh);
  // A tournament's players (waiting) list changed: queued unless queued.
  void UpdateTournamentPlayers(const std::string& id);
  void UpdateTournamentWaiters(const std::string& id);

  bool RingGamesQueued() const;
  bool TournamentsQueued() const;
  bool PlayersQueued() const;
  bool WaitersQueued() const;
  // The queued IDs in the order they came; the queue is emptied.
  std::vector<std::string> RingGameList();
  std::vector<std::string> TournamentList();

  // Replaces the tournament half of the work (tournament, players, waiters,
  // before) with the given one's; the ring half stays. Only while the
  // thread is stopped.
  void SetTourneyWork(TGameListWork work);

  // One pass of the thread at the given tick.
  void Pass(std::uint64_t nowTicks);

  // The thread "VL_GameList", a pass every 25 ms; Start after Stop is fine.
  void Start();
  void Stop();

 private:
  struct TQueue {
    std::vector<std::string> ids;
    std::unordered_set<std::string> queued;
    bool refresh = false;
    std::uint64_t lastBroadcast = 0;
    bool everSent = false;
  };
  void Queue(TQueue& queue, const std::string& id);
  std::vector<std::string> Take(TQueue& queue);
  void PassOne(TQueue& queue, const std::function<TLobbyVariants(const std::vector<std::string>*)>& build,
               std::uint64_t now);
  void PassLists(TQueue& queue, const std::function<void(const std::vector<std::string>&)>& send, std::uint64_t every,
                 std::uint64_t now);
  void Run();

  TGameListWork work_;
  mutable std::mutex lock_;
  TQueue ring_, tournaments_, players_, waiters_;

  std::mutex threadLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vl
