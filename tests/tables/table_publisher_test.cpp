// The publisher of what a table's readers take: a text is swapped in only
// when it changed, a snapshot once taken never changes, the watchers are
// sent each state once, and readers on other threads only ever see whole
// texts, in the order they were published.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tables/table_publisher.h"

namespace vl {
namespace {

TEST(TablePublisher, ATextIsSwappedInOnlyWhenItChangedAndSnapshotsStayAsTaken) {
  using TPublish = std::function<TTablePublisher::TText(TTablePublisher&, std::string)>;
  using TRead = std::function<TTablePublisher::TText(const TTablePublisher&)>;
  struct Case {
    const char* what;
    TPublish publish;
    TRead read;
  };
  const Case cases[] = {
      {"state",
       [](TTablePublisher& p, std::string t) { return p.PublishState(t) ? p.State() : nullptr; },
       [](const TTablePublisher& p) { return p.State(); }},
      {"players", [](TTablePublisher& p, std::string t) { return p.PublishPlayers(std::move(t)); },
       [](const TTablePublisher& p) { return p.Players(); }},
      {"waiting", [](TTablePublisher& p, std::string t) { return p.PublishWaiting(std::move(t)); },
       [](const TTablePublisher& p) { return p.Waiting(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTablePublisher p;
    const TTablePublisher::TText empty = c.read(p);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, "");
    EXPECT_EQ(c.publish(p, ""), nullptr);  // nothing changed
    EXPECT_EQ(c.read(p), empty);

    const TTablePublisher::TText first = c.publish(p, "one");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.read(p), first);
    EXPECT_EQ(c.publish(p, "one"), nullptr);
    EXPECT_EQ(c.read(p), first);  // the same snapshot, not a copy

    const TTablePublisher::TText held = c.read(p);
    ASSERT_NE(c.publish(p, "two"), nullptr);
    EXPECT_EQ(*held, "one");  // a reader's snapshot stays as it took it
    EXPECT_EQ(*c.read(p), "two");
  }
  // The three are independent.
  TTablePublisher p;
  ASSERT_TRUE(p.PublishState("s"));
  EXPECT_EQ(*p.Players(), "");
  EXPECT_EQ(*p.Waiting(), "");
}

TEST(TablePublisher, EachPublishedStateIsTakenForTheWatchersOnce) {
  TTablePublisher p;
  EXPECT_EQ(p.TakeUnsentState(), nullptr);  // the empty state needs no sending
  ASSERT_TRUE(p.PublishState("a"));
  const auto sent = p.TakeUnsentState();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(*sent, "a");
  EXPECT_EQ(p.TakeUnsentState(), nullptr);
  EXPECT_FALSE(p.PublishState("a"));
  EXPECT_EQ(p.TakeUnsentState(), nullptr);
  // Several changes between two sends: only the last is sent.
  ASSERT_TRUE(p.PublishState("b"));
  ASSERT_TRUE(p.PublishState("c"));
  EXPECT_EQ(*p.TakeUnsentState(), "c");
  // Back to what was sent before the last send is a change again.
  ASSERT_TRUE(p.PublishState("a"));
  EXPECT_EQ(*p.TakeUnsentState(), "a");
}

TEST(TablePublisher, ReadersOnOtherThreadsSeeWholeTextsInOrder) {
  constexpr int kTexts = 2000;
  TTablePublisher p;
  std::thread reader([&] {
    int last = -1;
    while (last < kTexts - 1) {
      const std::string text = *p.Players();
      if (text.empty()) continue;
      // "n:" + n repeated: a torn text would not match itself.
      const int n = std::stoi(text.substr(0, text.find(':')));
      ASSERT_EQ(text, std::to_string(n) + ":" + std::string(static_cast<std::size_t>(n % 97), 'x'));
      ASSERT_GE(n, last);
      last = n;
    }
  });
  for (int n = 0; n < kTexts; ++n) {
    EXPECT_NE(p.PublishPlayers(std::to_string(n) + ":" + std::string(static_cast<std::size_t>(n % 97), 'x')),
              nullptr);
  }
  reader.join();
}

}  // namespace
}  // namespace vl
