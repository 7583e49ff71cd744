/*
 * Wires the lobby lists into the running server. InstallLobbyLists fills the session hooks that
 * login uses to send a session both game lists and the logins notice. It also binds four client
 * commands and connects three change sources to the game list manager: ring table notices, the
 * tournament book's observer, and runner steps that mark the book. TLobbyPart then follows the
 * server's lifecycle, running the game list thread with the lobby and the logins thread with the
 * other online threads.
 */
#include "sessions/lobby_lists.h"

#include "core/lifecycle/server_part.h"
#include "core/settings/settings_table.h"
#include "sessions/game_list.h"
#include "sessions/logins.h"
#include "sessions/player_session.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/ring_tables.h"
#include "tables/tourney_runners.h"

namespace vl {

namespace {

// The same rule DeliverLobbyVariants uses for broadcasts. With AllowLurkers on, sessions that have
// not logged in still get lists; otherwise only a session with a player does. Each command below
// checks it, so a refused request is dropped without any answer.
bool GetsLists(const TPlayerSession& session) {
  return SysVar(vtAllowLurkers).GetbValue() || !session.GetPlayer().empty();
}

// Builds the whole list (ids null) in the session's language on the calling thread, not through
// the manager, so the session gets it at once.
void QueueRing(const TRingLobbySource& ring, TPlayerSession& session) {
  session.SendPacketText(RingLobbyMessage(ring, session.GetLanguage(), nullptr));
}
void QueueTournaments(TTourneyLobbyBook& book, TPlayerSession& session) {
  session.SendPacketText(TournamentLobbyMessage(book, session.GetLanguage(), nullptr));
}

class TLobbyPart final : public IServerPart {
 public:
  TLobbyPart(TGameListManager& games, TLoginsManager& logins) : games_(games), logins_(logins) {}
  // Clears the refresh flags and drains the ring and tournament queues, dropping the returned IDs,
  // before the thread starts. Changes noted while the lobby was down therefore do not go out as a
  // broadcast on the first pass.
  void StartLobby() override {
    games_.SetRefreshRingGameList(false);
    games_.SetRefreshTournamentList(false);
    games_.RingGameList();
    games_.TournamentList();
    games_.Start();
  }
  void StopLobby() override { games_.Stop(); }
  // Reset is called before every Start, including a restart after StopThreads.
  void StartThreads() override {
    logins_.Reset();
    logins_.Start();
  }
  void StopThreads() override { logins_.Stop(); }

 private:
  TGameListManager& games_;
  TLoginsManager& logins_;
};

}  // namespace

void InstallLobbyLists(TLobbyLists lists, TTourneyLobbyBook& tourneyLobby, TTourneyRunners& tourneyRunners,
                       TRingTables& ringTables, const TRingGameList& ringGames, TTableWatchers& watchers) {
  TGameListManager& games = lists.games;
  TLoginsManager& logins = lists.logins;
  TTourneyLobbyBook& book = tourneyLobby;
  // Holds references only, so the ring games and tables must outlive every lambda below that
  // copies this source.
  const TRingLobbySource ring{ringGames, ringTables};
  games.SetRingBuilder([ring](const std::vector<std::string>* ids) { return RingLobbyMessages(ring, ids); });
  // LoginSuccess and EndSession reach the lobby through these hooks. Until this runs the hooks are
  // empty, and those callers skip them.
  UpdateSessionHooks([&book, &logins, ring](TSessionHooks& h) {
    h.queueRingGameLobby = [ring](TPlayerSession& session) { QueueRing(ring, session); };
    h.queueTournamentLobby = [&book](TPlayerSession& session) { QueueTournaments(book, session); };
    h.queueLoginsList = [&logins](TPlayerSession& session) { session.SendPacketText(logins.GetLoginList()); };
    h.refreshLogins = [&logins](TPlayerSession& session) { logins.RefreshLogins(session); };
    h.newLogin = [&logins](TPlayerSession& session) { logins.NewLogin(session); };
    h.newLogout = [&logins](const std::string& player) { logins.NewLogout(player); };
  });

  TSessionHandlers& table = SessionHandlers();
  table.Bind("RingGameLobby", [ring](const TSessionCall& call) {
    if (GetsLists(call.session)) QueueRing(ring, call.session);
  });
  table.Bind("TournamentLobby", [&book](const TSessionCall& call) {
    if (GetsLists(call.session)) QueueTournaments(book, call.session);
  });
  table.Bind("Logins", [&logins](const TSessionCall& call) {
    if (GetsLists(call.session)) logins.RefreshLogins(call.session);
  });
  // Sends the logins list first, then raises the log stage to 2, then sends the ring and
  // tournament lists. A session refused by GetsLists gets none of it.
  table.Bind("RefreshLists", [&book, &logins, ring](const TSessionCall& call) {
    if (!GetsLists(call.session)) return;
    call.session.SendPacketText(logins.GetLoginList());
    call.session.UpdateIdentity([](TSessionIdentity& identity) { identity.logStage = 2; });
    QueueRing(ring, call.session);
    QueueTournaments(book, call.session);
  });

  // A row update leaves a closed game out, so only a whole-list refresh takes it off the clients.
  // Any other change queues just that game's row.
  ringTables.SetLobbyListener([&games](const std::string& game, bool closed) {
    if (closed) games.SetRefreshRingGameList(true);
    else games.UpdateRingGame(game);
  });
  // The fields follow TGameListWork's order. ring and deliver stay null because SetTourneyWork
  // keeps the manager's ring half. The before step refreshes the book rows that the runners
  // marked.
  games.SetTourneyWork(TGameListWork{
      nullptr, [&book](const std::vector<std::string>* ids) { return TournamentLobbyMessages(book, ids); }, nullptr,
      [&book](const std::vector<std::string>& ids) { DeliverTourneyPlayers(book, ids); },
      [&book](const std::vector<std::string>& ids) { DeliverTourneyWaiters(book, ids); },
      [&book] { book.RefreshMarked(); }});
  book.SetObserver(
      [&book, &games, &watchers](const std::string& name, const TTourneyLobbyBook::TChanges& changes,
                          const TTrnyPackets* now) {
        // A row update adds a tournament that came online; one that went
        // offline leaves the list only with the whole list.
        if (changes.listed && (!now || now->status == tsClosed))
          games.SetRefreshTournamentList(true);
        else if (changes.row || changes.listed)
          games.UpdateTournament(name);
        // Player and waiting lists are queued apart from the row, and the manager sends them at
        // their own intervals. The information window goes out at once, not through the manager.
        if (changes.players) games.UpdateTournamentPlayers(name);
        if (changes.waiting) games.UpdateTournamentWaiters(name);
        if (changes.info) DeliverTourneyInfo(book, watchers, name);
      });
  // Refreshed at the lister's next pass: a runner steps far more often than
  // its lobby texts go out.
  tourneyRunners.SetChangeListener([&book](const std::string& name) { book.MarkChanged(name); });
}

std::shared_ptr<IServerPart> MakeLobbyPart(TLobbyLists lists) {
  return std::make_shared<TLobbyPart>(lists.games, lists.logins);
}

}  // namespace vl
