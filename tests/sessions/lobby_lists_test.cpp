// The lobby lists without a network: the game list manager's pacing with
// fake builders and a manual tick, the ring rows built from the games
// registry, and the logins manager over a session registry of its own.

#include <gtest/gtest.h>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "ring/ring_games.h"
#include "sessions/game_list.h"
#include "sessions/logins.h"
#include "sessions/player_session.h"
#include "sessions/table_watchers.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/ring_tables.h"
#include "tourney/tournaments.h"
#include "session_fixture.h"

namespace vl::testing {
namespace {

// ---- Game list pacing

struct TBuilt {
  // One builder call: the manager time it ran at, whether it was asked for the whole list (null
  // ids), and the ids otherwise.
  std::uint64_t at = 0;
  bool full = false;
  std::vector<std::string> ids;
};

// The manager's three callbacks are, in order, the ring builder, the tournament builder, which
// also counts its calls, and the delivery counter.
class GameListPacing : public ::testing::Test {
 protected:
  GameListPacing()
      : manager_(TGameListWork{[this](const std::vector<std::string>* ids) { return Build(ids); },
                               [this](const std::vector<std::string>* ids) {
                                 ++tournamentLists_;
                                 return Build(ids);
                               },
                               [this](const TLobbyVariants&) { ++delivered_; }}) {}

  // Each build is recorded with now_. The text carries a nonzero Count (the id count, or 9 for a
  // whole list), so the manager delivers it; a Count of 0 is not sent, as a later test shows.
  TLobbyVariants Build(const std::vector<std::string>* ids) {
    built_.push_back({now_, ids == nullptr, ids ? *ids : std::vector<std::string>{}});
    TLobbyVariants v;
    v.fill("{\"Count\":" + std::to_string(ids ? ids->size() : 9) + ",}");
    return v;
  }
  // now_ is set before Pass, so any Build triggered by that pass records this time.
  void PassAt(std::uint64_t now) {
    now_ = now;
    manager_.Pass(now);
  }

  std::uint64_t now_ = 0;
  std::vector<TBuilt> built_;
  int tournamentLists_ = 0, delivered_ = 0;
  // Declared after the fields its callbacks use, so those are constructed before the manager and
  // destroyed after it.
  TGameListManager manager_;
};

TEST_F(GameListPacing, ChangesGoAtMostOnceASecondEachGameOnce) {
  PassAt(10'000);  // nothing queued: nothing sent, the timer not started
  EXPECT_TRUE(built_.empty());

  // Twelve updates of A and B collapse into one build listing each game once, in first-queued
  // order.
  for (int i = 0; i < 10; ++i) manager_.UpdateRingGame("A");
  manager_.UpdateRingGame("B");
  manager_.UpdateRingGame("A");
  PassAt(10'025);
  ASSERT_EQ(built_.size(), 1u);
  EXPECT_EQ(built_[0].ids, (std::vector<std::string>{"A", "B"}));
  // The queue is empty once it has been sent.
  EXPECT_FALSE(manager_.RingGamesQueued());

  // Changes within the second wait for it to pass.
  manager_.UpdateRingGame("B");
  manager_.UpdateRingGame("C");
  // At 11,025, exactly 1,000 after the first send, nothing goes yet. It goes at the next pass,
  // 11,050.
  for (std::uint64_t t = 10'050; t <= 11'025; t += 25) PassAt(t);
  EXPECT_EQ(built_.size(), 1u);
  PassAt(11'050);
  ASSERT_EQ(built_.size(), 2u);
  EXPECT_EQ(built_[1].ids, (std::vector<std::string>{"B", "C"}));
  // Each build was delivered once, and the tournament builder was never used.
  EXPECT_EQ(delivered_, 2);
  EXPECT_EQ(tournamentLists_, 0);
}

TEST_F(GameListPacing, ARefreshSendsTheWholeListInsteadOfTheQueuedRows) {
  manager_.UpdateRingGame("A");
  // The refresh flag drops queued ring rows. B, queued after it, is dropped as well because the
  // whole list includes it.
  manager_.SetRefreshRingGameList(true);
  manager_.UpdateRingGame("B");  // part of the whole list anyway
  EXPECT_FALSE(manager_.RingGamesQueued());
  manager_.UpdateTournament("T1");
  // One pass builds the whole ring list and a tournament update for T1 only.
  PassAt(5'000);
  ASSERT_EQ(built_.size(), 2u);
  EXPECT_TRUE(built_[0].full);
  EXPECT_EQ(built_[1].ids, std::vector<std::string>{"T1"});
  EXPECT_EQ(tournamentLists_, 1);
  PassAt(7'000);  // the flag was cleared
  EXPECT_EQ(built_.size(), 2u);
}

TEST_F(GameListPacing, AnUpdateWhoseGamesAllClosedIsNotSent) {
  // The builder found none of the queued games open.
  TGameListManager empty(TGameListWork{[](const std::vector<std::string>*) {
                                         TLobbyVariants v;
                                         v.fill("{\"Command\":\"RingGameLobby\",\"Clear\":\"No\",\"Count\":0,\"ID\":[]}");
                                         return v;
                                       },
                                       nullptr, [this](const TLobbyVariants&) { ++delivered_; }});
  empty.UpdateRingGame("Gone");
  empty.Pass(1'000);
  // The delivery callback never ran.
  EXPECT_EQ(delivered_, 0);
}

TEST(GameListTourneyLists, PlayersListsGoEveryFiveSecondsWaitingListsEverySecond) {
  std::vector<std::pair<std::uint64_t, std::vector<std::string>>> players, waiters;
  std::uint64_t now = 0;
  TGameListWork work;
  // Records the manager time of each players list and waiting list send.
  work.players = [&](const std::vector<std::string>& ids) { players.emplace_back(now, ids); };
  work.waiters = [&](const std::vector<std::string>& ids) { waiters.emplace_back(now, ids); };
  TGameListManager manager(std::move(work));
  // Passes every 25 ms up to and including until, leaving now just past it.
  const auto passTo = [&](std::uint64_t until) {
    for (; now <= until; now += 25) manager.Pass(now);
  };
  // Five repeats of Daily collapse to one entry in each queue.
  for (int i = 0; i < 5; ++i) {
    manager.UpdateTournamentPlayers("Daily");
    manager.UpdateTournamentWaiters("Daily");
  }
  manager.UpdateTournamentWaiters("Weekly");
  EXPECT_TRUE(manager.PlayersQueued());
  // Within the first second one players list with Daily and one waiting list with Daily and Weekly
  // are sent.
  passTo(1'000);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].second, std::vector<std::string>{"Daily"});
  ASSERT_EQ(waiters.size(), 1u);
  EXPECT_EQ(waiters[0].second, (std::vector<std::string>{"Daily", "Weekly"}));
  EXPECT_FALSE(manager.PlayersQueued() || manager.WaitersQueued());

  // Changing all the time: waiting lists once a second, players lists once
  // every five.
  for (; now <= 12'000; now += 25) {
    manager.UpdateTournamentPlayers("Daily");
    manager.UpdateTournamentWaiters("Daily");
    manager.Pass(now);
  }
  // The gaps are strictly greater than five seconds for players lists and one second for waiting
  // lists.
  for (std::size_t i = 1; i < players.size(); ++i) EXPECT_GT(players[i].first - players[i - 1].first, 5'000u);
  for (std::size_t i = 1; i < waiters.size(); ++i) EXPECT_GT(waiters[i].first - waiters[i - 1].first, 1'000u);
  // Three players lists in 12 seconds, the first one included.
  EXPECT_EQ(players.size(), 3u);   // 0, ~5s, ~10s
  EXPECT_GE(waiters.size(), 11u);  // about one a second
}

// ---- Tournament rows from the lobby book

class TourneyRows : public ::testing::Test {
 protected:
  TourneyRows() {
    // Each view starts closed, then takes its status from states_ and its entrant count from
    // entrants_. Entries P0 to Pn-1 are added only while registering, so tests change a tournament
    // just by editing these fields.
    book_.SetViewSource([this](const TTrnyDefinition& def) {
      TTrnyLobbyView v = ClosedLobbyView(def, false);
      auto it = states_.find(def.FGameID);
      if (it != states_.end()) v.status = it->second;
      v.entrants = entrants_;
      if (v.status == tsRegistering)
        for (int i = 0; i < entrants_; ++i) v.entries.push_back(TTourneyEntry{"P" + std::to_string(i)});
      return v;
    });
  }
  // Registers a tournament whose definition carries only the id, and sets its status for the view
  // source.
  void Add(const std::string& id, TTrnyStatus status) {
    TTrnyDefinition d;
    d.FGameID = id;
    auto t = std::make_shared<TTournament>(id);
    t->SetDefinition(d);
    ASSERT_TRUE(tournaments_.AddKeyObject(id, t));
    states_[id] = status;
  }
  TTournamentList tournaments_;
  TTourneyLobbyBook book_{tournaments_};
  std::map<std::string, TTrnyStatus> states_;
  int entrants_ = 0;
};

TEST_F(TourneyRows, OpenTournamentsAreListedClosedOnesLeftOut) {
  Add("Alpha", tsRegistering);
  Add("Beta", tsClosed);
  Add("Gamma", tsPlaying);
  // A null id list asks for the full message: Beta is closed and left out, while Alpha
  // (registering) and Gamma (playing) get "No" and "Yes" in Running.
  const TNameValues full = ReadJsonObject(TournamentLobbyMessage(book_, 0, nullptr));
  EXPECT_EQ(full.Value("Clear"), "Yes");
  EXPECT_EQ(ReadJsonArray(full.Value("ID")), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(ReadJsonArray(full.Value("Running")), (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(full.Value("Count"), "2");
  // Every column, in the list's order, one value per row.
  const char* columns[] = {"ID",        "SnG",       "Shootout", "Game",   "GameIndex",  "Primary",
                           "Buyin",     "EntryFee",  "Ticket",   "Rebuy",  "Reentry",    "TS",
                           "PreReg",    "Reg",       "Max",      "Starts", "StartsSort", "StartMin",
                           "StartTime", "StartCode", "Running",  "Tables", "Password",   "VisPerm"};
  // Column order is checked in the raw text: each `,"name":[` must occur at or after the previous
  // column's position.
  const std::string text = TournamentLobbyMessage(book_, 0, nullptr);
  std::size_t at = 0;
  for (const char* c : columns) {
    EXPECT_EQ(ReadJsonArray(full.Value(c)).size(), 2u) << c;
    const std::size_t next = text.find(std::string(",\"") + c + "\":[");
    ASSERT_NE(next, std::string::npos) << c;
    EXPECT_GE(next, at) << c << " out of order";
    at = next;
  }

  // An update lists only the given ids that are open: Beta is closed and Gone is unknown, so only
  // Gamma remains.
  const std::vector<std::string> some{"Gamma", "Beta", "Gone"};
  const TNameValues update = ReadJsonObject(TournamentLobbyMessage(book_, 0, &some));
  EXPECT_EQ(update.Value("Clear"), "No");
  EXPECT_EQ(ReadJsonArray(update.Value("ID")), std::vector<std::string>{"Gamma"});
}

TEST_F(TourneyRows, ARefreshRebuildsOnlyWhatChanged) {
  Add("Alpha", tsRegistering);
  TTourneyLobbyBook& book = book_;
  // Whoever builds the texts first, the change is told.
  std::vector<std::string> told;
  // The first Find builds the texts and reports Alpha as listed to the observer.
  book.SetObserver([&](const std::string& name, const TTourneyLobbyBook::TChanges& c, const TTrnyPackets*) {
    if (c.listed) told.push_back(name);
  });
  ASSERT_NE(book.Find("Alpha"), nullptr);
  book.SetObserver(nullptr);
  EXPECT_EQ(told, std::vector<std::string>{"Alpha"});
  // After the first build, a refresh no longer reports it as newly listed.
  EXPECT_FALSE(book.Refresh("Alpha").listed);
  // An unchanged refresh rebuilds no row and no info text, so both counters stay as they were.
  const auto before = book.Stats();
  auto c = book.Refresh("Alpha");  // nothing changed
  EXPECT_FALSE(c.listed || c.row || c.players || c.waiting || c.info);
  EXPECT_EQ(book.Stats().rows, before.rows);
  EXPECT_EQ(book.Stats().infos, before.infos);

  entrants_ = 2;  // two registered: the row and the waiting list, not the window
  c = book.Refresh("Alpha");
  EXPECT_TRUE(c.row && c.waiting);
  EXPECT_FALSE(c.players || c.info || c.listed);
  // The waiting list now counts the two entrants P0 and P1.
  EXPECT_EQ(ReadJsonObject(*book.Find("Alpha")->waiting).Value("Count"), "2");
  // A Start Now tick marks the player; someone not registered changes nothing.
  EXPECT_TRUE(book.SetStartNow("alpha", "p1", true));
  EXPECT_FALSE(book.SetStartNow("Alpha", "Nobody", true));
  EXPECT_EQ(ReadJsonArray(ReadJsonObject(*book.Find("Alpha")->waiting).Value("Wait")),
            (std::vector<std::string>{"P0", "P1 *"}));
  // Clearing the mark and setting it again each return true.
  EXPECT_TRUE(book.SetStartNow("Alpha", "P1", false));
  EXPECT_TRUE(book.SetStartNow("Alpha", "P1", true));

  states_["Alpha"] = tsPlaying;  // started: the window shows the entrants now
  c = book.Refresh("Alpha");
  EXPECT_TRUE(c.row && c.info && c.waiting);
  EXPECT_FALSE(c.listed);

  // Closing moves it out of the list, which counts as a listing change.
  states_["Alpha"] = tsClosed;
  EXPECT_TRUE(book.Refresh("Alpha").listed);
  // Deleted while listed it leaves the list; deleted while closed it was
  // not in it.
  states_["Alpha"] = tsRegistering;
  EXPECT_TRUE(book.Refresh("Alpha").listed);
  // Removing a listed tournament is a listing change and drops its texts, so Find returns null.
  tournaments_.RemoveKey("Alpha");
  EXPECT_TRUE(book.Refresh("Alpha").listed);
  EXPECT_EQ(book.Find("Alpha"), nullptr);
  // Beta was never listed, so neither closing nor removing it is a listing change.
  Add("Beta", tsClosed);
  EXPECT_FALSE(book.Refresh("Beta").listed);
  tournaments_.RemoveKey("Beta");
  EXPECT_FALSE(book.Refresh("Beta").listed);
}

// The book keeps its copy of a definition until it is set anew: an edit is
// shown, the same definition set again rebuilds nothing, and another object
// put under the name unseen by the book is read as well.
TEST_F(TourneyRows, AnEditedDefinitionIsReadAgainTheSameOneRebuildsNothing) {
  Add("Alpha", tsRegistering);
  TTourneyLobbyBook& book = book_;
  ASSERT_NE(book.Find("Alpha"), nullptr);
  // Column 6 of the first row, which is Buyin in the column order checked earlier.
  const auto buyIn = [&] { return (*book.Find("Alpha")->rows[0])[6]; };  // Buyin
  const auto tourney = tournaments_.GetKeyObject("Alpha");
  TTrnyDefinition d = tourney->Definition();

  // Setting the same definition again makes the next refresh rebuild neither row nor info.
  tourney->SetDefinition(d);
  const auto before = book.Stats();
  auto c = book.Refresh("Alpha");
  EXPECT_FALSE(c.row || c.info);
  EXPECT_EQ(book.Stats().infos, before.infos);

  d.FBuyIn = 25 * kChip;
  tourney->SetDefinition(d);
  c = book.Refresh("Alpha");
  EXPECT_TRUE(c.row && c.info);
  EXPECT_EQ(buyIn(), "25");

  d.FBuyIn = 40 * kChip;
  // A new object under the same name, swapped in without telling the book; the next refresh still
  // reads its 40.
  auto replaced = std::make_shared<TTournament>("Alpha");
  replaced->SetDefinition(d);
  tournaments_.RemoveKey("Alpha");
  ASSERT_TRUE(tournaments_.AddKeyObject("Alpha", replaced));
  c = book.Refresh("Alpha");
  EXPECT_TRUE(c.row && c.info);
  EXPECT_EQ(buyIn(), "40");
}

TEST_F(TourneyRows, ARunnersStepsBetweenTwoPassesCostOneRefreshEach) {
  Add("Alpha", tsRegistering);
  Add("Gamma", tsRegistering);
  TTourneyLobbyBook& book = book_;
  ASSERT_NE(book.Find("Alpha"), nullptr);
  ASSERT_NE(book.Find("Gamma"), nullptr);
  std::vector<std::string> rows;
  book.SetObserver([&](const std::string& name, const TTourneyLobbyBook::TChanges& c, const TTrnyPackets*) {
    if (c.row) rows.push_back(name);
  });
  // Three entrants means both tournaments' rows differ from what was last built.
  entrants_ = 3;
  const auto before = book.Stats().refreshes;
  // Fifty marks, alternating between the two names, only mark them. The pass then refreshes each
  // name once, in first-marked order and with the name as given.
  for (int step = 0; step < 50; ++step) book.MarkChanged(step % 2 ? "Gamma" : "alpha");
  EXPECT_EQ(book.Stats().refreshes, before);  // nothing built until the pass
  book.RefreshMarked();
  EXPECT_EQ(book.Stats().refreshes, before + 2);
  EXPECT_EQ(rows, (std::vector<std::string>{"alpha", "Gamma"}));
  EXPECT_EQ(ReadJsonObject(*book.Find("Alpha")->waiting).Value("Count"), "3");
  book.RefreshMarked();  // nothing marked since
  book.SetObserver(nullptr);
  EXPECT_EQ(book.Stats().refreshes, before + 2);
}

// A changed window reaches the observers of the run's tables, each with its
// table's name, and no one who has closed the table.
class TourneyWindows : public SessionTest {
 protected:
  // Every view is playing with Amy at table 2, Bob at table 3 and Cal out in third place, so the
  // run's tables are 2 and 3.
  TourneyWindows() {
    TTrnyDefinition d;
    d.FGameID = "Omega";
    auto t = std::make_shared<TTournament>("Omega");
    t->SetDefinition(d);
    EXPECT_TRUE(tournaments_.AddKeyObject("Omega", t));
    book_.SetViewSource([](const TTrnyDefinition& def) {
      TTrnyLobbyView v = ClosedLobbyView(def, false);
      v.status = tsPlaying;
      v.entrants = 3;
      TTourneyEntry a{"Amy"}, b{"Bob"}, c{"Cal"};
      a.table = 2, b.table = 3, c.out = true, c.place = 3;
      v.entries = {a, b, c};
      return v;
    });
  }
  // Opens a session, adds the table to its open tables, and registers it as a watcher under "T"
  // plus the table name.
  TOpened Watching(const std::string& table) {
    TOpened o = Open();
    o.session->UpdateTables([&](TTableMemberships& tables) { tables.open.Add(table, "T"); });
    watchers_.Add("T" + table, o.session.Shared());
    return o;
  }
  TTournamentList tournaments_;
  TTourneyLobbyBook book_{tournaments_};
  TTableWatchers watchers_;
};

TEST_F(TourneyWindows, AChangedWindowGoesToTheObserversOfEveryTableOfTheRun) {
  const TOpened two = Watching("Omega - Table 2"), three = Watching("Omega - Table 3");
  // Watches table 2, then closes it in the session while staying in watchers_. Delivery goes by
  // the session's open tables, so this session gets nothing.
  const TOpened closed = Watching("Omega - Table 2");
  closed.session->UpdateTables([](TTableMemberships& tables) { tables.open.Remove("Omega - Table 2", "T"); });
  ASSERT_TRUE(book_.Refresh("Omega").info);
  // The table list comes from entries still playing, so Cal, who is out, adds none.
  EXPECT_EQ(book_.Find("Omega")->tables, (std::vector<int>{2, 3}));
  // Each observer gets one TableInfo frame, named for its own table, whose lines include the
  // entrant count.
  DeliverTourneyInfo(book_, watchers_, "Omega");
  for (const auto& [o, table] : {std::pair{&two, "Omega - Table 2"}, std::pair{&three, "Omega - Table 3"}}) {
    const auto frames = Drain(*o);
    ASSERT_EQ(frames.size(), 1u) << table;
    const TNameValues m = ReadJsonObject(frames[0]);
    EXPECT_EQ(m.Value("Command"), "TableInfo");
    EXPECT_EQ(m.Value("Table"), table);
    EXPECT_EQ(m.Value("Target"), "Table");
    const auto lines = ReadJsonArray(m.Value("Line"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Entrants:               3"), lines.end()) << m.Value("Line");
  }
  EXPECT_TRUE(Drain(closed).empty());
}

// ---- Ring rows from the registry

class RingRows : public ::testing::Test {
 protected:
  // Registers a game with the given definition and status and seat counts of seated and seated.
  void Add(TRingDefinition d, TRingStatus status, int seated = 0) {
    auto game = std::make_shared<TRingGame>(d.FGameID);
    game->SetDefinition(d);
    game->SetGameStatus(status);
    game->SetCounts({seated, seated});
    ASSERT_TRUE(games_.AddKeyObject(d.FGameID, game));
  }
  // The games, and their tables (none running).
  TPlayerData data_;
  // Each member uses ones declared before it, so declaration order is also construction order.
  TAccountsManager accounts_{data_};
  TRingGameList games_;
  THandCache hands_;
  TRingTables tables_{games_, accounts_, hands_};
  const TRingLobbySource ring_{games_, tables_};
};

TEST_F(RingRows, EachOpenGameGivesItsRowAndClosedGamesAreLeftOut) {
  struct TCase {
    const char* id;
    const char* type;
    const char* password;
    bool privateGame;
    const char* permPlay;
    const char* permObserve;
    TRingStatus status;
    const char* stakesLo;  // "" when the game is not listed
    const char* stakesHi;
    const char* passwordColumn;
  };
  // StakesLo and StakesHi come from the blinds except for the limit game, which shows its bets of
  // 4 and 8. The Password column is "No", "Yes", "Yes+" for private, "Perm" for a play permission
  // and "Perm+" when observing needs one too.
  const TCase cases[] = {
      {"NL", "No Limit Hold'em", "", false, "", "", rsWaiting, "1", "2", "No"},
      {"FL", "Limit Omaha Hi-Lo", "pw", false, "", "", rsRunning, "4", "8", "Yes"},
      {"Six", "No Limit 6+ Hold'em", "pw", true, "", "", rsPaused, "0", "0", "Yes+"},
      {"Perm", "Pot Limit Omaha", "", false, "vip", "", rsRunning, "1", "2", "Perm"},
      {"Perm2", "Pot Limit Omaha", "", false, "vip", "obs", rsRunning, "1", "2", "Perm+"},
      {"Shut", "No Limit Hold'em", "", false, "", "", rsClosed, "", "", ""},
  };
  for (const auto& c : cases) {
    TRingDefinition d;
    d.FGameID = c.id;
    d.FGameType = c.type;
    d.FPassword = c.password;
    d.FPrivateGame = c.privateGame;
    d.FPermPlay = c.permPlay;
    d.FPermObserve = c.permObserve;
    // Every case has the same blinds and bets, so the stakes differ only by game type.
    d.FSmallBlind = 1 * kChip, d.FBigBlind = 2 * kChip, d.FSmallBet = 4 * kChip, d.FBigBet = 8 * kChip;
    Add(d, c.status, 3);
  }
  const TNameValues full = ReadJsonObject(RingLobbyMessage(ring_, 0, nullptr));
  EXPECT_EQ(full.Value("Clear"), "Yes");
  const auto ids = ReadJsonArray(full.Value("ID"));
  const auto lo = ReadJsonArray(full.Value("StakesLo")), hi = ReadJsonArray(full.Value("StakesHi"));
  const auto password = ReadJsonArray(full.Value("Password")), players = ReadJsonArray(full.Value("Players"));
  for (const auto& c : cases) {
    const auto it = std::find(ids.begin(), ids.end(), c.id);
    // An empty stakesLo marks a closed game, which must not be listed.
    if (!*c.stakesLo) {
      EXPECT_EQ(it, ids.end()) << c.id;
      continue;
    }
    ASSERT_NE(it, ids.end()) << c.id;
    const auto i = static_cast<std::size_t>(it - ids.begin());
    EXPECT_EQ(lo[i], c.stakesLo) << c.id;
    EXPECT_EQ(hi[i], c.stakesHi) << c.id;
    EXPECT_EQ(password[i], c.passwordColumn) << c.id;
    EXPECT_EQ(players[i], "3") << c.id;
  }

  // An update lists the given games in the given order, closed ones left out.
  const std::vector<std::string> some{"Perm", "Shut", "Gone", "NL"};
  // An update keeps the given order and leaves out closed and unknown ids. The Game column
  // shortens the type, so "Pot Limit Omaha" becomes "PL Omaha".
  const TNameValues update = ReadJsonObject(RingLobbyMessage(ring_, 0, &some));
  EXPECT_EQ(update.Value("Clear"), "No");
  EXPECT_EQ(update.Value("Count"), "2");
  EXPECT_EQ(ReadJsonArray(update.Value("ID")), (std::vector<std::string>{"Perm", "NL"}));
  EXPECT_EQ(ReadJsonArray(update.Value("Game")), (std::vector<std::string>{"PL Omaha", "NL Hold'em"}));
}

// ---- Logins

class Logins : public SessionTest {
 protected:
  // A session with a logged-in player, announced to the manager.
  TOpened LogIn(const std::string& player) {
    // Fills the identity with "Real " plus the name, a location and the login time, then announces
    // the login.
    TOpened o = Open();
    o.session->UpdateIdentity([&](TSessionIdentity& i) {
      i.player = player;
      i.realName = "Real " + player;
      i.location = "Town";
      i.loggedIn = NowLocal();
    });
    manager_.NewLogin(*o.session);
    return o;
  }
  // Drains every frame sent to the session and keeps only the Logins commands.
  static std::vector<TNameValues> LoginsMessages(const TOpened& o) {
    std::vector<TNameValues> out;
    for (const auto& t : Drain(o)) {
      TNameValues m = ReadJsonObject(t);
      if (m.Value("Command") == "Logins") out.push_back(std::move(m));
    }
    return out;
  }
  TLoginsManager manager_{registry_.get()};
};

TEST_F(Logins, NewLoginsGetTheFullListOthersTheIncrementLurkersNothing) {
  // With lurkers disallowed, the session that never logs in receives no Logins message.
  Set(vtAllowLurkers, "No");
  TOpened lurker = Open();  // LogStage 0
  TOpened amy = LogIn("Amy");
  manager_.BroadcastLogins();
  TOpened bob = LogIn("Bob");
  // Discards Amy's earlier messages so only this broadcast is checked.
  LoginsMessages(amy);
  // Bob's login waits in the queue until the next broadcast empties it.
  EXPECT_TRUE(manager_.QueueReady());
  manager_.BroadcastLogins();
  EXPECT_FALSE(manager_.QueueReady());

  const auto toAmy = LoginsMessages(amy), toBob = LoginsMessages(bob);
  ASSERT_EQ(toAmy.size(), 1u);
  // Amy, who already has the list, gets an increment with Bob only. Bob, who is new, gets the full
  // list with Clear "Yes". Real names stay empty because ClientRealNames is not set in this test.
  EXPECT_EQ(toAmy[0].Value("Clear"), "");
  EXPECT_EQ(ReadJsonArray(toAmy[0].Value("Player")), std::vector<std::string>{"Bob"});
  EXPECT_EQ(toAmy[0].Value("Total"), "2");
  ASSERT_EQ(toBob.size(), 1u);
  EXPECT_EQ(toBob[0].Value("Clear"), "Yes");
  EXPECT_EQ(ReadJsonArray(toBob[0].Value("Player")), (std::vector<std::string>{"Amy", "Bob"}));
  EXPECT_EQ(ReadJsonArray(toBob[0].Value("RealName")), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ReadJsonArray(toBob[0].Value("Login"))[0].size(), 19u);
  EXPECT_TRUE(LoginsMessages(lurker).empty());
  // Receiving the full list advances Bob's logStage to 2.
  EXPECT_EQ(bob.session->Identity().logStage, 2);
}

TEST_F(Logins, ALoginAndLogoutWithinOneBroadcastCancelOutAndTheTotalHolds) {
  // Turns real names on, so added players come with "Real " plus their name.
  Set(vtClientRealNames, "Yes");
  TOpened amy = LogIn("Amy");
  manager_.BroadcastLogins();
  LoginsMessages(amy);

  struct TCase {
    const char* what;
    std::vector<std::string> events;  // "+name" login, "-name" logout
    std::vector<std::string> removed, added;
    int total;
  };
  // A login and logout of the same player within one broadcast cancel out. A logout followed by a
  // login sends both a Remove and a Player entry. The total follows only the net change.
  const TCase cases[] = {
      {"in and out", {"+Bob", "-Bob"}, {}, {}, 1},
      {"out and back in", {"-Amy", "+Amy"}, {"Amy"}, {"Amy"}, 1},
      {"in, out, in", {"+Cid", "-Cid", "+Cid"}, {}, {"Cid"}, 2},
      {"out", {"-Cid"}, {"Cid"}, {}, 1},
  };
  std::vector<TOpened> keep;
  for (const auto& c : cases) {
    for (const auto& e : c.events) {
      if (e[0] == '+') keep.push_back(LogIn(e.substr(1)));
      else manager_.NewLogout(e.substr(1));
    }
    manager_.BroadcastLogins();
    const auto got = LoginsMessages(amy);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(ReadJsonArray(got[0].Value("Remove")), c.removed) << c.what;
    EXPECT_EQ(ReadJsonArray(got[0].Value("Player")), c.added) << c.what;
    if (!c.added.empty()) {
      EXPECT_EQ(ReadJsonArray(got[0].Value("RealName"))[0], "Real " + c.added[0]) << c.what;
    }
    EXPECT_EQ(got[0].Value("Total"), std::to_string(c.total)) << c.what;
    // The manager's own count matches the Total sent.
    EXPECT_EQ(manager_.InOutTotal(), c.total) << c.what;
  }
}

TEST_F(Logins, ALeavingPlayerIsNotInTheFullListAndRepeatedRequestsWithinAMinuteGetNothing) {
  TOpened amy = LogIn("Amy"), bob = LogIn("Bob");
  manager_.BroadcastLogins();
  // Bob's session is still registered while his logout is announced.
  manager_.NewLogout("Bob");
  manager_.BroadcastLogins();
  // The full list leaves Bob out even though his session is still registered.
  EXPECT_EQ(ReadJsonArray(ReadJsonObject(manager_.GetLoginList()).Value("Player")), std::vector<std::string>{"Amy"});
  LoginsMessages(amy);

  // After 61 seconds the first request is answered. A request 59 seconds after that gets nothing,
  // and one a second later, 60 seconds on, is answered.
  clock_.Advance(61'000);
  manager_.RefreshLogins(*amy.session);
  EXPECT_EQ(LoginsMessages(amy).size(), 1u);
  clock_.Advance(59'000);
  manager_.RefreshLogins(*amy.session);
  EXPECT_TRUE(LoginsMessages(amy).empty());
  clock_.Advance(1'000);
  manager_.RefreshLogins(*amy.session);
  EXPECT_EQ(LoginsMessages(amy).size(), 1u);
}

}  // namespace
}  // namespace vl::testing
