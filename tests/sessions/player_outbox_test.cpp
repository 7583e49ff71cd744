// A player session's outbox on its own: the bounded queue, the keep-alive
// after a silence, a refused write, and frames shared between outboxes
// instead of copied into each.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sessions/player_outbox.h"
#include "web/ws/ws_session.h"

namespace vl::testing {
namespace {

// Records each written frame and where its text lives; refuses the writes
// it is told to refuse.
class RecordingConnection final : public IWsConnection {
 public:
  bool SendText(std::string_view utf8) override {
    std::lock_guard lock(m_);
    if (refuse_ > 0) {
      --refuse_;
      return false;
    }
    texts_.emplace_back(utf8);
    addresses_.push_back(utf8.data());
    return true;
  }
  void SendClose(std::uint16_t) override {}
  void SendKillMessage(std::string_view) override {}
  void Close(bool) override {}
  void Wake() override {}
  void BindSession(const std::string&) override {}
  std::string SessionID() const override { return {}; }
  void Tick() override {}
  std::string IP() const override { return "10.0.0.5"; }
  std::string ProxyIP() const override { return {}; }
  std::string PeerIP() const override { return "10.0.0.5"; }
  bool IsAdmin() const override { return false; }
  bool IsOpen() const override { return true; }

  void Refuse(int writes) {
    std::lock_guard lock(m_);
    refuse_ = writes;
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(m_);
    return texts_;
  }
  std::vector<const char*> Addresses() const {
    std::lock_guard lock(m_);
    return addresses_;
  }

 private:
  mutable std::mutex m_;
  int refuse_ = 0;
  std::vector<std::string> texts_;
  std::vector<const char*> addresses_;
};

std::shared_ptr<const std::string> Frame(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

class PlayerOutboxTest : public ::testing::Test {
 protected:
  // Everything a pass at a time would write now.
  std::vector<std::string> Drain(TPlayerOutbox& outbox) {
    const std::size_t before = conn_.Texts().size();
    while (outbox.Send(conn_, 1).attempted) {
    }
    const auto all = conn_.Texts();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  ManualClock clock_{1'700'000'000'000, 5'000'000};
  ScopedClock scoped_{clock_};
  RecordingConnection conn_;
};

TEST_F(PlayerOutboxTest, HoldsAtMostAThousandTextsInOrderAndDropsTheRest) {
  TPlayerOutbox outbox;
  int kept = 0;
  for (int i = 0; i < 1005; ++i) kept += outbox.Add(Frame(std::to_string(i)));
  EXPECT_EQ(kept, 1000);
  EXPECT_FALSE(outbox.Add(nullptr));
  EXPECT_EQ(outbox.Count(), 1000u);

  // A full pass writes up to `most`, oldest first.
  const auto pass = outbox.Send(conn_, 3);
  EXPECT_TRUE(pass.attempted);
  EXPECT_EQ(pass.written, 3u);
  EXPECT_EQ(conn_.Texts(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(outbox.Next(), "3");
  EXPECT_EQ(outbox.Count(), 996u);

  // Room again once texts have left; what came after the limit is gone.
  EXPECT_TRUE(outbox.Add(Frame("late")));
  const auto rest = Drain(outbox);
  ASSERT_EQ(rest.size(), 997u);
  EXPECT_EQ(rest.front(), "4");
  EXPECT_EQ(rest[995], "999");
  EXPECT_EQ(rest.back(), "late");
  EXPECT_EQ(outbox.PacketsOut(), 1000);

  outbox.Add(Frame("x"));
  outbox.Clear();
  EXPECT_EQ(outbox.Count(), 0u);
  EXPECT_EQ(outbox.Next(), "");
  EXPECT_FALSE(outbox.Send(conn_, 0).attempted);
}

TEST_F(PlayerOutboxTest, KeepAliveFollowsMoreThanTwentySecondsWithoutAWrite) {
  TPlayerOutbox outbox;  // the silence counts from its creation
  clock_.Advance(TPlayerOutbox::kKeepAliveMs);
  EXPECT_TRUE(Drain(outbox).empty());
  clock_.Advance(1);
  EXPECT_EQ(Drain(outbox), std::vector<std::string>{std::string(TPlayerOutbox::kKeepAlive)});

  // A text written restarts the silence as a keep-alive does; waiting texts
  // go first and no keep-alive is added to them.
  clock_.Advance(15'000);
  outbox.Add(Frame("news"));
  clock_.Advance(10'000);
  EXPECT_EQ(Drain(outbox), std::vector<std::string>{"news"});
  clock_.Advance(TPlayerOutbox::kKeepAliveMs);
  EXPECT_TRUE(Drain(outbox).empty());
  clock_.Advance(1);
  const auto pass = outbox.Send(conn_, 5);
  EXPECT_TRUE(pass.attempted);
  EXPECT_EQ(pass.written, 1u);  // one keep-alive, not one for each allowed write
  EXPECT_EQ(outbox.PacketsOut(), 3);
}

TEST_F(PlayerOutboxTest, ARefusedWriteLosesItsTextEndsThePassAndCountsAsAWrite) {
  TPlayerOutbox outbox;
  for (const char* text : {"a", "b", "c"}) outbox.Add(Frame(text));
  conn_.Refuse(1);
  const auto pass = outbox.Send(conn_, 3);
  EXPECT_TRUE(pass.attempted);
  EXPECT_EQ(pass.written, 0u);
  EXPECT_EQ(outbox.Count(), 2u);  // "a" is gone, "b" and "c" wait
  EXPECT_EQ(outbox.PacketsOut(), 1);
  EXPECT_EQ(Drain(outbox), (std::vector<std::string>{"b", "c"}));

  // A refused keep-alive still restarts the silence: a dead connection is
  // not pinged on every pass.
  clock_.Advance(TPlayerOutbox::kKeepAliveMs + 1);
  conn_.Refuse(1);
  EXPECT_TRUE(outbox.Send(conn_, 1).attempted);
  EXPECT_FALSE(outbox.Send(conn_, 1).attempted);
}

TEST_F(PlayerOutboxTest, AFrameQueuedToManyOutboxesIsWrittenFromOneText) {
  TPlayerOutbox first, second;
  auto frame = Frame(std::string(200, 'f'));
  const char* address = frame->data();
  EXPECT_TRUE(first.Add(frame));
  EXPECT_TRUE(second.Add(frame));
  frame.reset();  // the outboxes keep it alive
  Drain(first);
  Drain(second);
  EXPECT_EQ(conn_.Addresses(), (std::vector<const char*>{address, address}));
  EXPECT_EQ(conn_.Texts(), (std::vector<std::string>(2, std::string(200, 'f'))));
}

}  // namespace
}  // namespace vl::testing
