// Delivery of table messages to the sessions watching the table: one
// immutable frame per message (per language in use), shared by every
// watcher instead of copied for each.

#include <gtest/gtest.h>

#include <set>

#include "protocol/table_messages.h"
#include "session_fixture.h"
#include "sessions/table_outbox.h"
#include "sessions/table_watchers.h"
#include "tables/ring_tables.h"
#include "web/http/mem_files.h"

namespace vl::testing {
namespace {

// Remembers where each written frame's text lives, so that a test can tell
// a shared frame from copies of it.
class FrameAddressConnection final : public IWsConnection {
 public:
  bool SendText(std::string_view utf8) override {
    std::lock_guard lock(m_);
    addresses_.push_back(utf8.data());
    texts_.emplace_back(utf8);
    return true;
  }
  void SendClose(std::uint16_t) override {}
  void SendKillMessage(std::string_view) override {}
  void Close(bool) override {}
  void Wake() override {
    std::lock_guard lock(m_);
    ++wakes_;
  }
  int Wakes() const {
    std::lock_guard lock(m_);
    return wakes_;
  }
  void BindSession(const std::string& id) override { id_ = id; }
  std::string SessionID() const override { return id_; }
  void Tick() override {}
  std::string IP() const override { return "10.0.0.9"; }
  std::string ProxyIP() const override { return {}; }
  std::string PeerIP() const override { return "10.0.0.9"; }
  bool IsAdmin() const override { return false; }
  bool IsOpen() const override { return true; }

  std::vector<const char*> Addresses() const {
    std::lock_guard lock(m_);
    return addresses_;
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(m_);
    return texts_;
  }

 private:
  mutable std::mutex m_;
  std::string id_;
  std::vector<const char*> addresses_;
  std::vector<std::string> texts_;
  int wakes_ = 0;
};

class TableOutboxTest : public SessionTest {
 protected:
  static constexpr const char* kTable = "Shared";

  struct TWatcher {
    std::shared_ptr<FrameAddressConnection> conn;
    VLRef<TPlayerSession> session;
  };

  ~TableOutboxTest() override {
    for (auto& w : watchers_) tableWatchers_.Remove(std::string("R") + kTable, *w.session);
  }

  // Sessions with the table's window open, in the given languages.
  void Watch(std::size_t count, const std::vector<int>& languages = {0}) {
    for (std::size_t i = 0; i < count; ++i) {
      TWatcher w;
      w.conn = std::make_shared<FrameAddressConnection>();
      const std::string id = "W" + std::to_string(++ids_);
      w.conn->BindSession(id);
      registry_->Create(w.conn, "", "10.0.0.9", id);
      w.session = registry_->Get(id);
      w.session->UpdateIdentity([&](TSessionIdentity& identity) { identity.language = languages[i % languages.size()]; });
      w.session->UpdateTables([](TTableMemberships& tables) { tables.open.Add(kTable, "R"); });
      tableWatchers_.Add(std::string("R") + kTable, w.session.Shared());
      watchers_.push_back(std::move(w));
    }
  }

  // What each watcher's connection got, after the transport's passes.
  void Drain() {
    for (auto& w : watchers_) w.session->QueueSendSome(*w.conn, 1000);
  }

  // The outbox's own tables: no game, so only the watchers receive.
  TRingGameList games_;
  THandCache hands_;
  TRingTables tables_{games_, AccountsManager(), hands_};
  TTableWatchers tableWatchers_;
  TTableDirectory directory_{games_, tables_};
  TWebFiles files_;
  TSessionOutbox outbox_{{directory_, tableWatchers_, files_}};
  std::vector<TWatcher> watchers_;
};

TEST_F(TableOutboxTest, OneMessageReachesAHundredWatchersAsOneSharedFrame) {
  Watch(100);
  TTableMsg msg;
  msg.command = "Bet";
  msg.AddNumber("Bet", 2 * kChip, TFieldKind::fkAmount).AddNumber("Seat", 3);
  outbox_.Message(kTable, msg);
  Drain();

  std::set<const char*> frames;
  for (const auto& w : watchers_) {
    ASSERT_EQ(w.conn->Texts().size(), 1u);
    EXPECT_EQ(w.conn->Texts()[0], R"({"Command":"Bet","Table":"Shared","Type":"R","Bet":2,"Seat":3})");
    frames.insert(w.conn->Addresses()[0]);
  }
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(TableOutboxTest, EachLanguageInUseGetsOneFrameOfItsOwn) {
  Watch(30, {0, 1, 2});
  // A ready packet, a chat line and a history batch: each kind of delivery
  // to the whole table.
  outbox_.Packet(kTable, "", R"({"Command":"Reserve"})");
  TChatLine line;
  for (int l = 0; l < kEngineLanguages; ++l) line.text[static_cast<std::size_t>(l)] = "line " + std::to_string(l);
  outbox_.Chat(kTable, line);
  std::array<std::vector<std::string>, kEngineLanguages> lines;
  for (int l = 0; l < kEngineLanguages; ++l) lines[static_cast<std::size_t>(l)] = {"history " + std::to_string(l)};
  outbox_.History(kTable, "7-1", lines);
  Drain();

  // message -> language -> the frames' addresses
  std::array<std::array<std::set<const char*>, 3>, 3> seen;
  for (std::size_t i = 0; i < watchers_.size(); ++i) {
    const auto addresses = watchers_[i].conn->Addresses();
    const auto texts = watchers_[i].conn->Texts();
    ASSERT_EQ(addresses.size(), 3u);
    const std::size_t language = i % 3;
    EXPECT_NE(texts[1].find("line " + std::to_string(language)), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("history " + std::to_string(language)), std::string::npos) << texts[2];
    for (std::size_t m = 0; m < 3; ++m) seen[m][language].insert(addresses[m]);
  }
  std::set<const char*> packetFrames;
  for (std::size_t language = 0; language < 3; ++language) {
    for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(seen[m][language].size(), 1u) << "message " << m;
    packetFrames.insert(*seen[0][language].begin());
  }
  // The ready packet has no language: one frame for all of them.
  EXPECT_EQ(packetFrames.size(), 1u);
  EXPECT_NE(*seen[1][0].begin(), *seen[1][1].begin());
}

TEST_F(TableOutboxTest, WhatATablePassQueuesWakesEachConnectionOnceWhenThePassEnds) {
  Watch(3);
  TTableMsg bet;
  bet.command = "Bet";
  bet.AddNumber("Seat", 3);
  const auto wakes = [&] {
    std::vector<int> out;
    for (const auto& w : watchers_) out.push_back(w.conn->Wakes());
    return out;
  };
  // Outside a pass every message wakes at once.
  outbox_.Message(kTable, bet);
  EXPECT_EQ(wakes(), (std::vector<int>{1, 1, 1}));

  outbox_.BeginPass();
  outbox_.Message(kTable, bet);
  outbox_.Packet(kTable, "", R"({"Command":"Reserve"})");
  // A nested pass (a table step run from inside another) ends without waking.
  outbox_.BeginPass();
  outbox_.Message(kTable, bet);
  outbox_.EndPass();
  EXPECT_EQ(wakes(), (std::vector<int>{1, 1, 1}));
  // Deliver (before slow work) wakes what is held and keeps holding.
  outbox_.Deliver();
  EXPECT_EQ(wakes(), (std::vector<int>{2, 2, 2}));
  outbox_.Message(kTable, bet);
  outbox_.Message(kTable, bet);
  EXPECT_EQ(wakes(), (std::vector<int>{2, 2, 2}));
  outbox_.EndPass();
  EXPECT_EQ(wakes(), (std::vector<int>{3, 3, 3}));
  // Nothing held is lost and the order is kept.
  Drain();
  for (const auto& w : watchers_) {
    const auto texts = w.conn->Texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(texts[2].find("Reserve"), std::string::npos);
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u}) EXPECT_NE(texts[i].find("\"Bet\""), std::string::npos) << i;
  }
  // After the pass, wakes are immediate again.
  outbox_.Message(kTable, bet);
  EXPECT_EQ(wakes(), (std::vector<int>{4, 4, 4}));
}

}  // namespace
}  // namespace vl::testing
