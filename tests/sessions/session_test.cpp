// The player session over recording connections: the handshake and its
// refusals, the dispatch rules, the bounded queue and its keep-alive,
// reconnection, expiry, logging everyone out, the table bookkeeping, the
// duplicate checks and the registry's hold on sessions.

#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "core/helpers/hash.h"
#include "integration/callbacks/callback_manager.h"
#include "ring/ring_games.h"
#include "sessions/player_text.h"
#include "sessions/session_handlers.h"
#include "sessions/session_fixture.h"
#include "sessions/table_directory.h"
#include "tables/ring_tables.h"
#include "web/connect/blacklist.h"

namespace vl::testing {
namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
  // Substring check used against the whole event and error logs.
  return haystack.find(needle) != std::string::npos;
}

std::vector<std::string> Names(const TNameValues& m) {
  // Keeps the order of the fields, so a test can compare the exact field order of a JSON message.
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

// Binds a handler for the test and puts back an empty one afterwards.
class ScopedHandler {
 public:
  // Each call appends "name#PNum", so tests see both which handler ran and for which packet
  // number; the caller's vector must outlive this object because the handler holds it by
  // reference.
  ScopedHandler(std::string name, std::vector<std::string>& calls) : name_(std::move(name)) {
    SessionHandlers().Bind(name_, [&calls, n = name_](const TSessionCall& call) {
      calls.push_back(n + "#" + call.Arg("PNum"));
    });
  }
  // Binding an empty handler leaves the command listed but unhandled for the next test.
  ~ScopedHandler() { SessionHandlers().Bind(name_, {}); }

 private:
  std::string name_;
};

TEST_F(SessionTest, HandshakeQueuesLanguageSessionAndForLurkersTheLobbyLists) {
  // The hooks only queue a marker message, so the drained Commands show in which order the
  // handshake calls them.
  UpdateSessionHooks([](TSessionHooks& h) {
    h.queueRingGameLobby = [](TPlayerSession& s) { s.SendPacket({{"Command", "\"RingGameLobby\""}}); };
    h.queueTournamentLobby = [](TPlayerSession& s) { s.SendPacket({{"Command", "\"TournamentLobby\""}}); };
    h.queueLoginsList = [](TPlayerSession& s) { s.SendPacket({{"Command", "\"Logins\""}}); };
  });
  // The quotes in the site name check that the Session message escapes the value and that it
  // decodes back unchanged.
  Set(vtSiteName, "Test \"Site\"");
  Set(vtCustomField2, "  Favourite game  ");

  auto lurker = Create();
  lurker.session->ProcessPacket(Handshake(), lurker.conn);
  const auto frames = Drain(lurker);
  EXPECT_EQ(Commands(frames),
            (std::vector<std::string>{"Language", "Session", "RingGameLobby", "TournamentLobby", "Logins"}));
  // A lurker's handshake leaves logStage 2; with lurkers refused it stays at 0, as checked at the
  // end of the test.
  EXPECT_EQ(lurker.session->Identity().logStage, 2);
  EXPECT_EQ(lurker.session->GetLastPNum(), 1);
  EXPECT_EQ(lurker.session->GetPacketsIn(), 1);
  EXPECT_EQ(lurker.session->Identity().pc, "PC-1");

  const TNameValues language = ReadJsonObject(frames[0]);
  EXPECT_EQ(Names(language).at(1), "Language");
  EXPECT_EQ(Names(language).at(2), "Languages");
  EXPECT_EQ(Names(language).at(3), "FontFamily");
  EXPECT_EQ(language.Value("LobbyCaptionRingGames"), "Ring Games");
  EXPECT_EQ(language.Value("AccountCustom2"), "Favourite game");
  // Language and Languages are written as bare numbers, and these are the first fields after
  // Command.
  EXPECT_TRUE(frames[0].starts_with(R"({"Command":"Language","Language":0,"Languages":0,"FontFamily":)")) << frames[0];

  const TNameValues session = ReadJsonObject(frames[1]);
  const std::vector<std::string> fields{
      "Command",        "ID",           "Site",         "Email",           "Web",
      "AudioCrc",       "ImageCrc",     "Avatars",      "BackgroundColor", "WindowColor",
      "WindowTextColor", "ButtonColor", "ButtonBorderColor", "ButtonTextColor", "ButtonDisabledColor",
      "ListColor",      "ListTextColor", "ListDisabledColor", "SeatEmptyOpacity", "SeatOpacity",
      "RealNameEnable", "LocationEnable", "GenderEnable", "CustomMouseOver", "Lurking",
      "LobbyChat",      "NewAccounts",  "AccountChanges", "CanSuspend",    "BalanceResets",
      "BalanceResets2", "ChipTransfers", "ChipTransfers2", "PasswordRecovery", "ValidateEmails",
      "ProfileURL",     "AccountURL",   "ReconKey",     "TicketsMenu",     "PermissionsMenu",
      "PrimaryMask",    "SecondaryMask", "Secondary",   "RemoveAbout",     "BackgroundGraphic",
      "BackgroundLink", "BackgroundTile"};
  EXPECT_EQ(Names(session), fields);
  EXPECT_EQ(session.Value("ID"), lurker.session->GetID());
  EXPECT_EQ(session.Value("Site"), "Test \"Site\"");
  EXPECT_EQ(session.Value("ReconKey"), lurker.session->GetReconKey());
  // The reconnection key is 20 characters long and is sent to the client in the Session message.
  EXPECT_EQ(lurker.session->GetReconKey().size(), 20u);
  EXPECT_EQ(session.Value("RemoveAbout"), "No");
  EXPECT_TRUE(Contains(frames[1], R"("Avatars":0,)")) << frames[1];
  EXPECT_TRUE(Contains(LogData().GetAllEvents(), "Connection " + lurker.session->GetID() +
                                                     " accepted from IP 10.0.0.5, PC PC-1"));

  // Without lurkers nothing but the two messages until a login.
  Set(vtAllowLurkers, "No");
  auto quiet = Create();
  quiet.session->ProcessPacket(Handshake(), quiet.conn);
  EXPECT_EQ(Commands(Drain(quiet)), (std::vector<std::string>{"Language", "Session"}));
  EXPECT_EQ(quiet.session->Identity().logStage, 0);
  EXPECT_NE(quiet.session->GetReconKey(), lurker.session->GetReconKey());
}

TEST_F(SessionTest, HandshakeRefusalsEndTheSessionInTheirOrder) {
  Set(vtSitePassword, "open sesame");
  // The entry matches only the machine identifier, so the blacklist case is chosen by PC alone.
  const auto added = blacklist_.AddEntry({"", "", "", "BANNED-PC", "Any", ""});
  ASSERT_EQ(added.error, "");
  struct Case {
    const char* what;
    TNameValues packet;
    std::string kill;   // "" for a silent close
    std::string logged;
  };
  // Rebuilds the packet with one named value replaced, keeping every field in its original order.
  auto with = [](TNameValues p, const std::string& name, const std::string& value) {
    TNameValues out;
    for (const auto& [n, v] : p) out.Add(n, n == name ? value : v);
    return out;
  };
  const TNameValues good = Handshake("1", "7.31", "open sesame");
  // Each case breaks more than one rule on purpose, so the expected message shows which check runs
  // first: the wrong site password wins over a banned PC and version 6.00, and the blacklist wins
  // over version "1".
  const Case cases[] = {
      // The site password comes before the version.
      {"site password", with(Handshake("1", "6.00", "wrong"), "PC", "BANNED-PC"), "Site Password is incorrect", ""},
      {"blacklisted", with(with(good, "PC", "BANNED-PC"), "Version", "1"),
       "You have been banned from this site by the administrator",
       "Connection denied to IP 10.0.0.5, PC BANNED-PC due to blacklisting"},
      {"version", with(good, "Version", "7.310"),
       "Client/Server version mismatch. Click your browser's refresh button or clear your browser's cache/temporary "
       "files to force a new client download.",
       "Connection denied to 10.0.0.5 due to client/server version mismatch (7.310/7.31)"},
      {"version with a blank", with(good, "Version", "7.31 "),
       "Client/Server version mismatch. Click your browser's refresh button or clear your browser's cache/temporary "
       "files to force a new client download.",
       ""},
      {"packet number 2", with(good, "PNum", "2"), "", "Connection denied to 10.0.0.5 due to invalid packet number"},
      // A client's text is logged cut short.
      {"huge version", with(good, "Version", std::string(60000, 'v')),
       "Client/Server version mismatch. Click your browser's refresh button or clear your browser's cache/temporary "
       "files to force a new client download.",
       "version mismatch (" + std::string(99, 'v') + "\xE2\x80\xA6/7.31)"},
  };
  // Each case uses a fresh session, and every refusal must close after a delay, queue nothing and
  // remove the session from the registry, even the silent one.
  for (const Case& c : cases) {
    auto o = Create();
    o.session->ProcessPacket(c.packet, o.conn);
    // A refusal without a kill text, here the bad packet number, closes the connection without a
    // message.
    if (c.kill.empty()) {
      EXPECT_TRUE(o.conn->Kills().empty()) << c.what;
    } else {
      EXPECT_EQ(o.conn->Kills(), std::vector<std::string>{c.kill}) << c.what;
    }
    EXPECT_TRUE(o.conn->ClosedAfterDelay()) << c.what;
    EXPECT_TRUE(Drain(o).empty()) << c.what;
    EXPECT_FALSE(registry_->Get(o.session->GetID())) << c.what;
    if (!c.logged.empty()) {
      EXPECT_TRUE(Contains(LogData().GetAllEvents() + LogData().GetAllErrors(), c.logged)) << c.what;
    }
  }
  // The entry is removed so the blacklisted PC does not affect later sessions in this test.
  blacklist_.RemoveEntry(added.id);

  // The machine identifier is kept cut short as well.
  auto o = Create();
  // A valid handshake with a 60000-character PC is accepted, and the stored PC is cut to 99
  // characters plus a trailing marker.
  o.session->ProcessPacket(with(good, "PC", std::string(60000, 'p')), o.conn);
  EXPECT_EQ(o.session->Identity().pc, std::string(99, 'p') + "\xE2\x80\xA6");
}

TEST_F(SessionTest, DispatchHandlesOnlyNumberedMessagesOnTheCurrentConnection) {
  std::vector<std::string> calls;
  ScopedHandler selected("GameSelected", calls);
  ScopedHandler chat("Chat", calls);
  auto o = Open();
  const TDateTime start = o.session->Identity().lastAction;

  // Without an ID field the packet is ignored and does not count towards the numbering.
  TNameValues noID{{"Response", "GameSelected"}, {"PNum", "2"}};
  o.session->ProcessPacket(noID, o.conn);
  o.session->ProcessPacket(Msg(o, "GameSelected", 2), o.conn);
  o.session->ProcessPacket(Msg(o, "GameSelected", 2), o.conn);   // repeated
  // Repeated and lower numbers are dropped and logged as out of sequence; a gap up to 7 is
  // accepted, and the command name matches in any letter case.
  o.session->ProcessPacket(Msg(o, "GameSelected", 1), o.conn);   // lower
  o.session->ProcessPacket(Msg(o, "gameSELECTED", 7), o.conn);   // a gap, any letter case
  TNameValues malformed = Msg(o, "GameSelected", 0);
  // "8x" does not parse as a number and is logged as packet 0.
  malformed = {{"Response", "GameSelected"}, {"ID", o.session->GetID()}, {"PNum", "8x"}};
  o.session->ProcessPacket(malformed, o.conn);
  auto other = std::make_shared<FakeConnection>();
  // A packet arriving on a connection other than the session's current one is ignored, so lastPNum
  // stays at 7.
  o.session->ProcessPacket(Msg(o, "GameSelected", 9), other);  // not the session's connection
  EXPECT_EQ(calls, (std::vector<std::string>{"GameSelected#2", "GameSelected#7"}));
  EXPECT_TRUE(Contains(LogData().GetAllErrors(), "Out of sequence packet (2) received from , IP 10.0.0.5"));
  EXPECT_TRUE(Contains(LogData().GetAllErrors(), "Out of sequence packet (0) received from , IP 10.0.0.5"));
  EXPECT_EQ(o.session->GetLastPNum(), 7);

  // An unknown command is not an action; a lurker's login-only command is
  // one that does nothing.
  clock_.Advance(60'000);
  // Sixty seconds of silence first produce a keep-alive; the time moved on so that a changed
  // lastAction can be seen.
  EXPECT_EQ(Drain(o), std::vector<std::string>{std::string(TPlayerSession::kKeepAlive)});
  // An unknown command still raises lastPNum to 10 but is not counted as an action.
  o.session->ProcessPacket(Msg(o, "NoSuchCommand", 10), o.conn);
  EXPECT_EQ(o.session->GetLastPNum(), 10);
  EXPECT_EQ(o.session->Identity().lastAction, start);
  // Chat needs a login, so the lurker's handler is not called, yet lastAction moves to start +
  // 60000.
  o.session->ProcessPacket(Msg(o, "Chat", 11), o.conn);
  EXPECT_EQ(o.session->Identity().lastAction, start + 60'000);
  o.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  o.session->ProcessPacket(Msg(o, "Chat", 12), o.conn);
  EXPECT_EQ(calls.back(), "Chat#12");

  // A second handshake neither answers nor resets the numbering, so message
  // 12 cannot be replayed.
  o.session->ProcessPacket(Handshake(), o.conn);
  EXPECT_TRUE(Drain(o).empty());
  EXPECT_EQ(o.session->GetLastPNum(), 12);
  o.session->ProcessPacket(Msg(o, "Chat", 12), o.conn);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Chat#12"), 1);
}

TEST_F(SessionTest, ControlCharactersNeverReachAHandler) {
  std::string seen;
  // The handler copies the Text argument, so the test sees exactly what dispatch passes on after
  // cleaning.
  SessionHandlers().Bind("LobbyChat", [&seen](const TSessionCall& call) { seen = call.Arg("Text"); });
  auto o = Open();
  o.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  o.session->ProcessPacket(Msg(o, "LobbyChat", 2, {{"Text", std::string("hi\x01\x1b[31m\nthere\x7f\xc2\x85!\xff")}}),
                           o.conn);
  SessionHandlers().Bind("LobbyChat", {});
  const std::string mark = "\xEF\xBF\xBD";
  // Each control byte becomes the marker: \x01, ESC, DEL, the two-byte \xc2\x85 and the stray \xff
  // each become one marker, the newline becomes a space, and printable text such as "[31m" is
  // kept.
  EXPECT_EQ(seen, "hi" + mark + mark + "[31m there" + mark + mark + "!" + mark);
}

TEST_F(SessionTest, HandlerFailuresAreLoggedAndPassedOn) {
  // The handler throws to check that ProcessPacket logs the failure with the session ID and the
  // Response, then lets the exception reach the caller.
  SessionHandlers().Bind("TableInfo", [](const TSessionCall&) { throw std::runtime_error("no such table"); });
  auto o = Open();
  EXPECT_THROW(o.session->ProcessPacket(Msg(o, "TableInfo", 2), o.conn), std::runtime_error);
  SessionHandlers().Bind("TableInfo", {});
  EXPECT_TRUE(Contains(LogData().GetAllErrors(),
                       "ProcessPacket error: no such table, ID=" + o.session->GetID() + ", Response=TableInfo"));
}

TEST_F(SessionTest, QueueHoldsAThousandTextsAndKeepAliveFollowsTwentySecondsOfSilence) {
  auto o = Open();
  // 1005 texts are queued, but the outbox keeps only the first 1000 (0 to 999) and drops the rest.
  for (int i = 0; i < 1005; ++i) o.session->SendPacket({{"Command", "\"N\""}, {"I", std::to_string(i)}});
  EXPECT_EQ(o.session->Outbox().Count(), 1000u);
  auto frames = Drain(o);
  ASSERT_EQ(frames.size(), 1000u);
  EXPECT_EQ(frames.front(), R"({"Command":"N","I":0})");
  EXPECT_EQ(frames.back(), R"({"Command":"N","I":999})");
  // The count is 1002, not 1000, because the handshake's Language and Session texts were written
  // too.
  EXPECT_EQ(o.session->Outbox().PacketsOut(), 1002);  // with the handshake's two

  o.session->SendPacket({});  // an empty list sends nothing
  // A keep-alive needs more than 20000 ms of silence: exactly 20000 gives nothing and 20001 gives
  // one keep-alive.
  clock_.Advance(20'000);
  EXPECT_TRUE(Drain(o).empty());
  clock_.Advance(1);
  EXPECT_EQ(Drain(o), std::vector<std::string>{std::string(TPlayerSession::kKeepAlive)});
  // The keep-alive restarts the silence, so 19000 ms later nothing is due.
  clock_.Advance(19'000);
  EXPECT_TRUE(Drain(o).empty());

  // Another connection never drains this session.
  o.session->SendPacket({{"Command", "\"N\""}});
  FakeConnection stranger;
  // QueueSend writes only to the session's own connection; another connection gets nothing and the
  // pass reports false.
  EXPECT_FALSE(o.session->QueueSend(stranger));
  EXPECT_TRUE(stranger.Frames().empty());
}

TEST_F(SessionTest, DisconnectionKeepsTheSessionAndDropsWhatIsSentMeanwhile) {
  auto o = Open();
  o.session->SendPacket({{"Command", "\"Queued\""}});
  // Disconnection marks the session "Discon", stamps the current time and drops the connection,
  // but leaves the session in the registry.
  o.session->Disconnected(*o.conn);
  EXPECT_EQ(o.session->Identity().status, "Discon");
  EXPECT_EQ(o.session->GetDisconnected(), NowLocal());
  EXPECT_FALSE(o.session->GetConnection());
  // Texts sent while disconnected are dropped; the one queued before stays, so the count is still
  // 1.
  o.session->SendPacket({{"Command", "\"Dropped\""}});
  EXPECT_EQ(o.session->Outbox().Count(), 1u);
  EXPECT_FALSE(o.session->QueueSend(*o.conn));
  EXPECT_TRUE(registry_->Get(o.session->GetID()));
  EXPECT_TRUE(Contains(LogData().GetAllEvents(),
                       "IP 10.0.0.5 disconnects session " + o.session->GetID() + ", PC PC-1"));
}

TEST_F(SessionTest, ReconnectWithTheRightKeyTakesTheNewConnection) {
  auto o = Open();
  o.session->SendPacket({{"Command", "\"Stale\""}});
  o.session->Disconnected(*o.conn);

  auto fresh = std::make_shared<FakeConnection>("10.0.0.9");
  // SetReconnection prepares the claim; the Reconnect message on that connection then either takes
  // it over or refuses it.
  o.session->SetReconnection(fresh);
  // An empty Player field is accepted because the session never logged in, so only the key is
  // checked.
  o.session->ProcessPacket(Msg(o, "Reconnect", 5, {{"ReconKey", o.session->GetReconKey()}, {"Player", ""}}), fresh);
  EXPECT_EQ(o.session->GetConnection(), fresh);
  EXPECT_EQ(fresh->SessionID(), o.session->GetID());
  EXPECT_EQ(o.session->Identity().status, "Ok");
  // Accepting the claim clears the disconnect time, sets status back to "Ok" and takes the claim's
  // packet number 5.
  EXPECT_EQ(o.session->GetDisconnected(), 0);
  EXPECT_EQ(o.session->GetLastPNum(), 5);
  TOpened now{fresh, registry_->Get(o.session->GetID())};
  // The text queued before the disconnection is gone, so only the table refresh arrives on the new
  // connection.
  EXPECT_EQ(Commands(Drain(now)), std::vector<std::string>{"RefreshTables"});  // the stale text is gone
  EXPECT_TRUE(Contains(LogData().GetAllEvents(), "IP 10.0.0.5 reconnects session " + o.session->GetID()));

  // A claim while the old connection still seems open closes the old one.
  auto third = std::make_shared<FakeConnection>();
  o.session->SetReconnection(third);
  o.session->ProcessPacket(Msg(o, "Reconnect", 6, {{"ReconKey", o.session->GetReconKey()}}), third);
  EXPECT_EQ(o.session->GetConnection(), third);
  // The previous connection still counts as open, so accepting the new claim closes it at once,
  // not after a delay.
  EXPECT_TRUE(fresh->ClosedNow());
}

// With lurkers not allowed, a visitor's accepted reconnect gets nothing; a
// logged-in player's, or any with lurkers allowed, gets the lists and the
// table refresh.
TEST_F(SessionTest, ReconnectRefreshesListsUnlessAVisitorMayNotLurk) {
  std::vector<std::string> refreshed;
  UpdateSessionHooks([&](TSessionHooks& h) {
    h.refreshLogins = [&](TPlayerSession&) { refreshed.push_back("logins"); };
    h.queueRingGameLobby = [&](TPlayerSession&) { refreshed.push_back("ring"); };
    h.queueTournamentLobby = [&](TPlayerSession&) { refreshed.push_back("tournaments"); };
  });
  struct Case {
    std::string lurkers, player;
    bool refreshes;
  };
  // The "no" case shows the lurker setting matches regardless of letter case, like "No".
  const Case cases[] = {{"No", "", false}, {"Yes", "", true}, {"No", "Bob", true}, {"no", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("AllowLurkers " + c.lurkers + ", player '" + c.player + "'");
    Set(vtAllowLurkers, c.lurkers);
    auto o = Open();
    o.session->UpdateIdentity([&](TSessionIdentity& i) {
      i.player = c.player;
      i.seed = "SEED";
    });
    o.session->Disconnected(*o.conn);
    refreshed.clear();
    auto fresh = std::make_shared<FakeConnection>();
    o.session->SetReconnection(fresh);
    o.session->ProcessPacket(Msg(o, "Reconnect", 5,
                                 {{"ReconKey", o.session->GetReconKey()},
                                  {"Player", c.player},
                                  {"PWHash", Sha256Hex("SEED" + o.session->GetID())}}),
                             fresh);
    ASSERT_EQ(o.session->GetConnection(), fresh);
    TOpened now{fresh, registry_->Get(o.session->GetID())};
    EXPECT_EQ(Commands(Drain(now)),
              c.refreshes ? std::vector<std::string>{"RefreshTables"} : std::vector<std::string>{});
    EXPECT_EQ(refreshed, c.refreshes ? (std::vector<std::string>{"logins", "ring", "tournaments"})
                                     : std::vector<std::string>{});
  }
}

TEST_F(SessionTest, RefusedReconnectClosesOnlyTheClaimant) {
  auto o = Open();
  o.session->UpdateIdentity([](TSessionIdentity& i) {
    i.player = "Bob";
    i.seed = "SEED";
  });
  const std::string id = o.session->GetID();
  const std::string key = o.session->GetReconKey();
  // The accepted hash is the SHA-256 of seed plus session ID; the "wrong hash" case hashes the
  // seed alone.
  const std::string hash = Sha256Hex("SEED" + id);
  struct Claim {
    const char* what;
    std::string player, reconKey, pwHash;
    bool accepted;
  };
  // Each refused claim differs from the accepted one in a single field: the key, the player name's
  // spelling ("bob" against "Bob"), the hash, or a missing hash.
  const Claim claims[] = {
      {"wrong key", "Bob", "00000000000000000000", hash, false},
      {"another player", "bob", key, hash, false},
      {"wrong hash", "Bob", key, Sha256Hex("SEED"), false},
      {"no hash", "Bob", key, "", false},
      {"all right", "Bob", key, hash, true},
  };
  // Numbers start high and rise for every claim, so only the checks above, not the numbering, can
  // refuse a claim.
  std::int64_t pnum = 1000;
  for (const Claim& c : claims) {
    const auto before = o.session->GetConnection();
    const std::int64_t lastPNum = o.session->GetLastPNum();
    auto claimant = std::make_shared<FakeConnection>("10.0.0.9");
    o.session->SetReconnection(claimant);
    o.session->ProcessPacket(
        Msg(o, "Reconnect", ++pnum, {{"Player", c.player}, {"ReconKey", c.reconKey}, {"PWHash", c.pwHash}}), claimant);
    if (c.accepted) {
      EXPECT_EQ(o.session->GetConnection(), claimant) << c.what;
      EXPECT_EQ(o.session->GetLastPNum(), pnum) << c.what;
      continue;
    }
    // A refused claim gets the kill message while the session keeps its connection and packet
    // number and stays registered.
    EXPECT_EQ(claimant->Kills(), std::vector<std::string>{"Connection error. Refresh your browser page and login again."})
        << c.what;
    EXPECT_EQ(o.session->GetConnection(), before) << c.what;
    // The real client's connection is not closed by a refused claim.
    EXPECT_FALSE(o.conn->ClosedNow() || o.conn->ClosedAfterDelay()) << c.what;
    EXPECT_EQ(o.session->GetLastPNum(), lastPNum) << c.what;  // the real client's numbering is untouched
    EXPECT_TRUE(registry_->Get(id)) << c.what;
  }
  EXPECT_TRUE(Contains(LogData().GetAllErrors(), "Invalid reconnect attempt from 10.0.0.9"));

  // A lurker needs only the key; a Reconnect on the session's own
  // connection claims nothing.
  auto lurker = Open();
  // A Reconnect on the session's current connection is not treated as a claim, so it queues no
  // refresh.
  lurker.session->ProcessPacket(Msg(lurker, "Reconnect", 2, {{"ReconKey", lurker.session->GetReconKey()}}),
                                lurker.conn);
  EXPECT_TRUE(Drain(lurker).empty());
}

class ExpiryTest : public SessionTest {
 protected:
  ExpiryTest() {
    // Hooks record logouts and unregistrations; a tournament unregistration is recorded as "T!:"
    // when forced and "T:" otherwise.
    UpdateSessionHooks([this](TSessionHooks& h) {
      h.newLogout = [this](const std::string& p) { logouts_.push_back(p); };
      h.unregisterRingGames = [this](const std::string& p) { unregistered_.push_back("R:" + p); };
      h.unregisterTournaments = [this](const std::string& p, bool force) {
        unregistered_.push_back(std::string(force ? "T!:" : "T:") + p);
      };
    });
    // Logout callbacks are switched on and queued in a callback manager the test owns; the
    // destructor uninstalls it so later tests don't queue into it.
    Set(vtCallbackEnable, "Yes");
    Set(vtCallbackLogout, "Yes");
    Set(vtCallbackURL, "http://127.0.0.1:9/");
    SetCallbackManager(callbacks_);
  }
  ~ExpiryTest() override { SetCallbackManager(nullptr); }

  // The queued callback events as "Event:Player".
  std::vector<std::string> Callbacks() {
    std::vector<std::string> out;
    while (auto e = callbacks_->QueueNext()) out.push_back(e->Value("Event") + ":" + e->Value("Player"));
    return out;
  }

  std::vector<std::string> logouts_, unregistered_;
  TLogData callbackLog_{{}, false};
  std::shared_ptr<TCallbackManager> callbacks_ = std::make_shared<TCallbackManager>(callbackLog_);
};

TEST_F(ExpiryTest, LostSessionsExpireAfterMaxDisconMinutesAndIdleOnesOnlyWithMaxIdleMinutes) {
  // Disconnected sessions expire after 2 minutes; MaxIdleMinutes 0 keeps idle but connected
  // sessions.
  Set(vtMaxDisconMinutes, "2");
  Set(vtMaxIdleMinutes, "0");
  auto lurker = Open();
  auto player = Open("10.0.0.6");
  player.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  auto idle = Open("10.0.0.7");
  lurker.session->Disconnected(*lurker.conn);
  player.session->Disconnected(*player.conn);

  // A session that never logged in is let go of within seconds.
  clock_.Advance(TPlayerSessions::kVisitorDisconMs);
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 3);
  clock_.Advance(1);
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 2);

  // This brings the total to exactly 2 minutes since the disconnection; Bob's session stays until
  // the next millisecond.
  clock_.Advance(2 * kMsPerMinute - TPlayerSessions::kVisitorDisconMs - 1);
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 2);

  clock_.Advance(1);
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 1);
  // Only the player who had logged in counts as a logout.
  EXPECT_EQ(logouts_, std::vector<std::string>{"Bob"});
  // Expiring a logged-in player unregisters ring games and then tournaments, both without force,
  // and queues one Logout callback.
  EXPECT_EQ(unregistered_, (std::vector<std::string>{"R:Bob", "T:Bob"}));
  EXPECT_EQ(Callbacks(), std::vector<std::string>{"Logout:Bob"});
  const std::string events = LogData().GetAllEvents();
  EXPECT_TRUE(Contains(events, "Connection " + lurker.session->GetID() + " expired for IP 10.0.0.5, PC PC-1"));
  EXPECT_TRUE(Contains(events, "Connection " + player.session->GetID() + " expired for Bob, PC PC-1"));

  // Idle for an hour: still there while MaxIdleMinutes is 0.
  clock_.Advance(60 * kMsPerMinute);
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 1);
  Set(vtMaxIdleMinutes, "30");
  registry_->KillInactiveSessions();
  EXPECT_EQ(registry_->Count(), 0);
  EXPECT_EQ(idle.conn->Kills(), std::vector<std::string>{"Session expired. Refresh your browser page and login again."});
  EXPECT_TRUE(Contains(LogData().GetAllEvents(),
                       "Connection " + idle.session->GetID() + " expired (max idle) for IP 10.0.0.7, PC PC-1"));
  // The idle visitor's expiry adds no logout, so Bob's is still the only one.
  EXPECT_EQ(logouts_.size(), 1u);
}

TEST_F(ExpiryTest, OneAddressHoldsAQuarterOfTheSessionsAndVisitorsLeaveQuickly) {
  Set(vtMaxDisconMinutes, "3");
  // Disconnected visitors fill the address's share of 20 / 4.
  for (int i = 0; i < 5; ++i) {
    // With a total of 20 the address may hold 20 / 4 = 5 sessions, so five are admitted and the
    // sixth is refused while another address still gets in.
    ASSERT_TRUE(registry_->AdmitFrom("10.0.0.5", 20)) << i;
    auto o = Open("10.0.0.5");
    o.session->Disconnected(*o.conn);
  }
  EXPECT_FALSE(registry_->AdmitFrom("10.0.0.5", 20));
  EXPECT_TRUE(registry_->AdmitFrom("10.0.0.9", 20));
  // A logged-in player's session counts for its address too, and stays.
  auto player = Open("10.0.0.9");
  player.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  player.session->Disconnected(*player.conn);

  // Admission lets go of visitors disconnected for long enough.
  clock_.Advance(TPlayerSessions::kVisitorDisconMs + 1);
  EXPECT_TRUE(registry_->AdmitFrom("10.0.0.5", 20));
  EXPECT_EQ(registry_->Count(), 1);
  EXPECT_EQ(logouts_, std::vector<std::string>{});

  // The total limit holds for everyone; a whitelisted address has no share.
  EXPECT_FALSE(registry_->AdmitFrom("10.0.0.5", 1));
  EXPECT_FALSE(registry_->AdmitFrom("10.0.0.9", 2));
  Set(vtMaxWhitelist, "10.0.0.9");
  EXPECT_TRUE(registry_->AdmitFrom("10.0.0.9", 2));
}

TEST_F(ExpiryTest, LogoutAllEndsEverySession) {
  auto lurker = Open();
  auto player = Open("10.0.0.6");
  player.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  player.session->Disconnected(*player.conn);
  // The connected lurker gets the administrator kill message; the disconnected player is logged
  // out with the hook and a callback even without a connection.
  registry_->LogoutAllSessions();
  EXPECT_EQ(registry_->Count(), 0);
  EXPECT_EQ(lurker.conn->Kills(), std::vector<std::string>{"Connection terminated by Administrator"});
  EXPECT_EQ(logouts_, std::vector<std::string>{"Bob"});
  EXPECT_EQ(Callbacks(), std::vector<std::string>{"Logout:Bob"});
  const std::string events = LogData().GetAllEvents();
  // The log names a visitor by IP and a logged-in player by name.
  EXPECT_TRUE(Contains(events, "10.0.0.5 logged out session " + lurker.session->GetID() + ", PC PC-1"));
  EXPECT_TRUE(Contains(events, "Bob logged out session " + player.session->GetID() + ", PC PC-1"));
}

TEST_F(SessionTest, TableBookkeepingKeepsSortedKeysOnce) {
  UpdateSessionHooks([](TSessionHooks& h) {
    // These hooks feed InitSitWait; the ring hook adds the same table twice in different letter
    // case to check that only one key is kept.
    h.tournamentSitWait = [](const std::string& player, auto& sitting, auto& waiting) {
      if (player != "Bob") return;
      sitting.push_back("TSunday Special");
      waiting.push_back("TMonday");
    };
    h.ringSitWait = [](const std::string&, auto& sitting, auto&) {
      sitting.push_back("RHoldem 1");
      sitting.push_back("rholdem 1");
    };
    h.ringSeated = [](const std::string& game, const std::string& player) { return game == "Holdem 1" && player == "Bob"; };
  });
  auto o = Open();
  // A lurker's InitSitWait leaves the lists empty even though the ring hook would add tables
  // regardless of player.
  o.session->InitSitWait();
  EXPECT_EQ(o.session->Tables().sitting.JsonArray(), "[]");  // a lurker sits nowhere
  EXPECT_FALSE(o.session->IsSeated("Holdem 1", "R"));

  o.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Bob"; });
  o.session->InitSitWait();
  // Keys are the type letter followed by the table name, sorted, and a second spelling differing
  // only in case is dropped, keeping the first ("RHoldem 1").
  EXPECT_EQ(o.session->Tables().sitting.JsonArray(), R"(["RHoldem 1","TSunday Special"])");
  EXPECT_EQ(o.session->Tables().waiting.JsonArray(), R"(["TMonday"])");
  // IsSeated for ring tables asks the ringSeated hook; the tournament lookup of the same name is
  // false.
  EXPECT_TRUE(o.session->IsSeated("Holdem 1", "R"));
  EXPECT_FALSE(o.session->IsSeated("Holdem 1", "T"));
  o.session->UpdateTables([](TTableMemberships& tables) {
    tables.waiting.Add("Alpha", "T");
    tables.waiting.Add("alpha", "T");
    tables.waiting.Remove("Monday", "T");
  });
  // "alpha" is dropped as a duplicate of "Alpha", and Remove("Monday", "T") deletes the "TMonday"
  // key.
  EXPECT_EQ(o.session->Tables().waiting.JsonArray(), R"(["TAlpha"])");

  auto other = Open();
  o.session->UpdateTables([](TTableMemberships& tables) {
    tables.open.Add("Sunday Special - Table 2", "T");
    tables.open.Add("Holdem 1", "R");
    tables.open.Add("holdem 1", "R");
  });
  EXPECT_EQ(o.session->Tables().open.Keys(), (std::vector<std::string>{"RHoldem 1", "TSunday Special - Table 2"}));
  // Lookups ignore letter case in the name, but the type letter must match.
  EXPECT_TRUE(o.session->IsTableOpen("HOLDEM 1", "R"));
  EXPECT_FALSE(o.session->IsTableOpen("Holdem 1", "T"));
  // Only sessions with the table open receive the observer message; the other open session gets
  // nothing.
  registry_->SendToObservers("Holdem 1", "R", {{"Command", "\"Chat\""}});
  EXPECT_EQ(Commands(Drain(o)), std::vector<std::string>{"Chat"});
  EXPECT_TRUE(Drain(other).empty());
  o.session->UpdateTables([](TTableMemberships& tables) { tables.open.Remove("Holdem 1", "R"); });
  EXPECT_FALSE(o.session->IsTableOpen("Holdem 1", "R"));
}

TEST_F(SessionTest, ChatPermissionsComeFromTheTable) {
  TRingGameList games;
  auto game = std::make_shared<TRingGame>("Chatty");
  TRingDefinition def = game->Definition();
  def.FGameID = "Chatty";
  // The player must hold "talk" to chat at this table and "watchtalk" to chat as an observer; Bob
  // has only "talk".
  def.FPermPlayerChat = "talk";
  def.FPermObserverChat = "watchtalk";
  game->SetDefinition(def);
  ASSERT_TRUE(games.AddKeyObject("Chatty", game));
  TPlayerData data;
  TAccountsManager accounts(data);
  // The sessions learn a ring game's permissions through the table directory.
  THandCache hands;
  TRingTables tables(games, accounts, hands);
  TTableDirectory directory(games, tables);
  // The sessions find the ring game through this directory, so the permissions above reach
  // AllowPlayerChat and AllowObserverChat.
  InstallTableDirectory(directory);
  TAccountData account(accounts, "Bob");
  account.SetPermissions("talk");
  auto o = Open();
  // An empty result means chat is allowed; the observer check finds the game even in lower case
  // and refuses it.
  EXPECT_EQ(o.session->AllowPlayerChat(account, "Chatty", "R"), "");
  EXPECT_EQ(o.session->AllowObserverChat(account, "chatty", "R"),
            "You do not have the required observer chat permission at this table");
  // A table the directory doesn't know, and a tournament table with no tournamentChat hook, impose
  // no permission.
  EXPECT_EQ(o.session->AllowObserverChat(account, "Nowhere", "R"), "");
  EXPECT_EQ(o.session->AllowObserverChat(account, "Cup - Table 1", "T"), "");
  UpdateSessionHooks([](TSessionHooks& h) {
    // The hook is given "Cup" for "Cup - Table 1", since only that name returns permissions; "vip"
    // is required to chat as a player and an empty observer permission requires nothing.
    h.tournamentChat = [](const std::string& t) -> std::optional<TChatPermissions> {
      if (t == "Cup") return TChatPermissions{"vip", ""};
      return std::nullopt;
    };
  });
  EXPECT_EQ(o.session->AllowPlayerChat(account, "Cup - Table 1", "T"),
            "You do not have the required player chat permission at this table");
  EXPECT_EQ(o.session->AllowObserverChat(account, "Cup - Table 1", "T"), "");
  // The game is removed from the shared list before the directory and tables go out of scope.
  games.RemoveKey("Chatty");
}

TEST_F(SessionTest, DuplicateChecksLookAtLoggedInSessionsOnly) {
  // The whitelist mixes a wildcard line with a comma-separated line.
  Set(vtDupeIPWhitelist, "192.168.1.*\n172.16.0.1, 172.16.0.2");
  struct Case {
    std::string ip;
    bool otherLoggedIn;
    bool dupe;
  };
  // Only a non-whitelisted address shared with another logged-in session is a duplicate; loopback
  // addresses (IPv4 and IPv6) and whitelisted ones never are.
  const Case cases[] = {
      {"10.1.1.1", true, true},       {"10.1.1.1", false, false},   {"127.0.0.1", true, false},
      {"0:0:0:0:0:0:0:1", true, false}, {"192.168.1.20", true, false}, {"172.16.0.2", true, false},
  };
  for (const Case& c : cases) {
    auto other = Open(c.ip);
    if (c.otherLoggedIn) other.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Alice"; });
    auto asking = Open(c.ip);
    EXPECT_EQ(asking.session->IsDupeIP(), c.dupe) << c.ip;
    // The PC check ignores the IP whitelist: it is a duplicate whenever the other session with
    // PC-1 has logged in.
    EXPECT_EQ(asking.session->IsDupePC(), c.otherLoggedIn) << c.ip;  // both sent PC-1
    // Clearing between cases keeps sessions from earlier addresses out of later counts.
    registry_->Clear();
  }
  // The asking session counts itself once logged in.
  auto alone = Open("10.2.2.2");
  alone.session->UpdateIdentity([](TSessionIdentity& i) { i.player = "Carol"; });
  // A logged-in session counts itself, so it is a duplicate even when alone.
  EXPECT_TRUE(alone.session->IsDupeIP());
}

TEST_F(SessionTest, DirectoryFindsPlayersAndPingsThem) {
  auto a = Open();
  auto b = Open("10.0.0.6");
  b.session->UpdateIdentity([](TSessionIdentity& i) {
    i.player = "Bob";
    i.language = 3;
  });
  // Name lookups ignore letter case; an unknown player gives an empty ID and language -1.
  EXPECT_EQ(registry_->FindPlayerSession("bOB"), b.session->GetID());
  EXPECT_EQ(registry_->FindPlayerSession("Nobody"), "");
  EXPECT_EQ(registry_->PlayerLanguage("BOB"), 3);
  EXPECT_EQ(registry_->PlayerLanguage("Nobody"), -1);
  EXPECT_EQ(registry_->LoggedInCount(), 1);
  // With true, the lookup needs the exact spelling; "bob" returns 0 and queues nothing for the
  // session.
  EXPECT_EQ(registry_->PlayerLastAction("bob", true), 0);  // exact spelling only
  EXPECT_TRUE(Drain(b).empty());
  EXPECT_EQ(registry_->PlayerLastAction("Bob", true), b.session->Identity().lastAction);
  // The matching call returns Bob's lastAction and queues a Ping with Pong "Yes" for Bob's session
  // only.
  EXPECT_EQ(Drain(b), std::vector<std::string>{R"({"Command":"Ping","Pong":"Yes"})"});
  EXPECT_TRUE(Drain(a).empty());
}

TEST_F(SessionTest, EmptyingTheRegistryNeverFreesAHeldSession) {
  auto o = Open();
  std::weak_ptr<TPlayerSession> watch = o.session.Shared();
  // The transport's pointer comes from Find before the registry is cleared, and the test's own
  // reference is released, so this is the last holder.
  std::shared_ptr<IPlayerSession> transportHold = registry_->Find(o.session->GetID());
  o.session.Release();
  registry_->Clear();
  EXPECT_EQ(registry_->Count(), 0);
  // Clear removes the session from the registry, but the transport's pointer keeps it alive and
  // usable.
  EXPECT_FALSE(registry_->Find(watch.lock()->GetID()));
  ASSERT_FALSE(watch.expired());
  transportHold->QueueSend(*o.conn);  // still safe to use
  transportHold.reset();
  // Dropping the last pointer destroys the session, and that closes its still-open connection at
  // once.
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(o.conn->ClosedNow());  // its open connection went with it
}

TEST(PlayerText, ControlCharactersAreMarkedAndUtf8Mended) {
  // Tab becomes a space, CR and LF each become a space, NUL, bell, ESC, DEL and two-byte C1
  // characters each become one marker, valid multibyte text is kept, and each invalid byte is
  // marked on its own.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"tab\there", "tab here"},
      {"line\r\nbreak", "line  break"},
      {std::string("nul\0byte", 8), "nul\xEF\xBF\xBD" "byte"},
      {"bell\a esc\x1b del\x7f", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"C1 \xc2\x80\xc2\x9f marked", "C1 \xEF\xBF\xBD\xEF\xBF\xBD marked"},
      {"caf\xc3\xa9 \xe2\x99\xa0", "caf\xc3\xa9 \xe2\x99\xa0"},
      {"bad \xff\xfe", "bad \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPlayerText(in), out) << in;
}

TEST(SessionHandlersTable, ListsEveryCommandOnceAndBindsOnlyListedNames) {
  TSessionHandlers table;
  const auto names = table.Names();
  // The table lists 54 commands, each once.
  EXPECT_EQ(names.size(), 54u);
  for (const char* name : {"AddChips", "Session", "Reconnect", "RSVP", "FAQ", "Unregister", "TournamentLobby"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // Find ignores letter case and returns the listed spelling; an unknown name yields an entry with
  // an empty name.
  EXPECT_EQ(table.Find("rsvp").name, "RSVP");
  EXPECT_EQ(table.Find("PERMISSIONS").need, TSessionNeed::snLoginAndSetting);
  EXPECT_EQ(table.Find("Permissions").setting, vtPermissionsMenu);
  EXPECT_EQ(table.Find("Nope").name, "");
  // Listed commands start with no handler; Bind accepts any letter case but throws for a name not
  // listed, and Add throws for one that already is.
  EXPECT_FALSE(table.Find("Chat").handler);
  EXPECT_THROW(table.Bind("Chatt", [](const TSessionCall&) {}), std::invalid_argument);
  table.Bind("chat", [](const TSessionCall&) {});
  EXPECT_TRUE(table.Find("Chat").handler);
  EXPECT_THROW(table.Add("Chat", TSessionNeed::snNone, {}), std::invalid_argument);
}

}  // namespace
}  // namespace vl::testing
