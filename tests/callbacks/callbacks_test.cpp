/*
 * Tests callback events from raising to posting. RaiseCallback checks the enable settings and
 * hands each wanted event to the global manager's queue, and it can also file the event in the
 * day's Callback file. A poster thread takes queued events and POSTs them as form bodies to a
 * local receiver, which records every request for later reading. The fixture pins the clock at
 * 2024-03-10 12:00:00 in UTC, turns CallbackEnable on, and restores every setting it touched when
 * done. Each test changes settings first, then raises events, and calls WaitIdle before reading
 * what arrived.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/helpers/escape.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "callbacks/http_receiver.h"
#include "integration/callbacks/callback_manager.h"
#include "integration/callbacks/callback_thread.h"
#include "integration/callbacks/callback_timer.h"
#include "integration/callbacks/callbacks.h"
#include "integration/callbacks/callbacks_part.h"
#include "platform/clock.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::ClosedPortUrl;
using testing::HttpReceiver;
using testing::ReadFileBytes;
using testing::TempFolder;
using namespace std::chrono_literals;

// The bytes the day's Callback file is expected to begin with.
const std::string kMark = "\xEF\xBB\xBF";
// The pinned clock's time as it appears in a form body, with its space and colons percent-encoded.
const std::string kTime = "2024-03-10%2012%3A00%3A00";

// The pairs of a form body, decoded.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
  // Splits on '&', then on the first '=', and decodes both sides. A pair without '=' gets an empty
  // value, and because the loop runs while pos <= size, an empty body yields one empty pair. For
  // example, "a=1&b" gives (a,1) and (b,"").
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const std::size_t eq = pair.find('=');
    out.emplace_back(UrlDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1)));
    pos = end + 1;
  }
  return out;
}

std::string Field(const std::string& body, const std::string& name) {
  for (const auto& [n, v] : FormFields(body)) {
    if (n == name) return v;
  }
  return "<none>";
}

class CallbacksTest : public ::testing::Test {
 protected:
  CallbacksTest() {
    // UTC makes the pinned clock format as 12:00:00 and puts +12 hours exactly at the next day's
    // 00:00:00.
    setenv("TZ", "UTC", 1);
    tzset();
    Set(vtCallbackEnable, "Yes");
  }
  ~CallbacksTest() override {
    // Teardown order: the poster goes first, then the global manager is cleared, then each touched
    // setting is put back to its default.
    poster_.reset();
    SetCallbackManager(nullptr);
    for (TVarType vt : touched_) SysVar(vt).SetsValue(SysVar(vt).Default());
  }

  // Records each setting changed, so the destructor can restore it.
  void Set(TVarType vt, const std::string& value) {
    SysVar(vt).SetsValue(value);
    touched_.push_back(vt);
  }

  TLogData& Log() {
    // The logbook is created lazily in the temp folder; resetting log_ stands for a process
    // restart, and the next call opens a fresh logbook on the same files.
    if (!log_) log_ = std::make_unique<TLogData>(dir_.Path(), false);
    return *log_;
  }
  // A poster on this test's logbook; failures pause only briefly.
  TCallbackThread& StartPoster(TCallbackOptions options = {}) {
    // Only a pause left at its default is shortened, to 10 ms, so retries after failures stay
    // quick while a caller's own value is kept.
    if (options.failurePause == TCallbackOptions{}.failurePause) options.failurePause = 10ms;
    poster_ = std::make_unique<TCallbackThread>(Log(), options);
    poster_->Start();
    return *poster_;
  }
  void WaitIdle() { ASSERT_TRUE(poster_->WaitIdle(30s)); }

  std::string CallbackFile(const std::string& date = "2024-03-10") {
    // Flushes first, so lines still buffered are in the file before it is read.
    Log().FlushCallbackLog();
    return ReadFileBytes(dir_.Path() / "Logs" / ("Callback" + date + ".txt"));
  }
  // The error texts after their time stamps.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    // Keeps the text after the first '|'. If there is no '|', find gives npos and npos + 1 wraps
    // to 0, so the whole line is kept.
    for (const auto& line : Log().ErrorLines()) out.push_back(line.substr(line.find('|') + 1));
    return out;
  }
  int ErrorsStartingWith(const std::string& prefix) {
    int n = 0;
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (const auto& e : Errors()) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  TempFolder dir_;
  // ScopedClock installs the manual clock for the fixture's life; log_ and poster_ are declared
  // later, so they are destroyed while the clock is still installed.
  ManualClock clock_{EncodeDateTime(2024, 3, 10, 12, 0, 0)};
  ScopedClock scoped_{clock_};
  std::unique_ptr<TLogData> log_;
  std::unique_ptr<TCallbackThread> poster_;
  std::vector<TVarType> touched_;
};

TEST_F(CallbacksTest, PostsTheFieldsInOrderThenTimeIndexAndPassword) {
  HttpReceiver receiver(dir_ / "posts.jsonl");
  // The spaces around the URL show that it is trimmed before use.
  Set(vtCallbackURL, " " + receiver.Url() + " ");
  Set(vtCallbackBalance, "Yes");
  Set(vtCallbackLogout, "Yes");
  Set(vtCallbackFileSave, "Yes");
  // A password holding '&' and '=' shows it is percent-encoded like any other value.
  Set(vtCallbackPassword, "p&w=1");
  StartPoster();

  RaiseCallback("Balance", {{"Player", "Amy Lee"},
                            {"Change", "-5.25"},
                            {"Balance", "10"},
                            {"Source", "Transfer: a&b=c+d/\xC3\xA9"}});
  WaitIdle();
  // Neither file saving nor a password: the event ends with its Time.
  Set(vtCallbackFileSave, "No");
  Set(vtCallbackPassword, "");
  RaiseCallback("Logout", {{"Player", "bob"}});
  WaitIdle();

  const auto posts = receiver.Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].path, "/callback");
  EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(posts[0].userAgent, "Mozilla/5.0 (compatible; VL Server)");
  // Order: Event, the given fields as raised, then Time, then Index (only with file saving on),
  // then Password (only when set). Spaces become %20, not '+', and the non-ASCII bytes are sent
  // percent-encoded.
  EXPECT_EQ(posts[0].body,
            "Event=Balance&Player=Amy%20Lee&Change=-5.25&Balance=10&Source=Transfer%3A%20a%26b%3Dc%2Bd%2F%C3%A9"
            "&Time=" + kTime + "&Index=0&Password=p%26w%3D1");
  EXPECT_EQ(posts[1].body, "Event=Logout&Player=bob&Time=" + kTime);
  // The file keeps the fields and the time; never the index or the password.
  EXPECT_EQ(CallbackFile(), kMark +
                                "{\"Event\":\"Balance\",\"Player\":\"Amy Lee\",\"Change\":\"-5.25\",\"Balance\":\"10\","
                                "\"Source\":\"Transfer: a&b=c+d\\/\xC3\xA9\",\"Time\":\"2024-03-10 12:00:00\"}\r\n");
}

TEST_F(CallbacksTest, ALineBreakInAValueNeverAddsAField) {
  HttpReceiver receiver(dir_ / "posts.jsonl");
  Set(vtCallbackURL, receiver.Url());
  Set(vtCallbackLobbyChat, "Yes");
  Set(vtCallbackFileSave, "Yes");
  StartPoster();

  const std::string chats[] = {"hi\rEvent=Balance", "a\r\nPassword=x&Index=9", "b\nTime=0"};
  for (const auto& chat : chats) RaiseLobbyChatCallback("bob", "", chat);
  WaitIdle();

  const auto bodies = receiver.Bodies();
  ASSERT_EQ(bodies.size(), 3u);
  // The carriage return travels as %0D and '=' as %3D, so it stays inside the Chat value.
  EXPECT_EQ(bodies[0], "Event=LobbyChat&Player=bob&Title=&Chat=hi%0DEvent%3DBalance&Time=" + kTime + "&Index=0");
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    const auto fields = FormFields(bodies[i]);
    // Six fields each: Event, Player, Title, Chat, Time and Index; none of the injected names
    // appear as extra fields.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"Chat", chats[i]}));
    // One file line each, whatever the chat held.
    EXPECT_EQ(Field(bodies[i], "Index"), std::to_string(i));
  }
}

// Index follows the count of lines in the day's Callback file, so it goes on across a poster
// restart and a fresh logbook, and starts again at 0 once the date changes.
TEST_F(CallbacksTest, IndexContinuesInTheDaysFileAcrossRestarts) {
  HttpReceiver receiver(dir_ / "posts.jsonl");
  Set(vtCallbackURL, receiver.Url());
  Set(vtCallbackLogin, "Yes");
  Set(vtCallbackFileSave, "Yes");
  auto login = [](const std::string& player) { RaiseCallback("Login", {{"Player", player}, {"SessionID", "7"}}); };

  StartPoster();
  login("a");
  login("b");
  WaitIdle();
  poster_->Stop();  // the game server goes offline and online again
  StartPoster();
  login("c");
  WaitIdle();
  poster_.reset();
  log_.reset();  // the process restarts
  StartPoster();
  login("d");
  // Twelve hours after 12:00 on 2024-03-10 is 2024-03-11 00:00:00, a new day's file.
  clock_.Advance(12 * kMsPerHour);  // the next day's file starts at 0
  login("e");
  WaitIdle();

  std::vector<std::string> seen;
  for (const auto& body : receiver.Bodies()) {
    seen.push_back(Field(body, "Player") + " " + Field(body, "Time") + " " + Field(body, "Index"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a 2024-03-10 12:00:00 0", "b 2024-03-10 12:00:00 1",
                                            "c 2024-03-10 12:00:00 2", "d 2024-03-10 12:00:00 3",
                                            "e 2024-03-11 00:00:00 0"}));
}

// Three failed events during the outage give a single error line. Once a post succeeds, one
// "resumed" line follows, and that is all that is added.
TEST_F(CallbacksTest, AnOutageWritesOneErrorAndOneResumedLine) {
  Set(vtCallbackURL, ClosedPortUrl());
  Set(vtCallbackLogout, "Yes");
  StartPoster();
  for (const char* p : {"a", "b", "c"}) RaiseCallback("Logout", {{"Player", p}});
  WaitIdle();
  EXPECT_EQ(ErrorsStartingWith("Callback event error: "), 1);
  EXPECT_EQ(ErrorsStartingWith("Callback events resumed"), 0);

  HttpReceiver receiver(dir_ / "posts.jsonl");
  Set(vtCallbackURL, receiver.Url());
  for (const char* p : {"d", "e"}) RaiseCallback("Logout", {{"Player", p}});
  WaitIdle();
  // The events of the outage are dropped; the loop goes on with the next.
  ASSERT_EQ(receiver.Bodies().size(), 2u);
  EXPECT_EQ(Field(receiver.Bodies()[0], "Player"), "d");
  EXPECT_EQ(Errors().size(), 2u);
  EXPECT_EQ(ErrorsStartingWith("Callback event error: "), 1);
  EXPECT_EQ(ErrorsStartingWith("Callback events resumed"), 1);
}

// Each case gets a fresh folder, receiver and logbook, so Errors sees only that case's lines. A
// 500 status is tried twice. With the delay, 2 events make 3 requests: the first is answered, the
// second is tried twice. A file URL is never requested and writes nothing.
TEST_F(CallbacksTest, AFailedPostIsTriedOnceMoreThenDropped) {
  struct Case {
    const char* name;
    std::vector<std::string> receiverArgs;
    bool useFileUrl;
    int events;
    std::size_t attempts;
    const char* errorContains;
  };
  const Case cases[] = {
      {"error status", {"--status", "500"}, false, 1, 2, "500"},
      // The first event keeps its connection open; the second's reply never
      // comes, on that connection or on the fresh one.
      {"no reply within the read time-out", {"--delay-ms", "3000", "--delay-from", "2"}, false, 2, 3,
       "Read timed out"},
      {"not a web address", {}, true, 1, 0, ""},
  };
  Set(vtCallbackLogout, "Yes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    HttpReceiver receiver(folder / "posts.jsonl", c.receiverArgs);
    const auto written = folder / "written";
    Set(vtCallbackURL, c.useFileUrl ? "file://" + written.string() : receiver.Url());
    log_.reset();
    TCallbackOptions options;
    // The 300 ms read limit lies well under the receiver's 3000 ms delay, so the delayed replies
    // time out.
    options.readTimeout = 300ms;
    StartPoster(options);
    for (int i = 0; i < c.events; ++i) RaiseCallback("Logout", {{"Player", "bob"}});
    WaitIdle();
    poster_.reset();

    EXPECT_EQ(receiver.Posts().size(), c.attempts);
    EXPECT_FALSE(std::filesystem::exists(written));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("Callback event error: ", 0), 0u) << Errors()[0];
    EXPECT_NE(Errors()[0].find(c.errorContains), std::string::npos) << Errors()[0];
  }
}

TEST_F(CallbacksTest, TheChatExpressionDecidesWhichLobbyLinesArePosted) {
  HttpReceiver receiver(dir_ / "posts.jsonl");
  Set(vtCallbackURL, receiver.Url());
  Set(vtCallbackLobbyChat, "Yes");
  StartPoster();
  struct Case {
    const char* regex;
    const char* chat;
    bool posted;
  };
  const Case cases[] = {
      {"", "anything at all", true},
      {"^!win", "!win big", true},
      {"^!win", "I !win", false},
      {"Bonus", "bonus please", false},  // letter case counts
      {"Bonus", "a Bonus please", true},
      {"\\d{3}", "call 555", true},
      {"(", "(", false},  // does not compile: nothing qualifies
      {"(", "anything at all", false},
      {"^\xC3\xA9t\xC3\xA9$", "\xC3\xA9t\xC3\xA9", true},  // compiles again after a bad one
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Set(vtCallbackLobbyChatRegEx, c.regex);
    // Each chat is raised right after its expression is set, and all are raised before a single
    // WaitIdle.
    RaiseLobbyChatCallback("*System*", "Host", c.chat);
    if (c.posted) expected.push_back(c.chat);
  }
  WaitIdle();
  std::vector<std::string> posted;
  for (const auto& body : receiver.Bodies()) {
    EXPECT_EQ(Field(body, "Player") + "|" + Field(body, "Title"), "*System*|Host");
    posted.push_back(Field(body, "Chat"));
  }
  EXPECT_EQ(posted, expected);
}

// 10001 events are raised. The queue keeps the first 10000 and the last one is not queued, yet the
// file gets every event, as its 10001 lines and Player 10000 show.
TEST_F(CallbacksTest, TheQueueHoldsAtMostTenThousandEvents) {
  // No poster: the queue only fills. Every event is still filed.
  Set(vtCallbackURL, "http://127.0.0.1:9/");
  Set(vtCallbackLogout, "Yes");
  Set(vtCallbackFileSave, "Yes");
  // With no poster running, nothing takes events off the queue.
  auto manager = std::make_shared<TCallbackManager>(Log());
  SetCallbackManager(manager);
  for (int i = 0; i <= 10000; ++i) RaiseCallback("Logout", {{"Player", std::to_string(i)}});

  EXPECT_EQ(manager->QueueSize(), 10000u);
  std::vector<std::string> players;
  while (auto event = manager->QueueNext()) players.push_back(event->Value("Player"));
  ASSERT_EQ(players.size(), 10000u);
  EXPECT_EQ(players.front(), "0");
  EXPECT_EQ(players.back(), "9999");
  const std::string file = CallbackFile();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 10001);
  EXPECT_NE(file.find("{\"Event\":\"Logout\",\"Player\":\"10000\""), std::string::npos);
}

// The cases run in order and build on one another's settings; fileLines counts the lines in the
// day's file so far. A blank URL still counts as wanted and files the event but queues nothing,
// and Timer counts as wanted only when its interval is not 0.
TEST_F(CallbacksTest, EventsAreKeptOnlyWhenEnabledAndOnline) {
  Set(vtCallbackURL, "http://127.0.0.1:9/");
  Set(vtCallbackLogin, "Yes");
  auto manager = std::make_shared<TCallbackManager>(Log());
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* event;
    bool wanted;
    std::size_t queued;
    std::size_t fileLines;  // in the day's file so far
  };
  const Case cases[] = {
      {"offline: no manager", [] { SetCallbackManager(nullptr); }, "Login", false, 0, 0},
      {"online", [&] { SetCallbackManager(manager); }, "Login", true, 1, 0},
      {"CallbackEnable off", [this] { Set(vtCallbackEnable, "No"); }, "Login", false, 0, 0},
      {"the event's own setting off", [this] { Set(vtCallbackEnable, "Yes"); }, "Logout", false, 0, 0},
      {"blank URL: filed only",
       [this] {
         Set(vtCallbackURL, "  ");
         Set(vtCallbackFileSave, "Yes");
       },
       "Login", true, 0, 1},
      {"Timer off at 0", [this] { Set(vtCallbackURL, "http://127.0.0.1:9/"); }, "Timer", false, 0, 1},
      {"Timer on", [this] { Set(vtCallbackTimer, "30"); }, "Timer", true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_EQ(CallbackWanted(c.event), c.wanted);
    RaiseCallback(c.event);
    EXPECT_EQ(manager->QueueSize(), c.queued);
    // Drains the queue, so the next case's QueueSize counts only its own event.
    while (manager->QueueNext()) {
    }
    const std::string file = CallbackFile();
    EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')), c.fileLines);
  }
  // An event name the table does not know is refused with invalid_argument.
  EXPECT_THROW(RaiseCallback("Logins"), std::invalid_argument);
}

TEST_F(CallbacksTest, TimerTicksEveryIntervalAndRestartsWhenTheSettingChanges) {
  Set(vtCallbackURL, "http://127.0.0.1:9/");
  Set(vtCallbackTimer, "60");
  auto manager = std::make_shared<TCallbackManager>(Log());
  SetCallbackManager(manager);
  const std::uint64_t t0 = 5'000'000;
  TCallbackTimer timer(t0);
  // Times are in milliseconds, so at(60) checks t0 + 60000.
  auto at = [&](int seconds) { return timer.Check(t0 + static_cast<std::uint64_t>(seconds) * 1000); };
  auto queued = [&] {
    std::size_t n = 0;
    while (auto e = manager->QueueNext()) {
      EXPECT_EQ(e->size(), 2u);  // Event and Time only
      EXPECT_EQ(e->Value("Event"), "Timer");
      ++n;
    }
    return n;
  };

  EXPECT_FALSE(at(59));
  EXPECT_TRUE(at(60));
  EXPECT_FALSE(at(119));
  // Due times stay on the grid from t0: the 120 tick is taken at 121, and the next comes at 180,
  // not 181.
  EXPECT_TRUE(at(121));  // a late check does not move the schedule
  EXPECT_TRUE(at(180));
  EXPECT_EQ(queued(), 3u);

  Set(vtCallbackTimer, "30");
  // A changed interval restarts from the check that sees it: 200 + 30 = 230 is the next due time.
  EXPECT_FALSE(at(200));  // the change restarts the interval from here
  EXPECT_FALSE(at(229));
  EXPECT_TRUE(at(230));
  Set(vtCallbackTimer, "0");
  EXPECT_FALSE(at(300));
  Set(vtCallbackTimer, "30");
  // Turning the timer off at 0 and back on starts a new interval at 301, so it is next due at 331,
  // with nothing made up for the gap.
  EXPECT_FALSE(at(301));  // back on: a fresh interval, no catching up
  EXPECT_TRUE(at(331));
  EXPECT_EQ(queued(), 2u);

  // Due without CallbackEnable: the schedule goes on, nothing is queued.
  Set(vtCallbackEnable, "No");
  // Check still reports the tick with CallbackEnable off, but no event is queued.
  EXPECT_TRUE(at(361));
  EXPECT_EQ(queued(), 0u);
}

TEST_F(CallbacksTest, ThePartRunsThePosterWhileOnlineAndResetsItsClient) {
  HttpReceiver receiver(dir_ / "posts.jsonl");
  Set(vtCallbackURL, receiver.Url());
  Set(vtCallbackLogout, "Yes");
  Set(vtCallbackEnable, "No");
  TCallbackOptions options;
  auto part = MakeCallbacksPart(Log(), options);

  // StartThreads installs the global manager that RaiseCallback uses; StopThreads removes it
  // again.
  part->StartThreads();
  ASSERT_NE(CallbackManager(), nullptr);
  // The running flag is on only around the settings change; an empty answer means the change was
  // accepted.
  GlobalVar().SetRunning(true);
  const std::string refused = Settings().ChangeSetting(SysVar(vtCallbackEnable), "Yes", TChangeSource::kConsole);
  GlobalVar().SetRunning(false);
  ASSERT_EQ(refused, "");
  RaiseCallback("Logout", {{"Player", "bob"}});
  ASSERT_TRUE(CallbackManager()->WaitIdle(30s));
  part->StopThreads();

  EXPECT_EQ(CallbackManager(), nullptr);
  RaiseCallback("Logout", {{"Player", "late"}});  // offline: dropped
  ASSERT_EQ(receiver.Bodies().size(), 1u);
  EXPECT_EQ(Field(receiver.Bodies()[0], "Player"), "bob");
  int resets = 0;
  // Exactly one "Callback socket reset" event line is expected for the whole run.
  for (const auto& line : Log().EventLines()) resets += line.ends_with("|System|Callback socket reset");
  EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace vl
