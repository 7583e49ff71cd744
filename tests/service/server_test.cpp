// Putting the game server online and offline through two parts that record
// each step they are asked for: the order of the steps, a start refused by a
// part's check, the expired-start warning that still starts, a stop refused by
// a seated table, a failing step that is logged while the others run, and the
// tournament results that the start's daily expiry deletes.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "service/server.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

// Steps of every part in one list, each as "part:step", with "+" added when
// the game server counted as online at that moment.
class StepLog {
 public:
  // Reads GlobalVar().Running() at the moment of the step, which is what adds the "+". The mutex
  // guards steps_ so Add and Take can run on different threads.
  void Add(const std::string& entry) {
    std::lock_guard lock(m_);
    steps_.push_back(entry + (GlobalVar().Running() ? "+" : ""));
  }
  // std::exchange returns everything recorded so far and leaves the list empty, so each check sees
  // only the steps since the previous Take.
  std::vector<std::string> Take() {
    std::lock_guard lock(m_);
    return std::exchange(steps_, {});
  }

 private:
  std::mutex m_;
  std::vector<std::string> steps_;
};

// A part whose every step is recorded. Its three public strings control it: refuseStart is
// returned by validation, refuseStop by a non-forced StopGames, and failStep makes that step
// throw.
class RecordingPart final : public IServerPart {
 public:
  RecordingPart(std::string name, StepLog& log) : name_(std::move(name)), log_(log) {}

  std::string refuseStart, refuseStop, failStep;
  // Returned by HasExpiredStartTime, which records no step.
  bool expired = false;

  std::string ValidateAutoStart() override {
    Step("Validate");
    return refuseStart;
  }
  bool HasExpiredStartTime() override { return expired; }
  void LoadFiles() override { Step("LoadFiles"); }
  void ExpireOld() override { Step("ExpireOld"); }
  void StartLobby() override { Step("StartLobby"); }
  void StartAutoGames() override { Step("StartAutoGames"); }
  void StartThreads() override { Step("StartThreads"); }
  // A forced stop records its own step name and never refuses.
  std::string StopGames(bool force) override {
    Step(force ? "StopGames(force)" : "StopGames");
    return force ? "" : refuseStop;
  }
  void StopTimer() override { Step("StopTimer"); }
  void StopLobby() override { Step("StopLobby"); }
  void LogoutAll() override { Step("LogoutAll"); }
  void StopThreads() override { Step("StopThreads"); }
  void EmptySessions() override { Step("EmptySessions"); }
  void FreeFiles() override { Step("FreeFiles"); }

 private:
  // Records the step before throwing, so a failing step still appears in the expected list.
  void Step(const std::string& step) {
    log_.Add(name_ + ":" + step);
    if (step == failStep) throw std::runtime_error(name_ + " failed to " + step);
  }
  std::string name_;
  StepLog& log_;
};

// Clears the global event and error logs for each test. The destructor forces a stop, so a server
// left online cannot affect the next test.
class ServerLifecycle : public ::testing::Test {
 protected:
  ServerLifecycle() {
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }
  ~ServerLifecycle() override {
    if (server_.Running()) server_.StopServer(true);
  }

  // Both parts' steps, part A first at each step.
  static std::vector<std::string> Both(std::initializer_list<std::string> steps) {
    // Expands each step name for part A and then part B, keeping a trailing "+". For example,
    // "ExpireOld+" gives "A:ExpireOld+" and "B:ExpireOld+".
    std::vector<std::string> out;
    for (const auto& s : steps) {
      const bool online = s.ends_with("+");
      const std::string step = online ? s.substr(0, s.size() - 1) : s;
      for (const char* part : {"A", "B"}) out.push_back(std::string(part) + ":" + step + (online ? "+" : ""));
    }
    return out;
  }

  StepLog log_;
  std::shared_ptr<RecordingPart> a_ = std::make_shared<RecordingPart>("A", log_);
  std::shared_ptr<RecordingPart> b_ = std::make_shared<RecordingPart>("B", log_);
  // Parts are passed as A then B, which is why every expected list has A first at each step.
  TVelloran7 server_{{a_, b_}};

  // Validation, file loading and emptying sessions run offline. From ExpireOld on, the server
  // already counts as online.
  const std::vector<std::string> kStart =
      Both({"Validate", "LoadFiles", "EmptySessions", "ExpireOld+", "StartLobby+", "StartAutoGames+",
            "StartThreads+"});
  // Games, timer and lobby stop while still online. Logout and everything after it run offline.
  const std::vector<std::string> kStop = Both({"StopGames+", "StopTimer+", "StopLobby+", "LogoutAll",
                                               "StopThreads", "EmptySessions", "FreeFiles"});
};

TEST_F(ServerLifecycle, StartAndStopRunEveryStepInOrder) {
  // A stop while offline returns this message and runs no step of any part.
  EXPECT_EQ(server_.StopServer(false), "Server not running");
  EXPECT_TRUE(log_.Take().empty());

  EXPECT_EQ(server_.StartServer(), "");
  EXPECT_TRUE(server_.Running());
  EXPECT_EQ(log_.Take(), kStart);
  EXPECT_EQ(server_.StartServer(), "");  // already online: nothing runs again
  EXPECT_TRUE(log_.Take().empty());

  EXPECT_EQ(server_.StopServer(false), "");
  EXPECT_FALSE(server_.Running());
  EXPECT_EQ(log_.Take(), kStop);
  // "stopped" is searched only after the "started" position, so the order of the two events is
  // checked as well.
  const std::string events = LogData().GetAllEvents();
  const auto started = events.find("Game server started");
  ASSERT_NE(started, std::string::npos) << events;
  EXPECT_NE(events.find("Game server stopped", started), std::string::npos) << events;
  EXPECT_EQ(LogData().GetAllErrors(), "");
}

TEST_F(ServerLifecycle, ARefusedCheckStartsNothingAndTheExpiredStartWarningStillStarts) {
  b_->refuseStart = "Error in ring game Table 1: Seat count must be from 2 to 10";
  // The refusal text is returned unchanged, and no step after validation runs.
  EXPECT_EQ(server_.StartServer(), b_->refuseStart);
  EXPECT_FALSE(server_.Running());
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"A:Validate", "B:Validate"}));

  b_->refuseStart.clear();
  a_->expired = true;
  // The expired Start Time message comes back as a warning, yet the full start sequence runs and
  // the server is online.
  EXPECT_EQ(server_.StartServer(), "Warning: you have an expired Start Time set in one or more tournaments.");
  EXPECT_TRUE(server_.Running());
  EXPECT_EQ(log_.Take(), kStart);
}

TEST_F(ServerLifecycle, ASeatedTableRefusesTheStopUnlessForced) {
  ASSERT_EQ(server_.StartServer(), "");
  log_.Take();
  const std::string seated = "Table 1 has seated players. You must close it manually before stopping the game server.";
  // With A refusing, the log holds only A's StopGames. B's StopGames is never called and the
  // server stays online.
  a_->refuseStop = seated;
  EXPECT_EQ(server_.StopServer(false), seated);
  EXPECT_TRUE(server_.Running());
  // Nothing after the refusing part's games: B's games keep running.
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"A:StopGames+"});
  EXPECT_EQ(LogData().GetAllEvents().find("Game server stopped"), std::string::npos);

  EXPECT_EQ(server_.StopServer(true), "");
  EXPECT_FALSE(server_.Running());
  // A forced stop runs the same sequence as a normal one, except both StopGames steps carry the
  // force flag.
  auto forced = kStop;
  forced[0] = "A:StopGames(force)+";
  forced[1] = "B:StopGames(force)+";
  EXPECT_EQ(log_.Take(), forced);
}

TEST_F(ServerLifecycle, AFailingStepIsLoggedAndTheOthersStillRun) {
  ASSERT_EQ(server_.StartServer(), "");
  log_.Take();
  // A throws at StopLobby, yet the log still holds every step for both parts, including B's
  // StopLobby and the later steps. The stop completes and returns the generic error.
  a_->failStep = "StopLobby";
  EXPECT_EQ(server_.StopServer(false), "Error stopping server. See Error Log.");
  EXPECT_FALSE(server_.Running());
  EXPECT_EQ(log_.Take(), kStop);
  const std::string errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find("Stop Server error: A failed to StopLobby"), std::string::npos) << errors;
  EXPECT_NE(errors.find("StopServer stack trace 7.31: "), std::string::npos) << errors;
  EXPECT_NE(LogData().GetAllEvents().find("Game server stopped"), std::string::npos);

  // The next start is a clean one.
  a_->failStep.clear();
  // With the failure cleared, a restart runs the full start sequence again.
  EXPECT_EQ(server_.StartServer(), "");
  EXPECT_EQ(log_.Take(), kStart);
}

TEST_F(ServerLifecycle, StartingDeletesTournamentResultsOlderThanTourneyDays) {
  // UTC makes local dates match the encoded clock date used to judge file ages.
  setenv("TZ", "UTC", 1);
  tzset();
  ManualClock clock(EncodeDateTime(2026, 3, 5, 12, 0, 0));
  ScopedClock scoped(clock);
  TempFolder data;
  const std::string oldData = GlobalVar().DataFolder();
  // Results go into a temporary data folder, and the old folder is restored at the end.
  GlobalVar().SetDataFolder(data.Folder());
  const auto results = data / "TourneyResults";
  std::filesystem::create_directories(results);
  // Two tournament results files dated the 3rd and 4th, and one HH file dated the 1st.
  for (const char* name : {"TR2026-03-03 Sunday.txt", "TR2026-03-04 Sunday.txt", "HH2026-03-01 Table.txt"})
    WriteFileBytes(results / name, "x");

  SysVar(vtTourneyDays).SetsValue("0");  // keeps every file
  ASSERT_EQ(server_.StartServer(), "");
  ASSERT_EQ(server_.StopServer(false), "");
  EXPECT_TRUE(std::filesystem::exists(results / "TR2026-03-03 Sunday.txt"));

  // On the 5th with one day kept, the file from the 3rd is deleted and the one from the 4th stays.
  // The older HH file also stays, so only TR files are expired.
  SysVar(vtTourneyDays).SetsValue("1");
  ASSERT_EQ(server_.StartServer(), "");
  EXPECT_FALSE(std::filesystem::exists(results / "TR2026-03-03 Sunday.txt"));
  EXPECT_TRUE(std::filesystem::exists(results / "TR2026-03-04 Sunday.txt"));
  EXPECT_TRUE(std::filesystem::exists(results / "HH2026-03-01 Table.txt"));
  EXPECT_EQ(LogData().GetAllErrors(), "");

  // Restores the setting and the data folder so later tests see the defaults.
  server_.StopServer(true);
  SysVar(vtTourneyDays).SetsValue("0");
  GlobalVar().SetDataFolder(oldData);
}

}  // namespace
}  // namespace vl::testing
