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

bool GetsLists(const TPlayerSession& session) {
  return SysVar(vtAllowLurkers).GetbValue() || !session.GetPlayer().empty();
}

void QueueRing(const TRingLobbySource& ring, TPlayerSession& session) {
  session.SendPacketText(RingLobbyMessage(ring, session.GetLanguage(), nullptr));
}
void QueueTournaments(TTourneyLobbyBook& book, TPlayerSession& session) {
  session.SendPacketText(TournamentLobbyMessage(book, session.GetLanguage(), nullptr));
}

class TLobbyPart final : public IServerPart {
 public:
  void StartLobby() override {
    GameList().SetRefreshRingGameList(false);
    GameList().SetRefreshTournamentList(false);
    GameList().RingGameList();
    GameList().TournamentList();
    GameList().Start();
  }
  void StopLobby() override { GameList().Stop(); }
  void StartThreads() override {
    LoginsManager().Reset();
    LoginsManager().Start();
  }
  void StopThreads() override { LoginsManager().Stop(); }
};

}  // namespace

void InstallLobbyLists(TTourneyLobbyBook& tourneyLobby, TTourneyRunners& tourneyRunners, TRingTables& ringTables,
                       const TRingGameList& ringGames, TTableWatchers& watchers) {
  TTourneyLobbyBook& book = tourneyLobby;
  const TRingLobbySource ring{ringGames, ringTables};
  GameList().SetRingBuilder([ring](const std::vector<std::string>* ids) { return RingLobbyMessages(ring, ids); });
  UpdateSessionHooks([&book, ring](TSessionHooks& h) {
    h.queueRingGameLobby = [ring](TPlayerSession& session) { QueueRing(ring, session); };
    h.queueTournamentLobby = [&book](TPlayerSession& session) { QueueTournaments(book, session); };
    h.queueLoginsList = [](TPlayerSession& session) { session.SendPacketText(LoginsManager().GetLoginList()); };
    h.refreshLogins = [](TPlayerSession& session) { LoginsManager().RefreshLogins(session); };
    h.newLogin = [](TPlayerSession& session) { LoginsManager().NewLogin(session); };
    h.newLogout = [](const std::string& player) { LoginsManager().NewLogout(player); };
  });

  TSessionHandlers& table = SessionHandlers();
  table.Bind("RingGameLobby", [ring](const TSessionCall& call) {
    if (GetsLists(call.session)) QueueRing(ring, call.session);
  });
  table.Bind("TournamentLobby", [&book](const TSessionCall& call) {
    if (GetsLists(call.session)) QueueTournaments(book, call.session);
  });
  table.Bind("Logins", [](const TSessionCall& call) {
    if (GetsLists(call.session)) LoginsManager().RefreshLogins(call.session);
  });
  table.Bind("RefreshLists", [&book, ring](const TSessionCall& call) {
    if (!GetsLists(call.session)) return;
    call.session.SendPacketText(LoginsManager().GetLoginList());
    call.session.UpdateIdentity([](TSessionIdentity& identity) { identity.logStage = 2; });
    QueueRing(ring, call.session);
    QueueTournaments(book, call.session);
  });

  ringTables.SetLobbyListener([](const std::string& game, bool closed) {
    if (closed) GameList().SetRefreshRingGameList(true);
    else GameList().UpdateRingGame(game);
  });
  GameList().SetTourneyWork(TGameListWork{
      nullptr, [&book](const std::vector<std::string>* ids) { return TournamentLobbyMessages(book, ids); }, nullptr,
      [&book](const std::vector<std::string>& ids) { DeliverTourneyPlayers(book, ids); },
      [&book](const std::vector<std::string>& ids) { DeliverTourneyWaiters(book, ids); },
      [&book] { book.RefreshMarked(); }});
  book.SetObserver(
      [&book, &watchers](const std::string& name, const TTourneyLobbyBook::TChanges& changes,
                          const TTrnyPackets* now) {
        // A row update adds a tournament that came online; one that went
        // offline leaves the list only with the whole list.
        if (changes.listed && (!now || now->status == tsClosed))
          GameList().SetRefreshTournamentList(true);
        else if (changes.row || changes.listed)
          GameList().UpdateTournament(name);
        if (changes.players) GameList().UpdateTournamentPlayers(name);
        if (changes.waiting) GameList().UpdateTournamentWaiters(name);
        if (changes.info) DeliverTourneyInfo(book, watchers, name);
      });
  // Refreshed at the lister's next pass: a runner steps far more often than
  // its lobby texts go out.
  tourneyRunners.SetChangeListener([&book](const std::string& name) { book.MarkChanged(name); });
}

std::shared_ptr<IServerPart> MakeLobbyPart() { return std::make_shared<TLobbyPart>(); }

}  // namespace vl
