// The admin session without a network: its outgoing queue, the operator's
// rights, logging out (idle timeout and terminate close the connection),
// the one-time download and reconnect keys, and the command table bound to
// the objects (blacklist, links) of the system installed last.

#include "admin/admin_session.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "admin/admin_commands.h"
#include "admin/admin_data.h"
#include "admin/admin_links.h"
#include "admin/admin_status.h"
#include "admin/admin_shared.h"
#include "admin/admin_tourney.h"
#include "accounts/accounts_manager.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "integration/mail/email_lists.h"
#include "integration/mail/send_mail.h"
#include "lang/lang_list.h"
#include "lang/language_db.h"
#include "platform/clock.h"
#include "ring/ring_games.h"
#include "tables/ring_tables.h"
#include "tables/tourney_runners.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_results.h"
#include "web/connect/blacklist.h"
#include "web/connect/invalid_logins.h"
#include "temp_folder.h"

namespace vl {
namespace {

// A connection that records what the session does with it.
class TFakeConnection final : public IWsConnection {
 public:
  bool SendText(std::string_view utf8) override {
    std::lock_guard lock(mutex_);
    sent.emplace_back(utf8);
    return true;
  }
  void SendClose(std::uint16_t) override {}
  void SendKillMessage(std::string_view) override {}
  void Close(bool afterDelay) override {
    std::lock_guard lock(mutex_);
    closed = true;
    closedAfterDelay = afterDelay;
  }
  void Wake() override {}
  void BindSession(const std::string&) override {}
  std::string SessionID() const override { return {}; }
  void Tick() override {}
  std::string IP() const override { return "10.0.0.5"; }
  std::string ProxyIP() const override { return {}; }
  std::string PeerIP() const override { return "10.0.0.5"; }
  bool IsAdmin() const override { return true; }
  bool IsOpen() const override { return !closed; }

  // Lets the session write everything it may now.
  std::vector<std::string> Drain(TAdminSession& session) {
    while (session.ReleasePacket(*this)) {
    }
    std::lock_guard lock(mutex_);
    return std::exchange(sent, {});
  }

  std::vector<std::string> sent;
  bool closed = false, closedAfterDelay = false;

 private:
  std::mutex mutex_;
};

class AdminSessionTest : public ::testing::Test {
 protected:
  AdminSessionTest() : scoped_(clock_) {}
  ~AdminSessionTest() override {
    for (const auto& id : ids_) AdminSessionList().Remove(id);
    // The grids' polls hold the objects a test installed the console with;
    // a later update pass in this process must not reach them.
    SetUpdatePoll("Tournaments", nullptr);
    SetUpdatePoll("RingGames", nullptr);
  }
  TAdminSessionPtr Open(const std::string& id) {
    ids_.push_back(id);
    AdminSessionList().Create(connection_, "", "10.0.0.5", id);
    return AdminSessionList().Get(id);
  }

  ManualClock clock_;
  ScopedClock scoped_;
  std::shared_ptr<TFakeConnection> connection_ = std::make_shared<TFakeConnection>();
  std::vector<std::string> ids_;
};

TEST_F(AdminSessionTest, HeldBackMessagesKeepTheirOrderAndPingAfterQuiet) {
  auto s = Open("A-00000101");
  s->SendMessage("first", 1000);
  s->SendMessage("second");
  EXPECT_TRUE(connection_->Drain(*s).empty());
  clock_.Advance(1000);
  EXPECT_EQ(connection_->Drain(*s), (std::vector<std::string>{R"({"Command":"AdminMessage","Message":["first"]})",
                                                              R"({"Command":"AdminMessage","Message":["second"]})"}));
  clock_.Advance(TAdminSession::kPingMs + 1);
  EXPECT_EQ(connection_->Drain(*s), std::vector<std::string>{R"({"Command":"Ping"})"});
}

TEST_F(AdminSessionTest, RightsFollowTheProfileAndTheCreatorRule) {
  auto s = Open("A-00000102");
  EXPECT_FALSE(s->CanRead("logEvent"));  // nobody logged in
  s->CompleteLogin("Vera", TRightsSet::FromText(R"({"logEvent":"ReadOnly","ringNonCreator":"ReadWrite","x":"Bogus"})"),
                   "logged into");
  struct TCase {
    const char* key;
    bool read, write;
  };
  for (const TCase& c : {TCase{"logEvent", true, false}, TCase{"ringNonCreator", true, true}, TCase{"x", false, false},
                         TCase{"logError", false, false}}) {
    EXPECT_EQ(s->CanRead(c.key), c.read) << c.key;
    EXPECT_EQ(s->CanWrite(c.key), c.write) << c.key;
  }
  EXPECT_TRUE(s->CanWriteOwned("vera", "acctNonCreator"));
  EXPECT_FALSE(s->CanWriteOwned("Amy", "acctNonCreator"));
  EXPECT_TRUE(s->CanWriteOwned("Amy", "ringNonCreator"));

  // A write refusal is shown once until the next permitted read.
  connection_->Drain(*s);
  EXPECT_FALSE(s->WriteOk("logEvent", "Event Log"));
  EXPECT_FALSE(s->WriteOk("logEvent", "Event Log"));
  EXPECT_EQ(connection_->Drain(*s).size(), 1u);
  EXPECT_TRUE(s->ReadOk("logEvent", "Event Log"));
  EXPECT_FALSE(s->WriteOk("logEvent", "Event Log"));
  EXPECT_EQ(connection_->Drain(*s),
            std::vector<std::string>{R"({"Command":"AdminMessage","Message":["You do not have write access to the Event Log feature"]})"});
}

TEST_F(AdminSessionTest, IdleTimeoutLogsOutAndClosesTheConnection) {
  const std::string before = SysVar(vtAdminTimeout).GetsValue();
  SysVar(vtAdminTimeout).SetsValue("2");
  auto idle = Open("A-00000103");
  idle->CompleteLogin("Administrator", TRightsSet::Everything(), "logged into");
  connection_->Drain(*idle);

  clock_.Advance(2 * 60000);
  AdminIdleCheck();
  EXPECT_TRUE(idle->LoggedIn());  // not older than the limit yet
  clock_.Advance(1);
  AdminIdleCheck();
  EXPECT_FALSE(idle->LoggedIn());
  EXPECT_FALSE(idle->CanRead("logEvent"));
  EXPECT_TRUE(connection_->closed);
  EXPECT_TRUE(connection_->closedAfterDelay);
  EXPECT_EQ(connection_->Drain(*idle),
            std::vector<std::string>{R"({"Command":"AdminLogout","Message":"Session exceeded idle timeout limit"})"});
  SysVar(vtAdminTimeout).SetsValue(before);
}

TEST_F(AdminSessionTest, DownloadAndReconnectKeysWorkOnce) {
  auto s = Open("A-00000104");
  const std::string key = s->SetDownload("/data/Export/a.txt");
  EXPECT_EQ(key.size(), 20u);
  EXPECT_EQ(s->TakeDownload("wrong"), "");
  EXPECT_EQ(s->TakeDownload(key), "/data/Export/a.txt");
  EXPECT_EQ(s->TakeDownload(key), "");

  TAdminSessions& list = AdminSessionList();
  const std::string recon = list.IssueReconnectKey("Administrator");
  EXPECT_FALSE(list.TakeReconnectKey(recon, "Vera"));  // another user spends it
  EXPECT_FALSE(list.TakeReconnectKey(recon, "Administrator"));
  const std::string second = list.IssueReconnectKey("Administrator");
  clock_.Advance(TAdminSessions::kReconnectMs + 1);
  EXPECT_FALSE(list.TakeReconnectKey(second, "administrator"));  // expired
  const std::string third = list.IssueReconnectKey("Administrator");
  EXPECT_TRUE(list.TakeReconnectKey(third, "administrator"));
}

// One system's worth of what the console is installed with.
struct TConsoleObjects {
  TInvalidLogins logins;
  TPasswordPacing pacing;
  TEMailLists lists;
  TMailSender mail;
  TAdminRights rights;
  TAdminData prefs;
  TTournamentList tournaments;
  TTournamentsStore store{tournaments};
  TTourneyResultsCache results;
  THandCache hands;
  TTourneyRunners runners{tournaments, store, results, AccountsManager(), hands};
  const TTourneyAdminContext tourneys{tournaments, store, runners, results};
  TRingGameList games;
  TRingGamesStore ringStore{games};
  TRingTables tables{games, AccountsManager(), hands};
  const TRingAdminContext ring{games, ringStore, tables};

  // Installs the console with these objects and the given blacklist, links
  // and Language.db.
  void Install(TBlacklist& blacklist, const TAdminLinks& links, TLanguageDB& languages) {
    InstallAdminSessions({blacklist, lists, mail, {logins, pacing}, rights, prefs, links, languages}, tourneys, ring);
  }
};

// A service wired again (a new system) installs the console again: the list
// commands must then show the new system's blacklist, never the one they
// were first bound with, and the language editor save to its Language.db.
TEST_F(AdminSessionTest, InstallingAgainBindsTheCommandsToTheNewObjects) {
  TConsoleObjects objects;
  const TAdminLinks links;
  TLanguageDB unopened, opened;
  TBlacklist first, second;
  ASSERT_EQ(first.AddEntry({"", "Old", "", "", "Any", ""}).error, "");
  ASSERT_EQ(second.AddEntry({"", "New", "", "", "Any", ""}).error, "");
  auto s = Open("A-00000105");
  s->CompleteLogin("Administrator", TRightsSet::Everything(), "logged into");
  const TNameValues none;
  for (TBlacklist* blacklist : {&first, &second}) {
    objects.Install(*blacklist, links, unopened);
    connection_->Drain(*s);
    const TAdminHandler* init = AdminSessionList().Command("BlacklistInit");
    ASSERT_NE(init, nullptr);
    (*init)(TAdminCall{*s, none});
    const auto sent = connection_->Drain(*s);
    ASSERT_EQ(sent.size(), 1u);
    const std::string player = blacklist == &first ? "Old" : "New";
    EXPECT_NE(sent[0].find(R"("Player":[")" + player + R"("])"), std::string::npos) << sent[0];
  }
  // The first store was never opened and refuses every save.
  vl::testing::TempFolder folder;
  ASSERT_EQ(opened.LoadSettings(folder.Path()), "");
  TLangVar& var = *Languages().Strings().front();
  const std::string before = var.Value(1, true);
  const TNameValues edit{{"Language", "1"}, {"Key", var.GetKey()}, {"Value", "Edited"}};
  for (TLanguageDB* languages : {&unopened, &opened}) {
    objects.Install(second, links, *languages);
    connection_->Drain(*s);
    (*AdminSessionList().Command("LanguageEdit"))(TAdminCall{*s, edit});
    const auto sent = connection_->Drain(*s);
    ASSERT_EQ(sent.size(), 1u);
    const char* answer = languages == &opened ? R"({"Command":"LanguageUpdate")" : R"({"Command":"AdminMessage")";
    EXPECT_EQ(sent[0].rfind(answer, 0), 0u) << sent[0];
  }
  EXPECT_EQ(var.Value(1, true), "Edited");
  var.SetValue(1, before);
}

// The console's links are the installed system's as well: a command reaches
// the player sessions through the links it was installed with last.
TEST_F(AdminSessionTest, InstallingAgainBindsTheCommandsToTheNewLinks) {
  TConsoleObjects objects;
  TBlacklist blacklist;
  TLanguageDB languages;
  std::vector<std::string> toFirst, toSecond;
  TAdminLinks first, second;
  first.messageConnection = [&](const std::string& id, const std::string& text) {
    toFirst.push_back(id + ":" + text);
    return true;
  };
  second.messageConnection = [&](const std::string& id, const std::string& text) {
    toSecond.push_back(id + ":" + text);
    return true;
  };
  auto s = Open("A-00000106");
  s->CompleteLogin("Administrator", TRightsSet::Everything(), "logged into");
  const TNameValues packet{{"Connections", R"(["P-00000001"])"}, {"Message", "hello"}};
  for (const TAdminLinks* links : {&first, &second}) {
    objects.Install(blacklist, *links, languages);
    const TAdminHandler* message = AdminSessionList().Command("ConnectionsMessage");
    ASSERT_NE(message, nullptr);
    (*message)(TAdminCall{*s, packet});
  }
  EXPECT_EQ(toFirst, std::vector<std::string>{"P-00000001:hello"});
  EXPECT_EQ(toSecond, std::vector<std::string>{"P-00000001:hello"});
}

// A grid queue that fills as fast as it is sent (a row for each busy player)
// holds back no queue after it: each pass sends what each queue held when
// the pass came to it, and what sending queued waits for the next pass.
TEST(AdminUpdatePass, AQueueThatKeepsFillingHoldsBackNoOtherQueue) {
  const TAdminLinks links;
  TGUIUpdate& busy = GUIUpdateQueue("BusyUpdate");
  TGUIUpdate& later = GUIUpdateQueue("TardyUpdate");  // drained after BusyUpdate
  int busySent = 0, busySentBeforeLater = -1;
  // Each row sent makes another row change; bounded, so that a pass that
  // drains until empty ends as well.
  SetUpdateFeed("BusyUpdate", [&](const std::string&, const std::string&) {
    if (++busySent < 10000) busy.QueueAdd("Ref", "row" + std::to_string(busySent));
  });
  SetUpdateFeed("TardyUpdate", [&](const std::string&, const std::string&) { busySentBeforeLater = busySent; });
  busy.QueueAdd("Ref", "row0");
  later.QueueAdd("Ref", "table");

  AdminUpdatePass(links);
  EXPECT_EQ(busySentBeforeLater, 1);
  EXPECT_EQ(busy.QueueCount(), 1);
  AdminUpdatePass(links);
  EXPECT_EQ(busySent, 2);

  SetUpdateFeed("BusyUpdate", nullptr);
  SetUpdateFeed("TardyUpdate", nullptr);
  while (busy.QueueNext()) {
  }
}

// Polls are bound again with each new set of the service's objects: a name
// set again replaces its poll, which is never called after, and the polls
// keep the order their names were first set in.
TEST(AdminUpdatePass, APollSetAgainReplacesTheOldOneInItsPlace) {
  const TAdminLinks links;
  std::vector<std::string> calls;
  SetUpdatePoll("FirstPoll", [&] { calls.push_back("first, old"); });
  SetUpdatePoll("SecondPoll", [&] { calls.push_back("second"); });
  SetUpdatePoll("FirstPoll", [&] { calls.push_back("first, new"); });
  AdminUpdatePass(links);
  EXPECT_EQ(calls, (std::vector<std::string>{"first, new", "second"}));

  // Emptied, a poll is skipped.
  SetUpdatePoll("FirstPoll", nullptr);
  calls.clear();
  AdminUpdatePass(links);
  EXPECT_EQ(calls, std::vector<std::string>{"second"});
  SetUpdatePoll("SecondPoll", nullptr);
}

}  // namespace
}  // namespace vl
