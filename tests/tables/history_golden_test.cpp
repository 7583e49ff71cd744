// The hand history file as the table runtime writes it, byte for byte: a
// mixed table deals one hand of a flop game, a flop hi/lo game and a stud
// game from a keyed random source, and the day's file must equal
// golden/mixed_table_history.txt exactly (byte order mark, CR LF, each hand
// with its summary, the empty line after it). Each hand's cached text is
// its block of the file.
//
// After an intended change of the history lines, rewrite the golden file
// with VL_UPDATE_GOLDEN=1 and read the difference before committing it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <tuple>

#include "core/helpers/datetime.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "rules/random.h"
#include "table_fakes.h"
#include "tables/ring_table.h"
#include "tables/server_history.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Global hand numbers from 500 on, whatever ran before in this process.
class TFixedHandNumbers final : public IHandNumberSource {
 public:
  std::int64_t NextHandNumber() override { return next_++; }

 private:
  std::int64_t next_ = 500;
};

// The game clock runs while the wall clock stands still, so every hand
// starts at the same time however long the hands before it took.
class TGameTimeOnlyClock final : public IClock {
 public:
  std::int64_t UtcMs() override { return EncodeDateTime(2026, 12, 13, 21, 5, 0); }
  std::uint64_t Ticks() override { return ticks_.load(); }
  void Advance(std::int64_t ms) { ticks_.fetch_add(static_cast<std::uint64_t>(ms)); }

 private:
  std::atomic<std::uint64_t> ticks_{1'000'000};
};

class HistoryGolden : public ::testing::Test {
 protected:
  HistoryGolden() : scoped_(clock_) {
    const char* tz = getenv("TZ");
    oldTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
    oldSite_ = SysVar(vtSiteName).GetsValue();
    SysVar(vtSiteName).SetsValue("Velloran");
    SetHandNumberSource(&numbers_);
    const std::string key = "history golden";
    InitRandomWithKey(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  }
  ~HistoryGolden() override {
    table_.reset();
    SetHandNumberSource(nullptr);
    SysVar(vtSiteName).SetsValue(oldSite_);
    if (oldTz_) setenv("TZ", oldTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  void Send(TTableRequest r) {
    table_->Request(std::move(r));
    ASSERT_TRUE(table_->WaitQuiet());
  }
  void Advance(std::int64_t ms) {
    clock_.Advance(ms);
    table_->Nudge();
    ASSERT_TRUE(table_->WaitQuiet());
  }
  // Plays the hand in progress: the first decisions as scripted, then
  // whoever decides calls, checks or brings in.
  void PlayHand(std::vector<std::pair<std::string, std::string>> script) {
    const std::string hand = table_->HandNumber();
    for (int i = 0; i < 300 && table_->InHand() && table_->HandNumber() == hand; ++i) {
      auto [who, buttons] = table_->Deciding();
      if (who.empty()) {
        Advance(1000);
        continue;
      }
      auto has = [&](const std::string& b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
      std::string button = has("Bring") ? "Bring" : has("Check") ? "Check" : "Call", amount;
      if (!script.empty()) {
        std::tie(button, amount) = script.front();
        script.erase(script.begin());
        ASSERT_TRUE(has(button)) << who << " cannot " << button;
      }
      Send({.command = TTableCommand::tcButtonClick, .player = who, .amount = testing::ClientAmount(amount), .button = ParseTableButton(button)});
    }
    ASSERT_TRUE(script.empty());
  }

  TGameTimeOnlyClock clock_;
  ScopedClock scoped_;
  std::optional<std::string> oldTz_;
  std::string oldSite_;
  TFixedHandNumbers numbers_;
  TempFolder dir_;
  testing::TFakeLedger ledger_;
  testing::TRecordingOutbox outbox_;
  TLogData log_{{}, false};
  THandCache cache_;
  TServerHistory history_{{.folder = [this] { return dir_.Path(); }, .save = [] { return true; },
                           .today = [] { return std::string("2026-12-13"); }},
                          cache_, log_};
  std::unique_ptr<TRingTable> table_;
};

TEST_F(HistoryGolden, AMixedTablesFileHoldsEveryHandWithItsSummary) {
  TRingDefinition def;
  def.FGameID = "Golden Mix";
  def.FGameType = "Mixed";
  def.FMixedList = "No Limit Hold'em, Limit Omaha Hi-Lo, Limit Stud";
  def.FMixedHands = 1;
  def.FSmallBlind = 10 * kChip;
  def.FBigBlind = 20 * kChip;
  def.FSmallBet = 20 * kChip;
  def.FBigBet = 40 * kChip;
  def.FBringIn = 5 * kChip;
  def.FAnte = 2 * kChip;
  def.FRakePercent.fill(5 * kChip);
  def.FRakeCap.fill(0);
  table_ = std::make_unique<TRingTable>(def, ledger_, outbox_, history_, log_,
                                        TRingTableOptions{.crashFolder = dir_.Path(), .handGapMs = 0});
  ASSERT_TRUE(table_->StartGame("test"));
  // Everyone is seated before the first hand.
  table_->Pause(false);
  for (const char* p : {"ann", "bob", "carol"}) {
    ledger_.Give(p, 5000 * kChip);
    Send({.command = TTableCommand::tcSeatRequest, .player = p});
    Send({.command = TTableCommand::tcSeatPlayer, .player = p, .buyIn = 1000 * kChip});
  }
  table_->Resume();
  Advance(0);

  std::vector<std::string> hands;
  hands.push_back(table_->HandNumber());
  PlayHand({{"Raise", "40"}, {"Fold", ""}});  // hold'em: a raise, a fold, two to showdown
  hands.push_back(table_->HandNumber());
  Send({.command = TTableCommand::tcChat, .player = "bob", .text = "good luck"});
  PlayHand({});                 // omaha hi/lo: three to showdown
  hands.push_back(table_->HandNumber());
  table_->Pause(true);          // no fourth hand
  PlayHand({{"Bring", ""}, {"Fold", ""}});  // stud: brought in, a fold, two to showdown
  table_->StopGameNow("test");
  table_->Join();
  EXPECT_TRUE(log_.ErrorLines().empty());

  const std::string file = ReadFileBytes(dir_.Path() / "HH2026-12-13 Golden Mix.txt");
  const std::string golden = std::string(VL_TESTS_DIR) + "/tables/golden/mixed_table_history.txt";
  if (getenv("VL_UPDATE_GOLDEN")) WriteFileBytes(golden, file);
  EXPECT_EQ(file, ReadFileBytes(golden));

  std::string blocks = "\xEF\xBB\xBF";
  for (const auto& hand : hands) {
    const std::string cached = cache_.Find(hand);
    EXPECT_NE(cached.find("** Summary **\r\n"), std::string::npos) << hand;
    blocks += cached + "\r\n";
  }
  EXPECT_EQ(file, blocks);
  // The summary and the chat are the file's and the cache's, never the
  // watchers' history.
  for (const auto& line : outbox_.history) {
    EXPECT_FALSE(line == "** Summary **" || line.starts_with("Board: [") || line.find("(+") != std::string::npos ||
                 line == "bob: \"good luck\"")
        << line;
  }
  EXPECT_TRUE(outbox_.HasHistory("bob folds"));
  EXPECT_EQ(ledger_.Total(), 15000 * kChip);
}

}  // namespace
}  // namespace vl
