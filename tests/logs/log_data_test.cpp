/*
 * Tests of the logbook TLogData, driven through a fixture that pins the zone to UTC, installs a
 * manual clock and gives each test its own temporary data folder and settings view. The object
 * under test is built lazily by Log(), so a test can change settings or the clock first and can
 * drop it to stand in for a restart. Changes made with settings_.Set are visible to the logbook;
 * the tests show this. With the background writer off, lines reach disk only on FlushAll,
 * CloseLogFiles, a change of day or destruction, so file checks come after one of those.
 */
#include "core/logs/log_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "platform/clock.h"
#include "test_settings.h"

namespace vl {
namespace {

using testing::MapSettings;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// The mark each log file begins with; a file that has just been opened holds only this, as the
// midnight test shows.
const std::string kMark = "\xEF\xBB\xBF";

// One-pair name/value list for callback tests; AddCallback writes it as {"Event":"name"}.
TNameValues Event(const std::string& name) { return {{"Event", name}}; }

class LogDataTest : public ::testing::Test {
 protected:
  LogDataTest() {
    // Without UTC the stamps and file dates would follow the machine's zone, and 23:59:59 in the
    // midnight test could fall on another day.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // A logbook in its own folder, flushed only when the test says so.
  TLogData& Log() {
    // false turns the background writer off, which keeps flushing in the test's hands; resetting
    // log_ builds a fresh object over the same folder.
    if (!log_) log_ = std::make_unique<TLogData>(dir_.Path(), false);
    return *log_;
  }
  // Raw bytes, so the mark and the CRLF endings are compared exactly.
  std::string File(const std::string& name) { return ReadFileBytes(dir_.Path() / "Logs" / name); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_.Path() / "Logs" / name); }

  // Members are destroyed in reverse order, so log_ goes first and its closing writes (see the
  // writer test) land in a folder that still exists.
  TempFolder dir_;
  MapSettings settings_;
  // 2024-03-10 12:00:00 is the stamp on nearly every expected line below.
  ManualClock clock_{EncodeDateTime(2024, 3, 10, 12, 0, 0)};
  // Declared after clock_ because it holds on to it; the reverse order of destruction ends the
  // scope before the clock dies.
  ScopedClock scoped_{clock_};
  std::unique_ptr<TLogData> log_;
};

// Event lines read "stamp|category|text", error lines "stamp|text", chat "stamp nick: text" with
// "[table] " when a table is named. Callbacks go to the file of the given date, not the clock's,
// as JSON objects with quotes escaped; AddCallback returns the line's 0-based index in that file.
TEST_F(LogDataTest, WritesTheFourDailyFilesWithMarkAndCrLf) {
  Log().AddEvent("System", "Server started");
  Log().AddError("Something failed");
  Log().AddChat("", "bob", "hello");
  Log().AddChat("Lobby", "amy", "hi \"all\"");
  EXPECT_EQ(Log().AddCallback("2024-03-09", {{"Event", "Login"}, {"Player", "bob\"x\""}, {"NoValue", ""}, {"Time", "a=b"}}),
            0);
  EXPECT_EQ(Log().AddCallback("2024-03-09", {{"Event", "Logout"}}), 1);
  Log().FlushAll();

  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|Server started\r\n");
  EXPECT_EQ(File("ErrorLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|Something failed\r\n");
  EXPECT_EQ(File("LobbyChat2024-03-10.txt"),
            kMark + "2024-03-10 12:00:00 bob: hello\r\n2024-03-10 12:00:00 [Lobby] amy: hi \"all\"\r\n");
  EXPECT_EQ(File("Callback2024-03-09.txt"),
            kMark + "{\"Event\":\"Login\",\"Player\":\"bob\\\"x\\\"\",\"NoValue\":\"\",\"Time\":\"a=b\"}\r\n" +
                "{\"Event\":\"Logout\"}\r\n");

  EXPECT_EQ(Log().EventLines(), std::vector<std::string>{"2024-03-10 12:00:00|System|Server started"});
  EXPECT_EQ(Log().GetAllErrors(), "2024-03-10 12:00:00|Something failed");
}

TEST_F(LogDataTest, LineBreaksNeverStartALineOfTheirOwn) {
  // Each break kind: CRLF counts as one, a lone CR or LF as one each, and "\n\r" as two, so
  // "d\n\re" becomes "d -  - e".
  const std::string forged = "a\r\nb\rc\nd\n\re";
  Log().AddEvent("System", forged);
  Log().AddError(forged);
  // Table and nick are joined too, not only the text.
  Log().AddChat("t\r\n1", "p\nq", forged);
  Log().FlushAll();
  const std::string joined = "a - b - c - d -  - e";
  EXPECT_EQ(Log().GetEvent(0), "2024-03-10 12:00:00|System|" + joined);
  EXPECT_EQ(Log().GetError(0), "2024-03-10 12:00:00|" + joined);
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|" + joined + "\r\n");
  EXPECT_EQ(File("ErrorLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|" + joined + "\r\n");
  EXPECT_EQ(File("LobbyChat2024-03-10.txt"),
            kMark + "2024-03-10 12:00:00 [t - 1] p - q: " + joined + "\r\n");
}

TEST_F(LogDataTest, MidnightSwitchesToTheNewDaysFile) {
  // 23:59:59 plus 2000 ms is 00:00:01 on the 11th, so the second pair of lines opens new files.
  clock_.SetUtcMs(EncodeDateTime(2024, 3, 10, 23, 59, 59));
  Log().AddEvent("Table", "late");
  Log().AddError("late error");
  clock_.Advance(2000);
  Log().AddEvent("Table", "early");
  Log().AddError("early error");
  // Yesterday's file was flushed when the new day's file took over.
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 23:59:59|Table|late\r\n");
  // The new day's file is created with its mark at once; its line waits for the flush.
  EXPECT_EQ(File("EventLog2024-03-11.txt"), kMark);
  Log().FlushAll();
  EXPECT_EQ(File("EventLog2024-03-11.txt"), kMark + "2024-03-11 00:00:01|Table|early\r\n");
  EXPECT_EQ(File("ErrorLog2024-03-10.txt"), kMark + "2024-03-10 23:59:59|late error\r\n");
  EXPECT_EQ(File("ErrorLog2024-03-11.txt"), kMark + "2024-03-11 00:00:01|early error\r\n");
}

// Counts are kept per date: A and B are 0 and 1, C starts the 11th at 0, and D goes back to the
// 10th as 2. After CloseLogFiles and after the restart, E=3, F=4 and G=1 show the count is
// recovered from the existing file's lines.
TEST_F(LogDataTest, CallbackLineNumbersFollowEachDatesFile) {
  EXPECT_EQ(Log().AddCallback("2024-03-10", Event("A")), 0);
  EXPECT_EQ(Log().AddCallback("2024-03-10", Event("B")), 1);
  EXPECT_EQ(Log().AddCallback("2024-03-11", Event("C")), 0);
  // Back to a date whose file already exists: its own file, its own count.
  // Line breaks inside a value are escaped, so the count after the restart
  // below still sees one line per entry.
  EXPECT_EQ(Log().AddCallback("2024-03-10", {{"Event", "D"}, {"Chat", "hi\rEvent=X\r\nY"}}), 2);
  Log().CloseLogFiles();
  EXPECT_EQ(Log().AddCallback("2024-03-10", Event("E")), 3);
  log_.reset();  // a restart
  EXPECT_EQ(Log().AddCallback("2024-03-10", Event("F")), 4);
  EXPECT_EQ(Log().AddCallback("2024-03-11", Event("G")), 1);
  log_.reset();
  EXPECT_EQ(File("Callback2024-03-10.txt"),
            kMark + "{\"Event\":\"A\"}\r\n{\"Event\":\"B\"}\r\n{\"Event\":\"D\",\"Chat\":\"hi\\rEvent=X\\r\\nY\"}\r\n"
                    "{\"Event\":\"E\"}\r\n"
                    "{\"Event\":\"F\"}\r\n");
  EXPECT_EQ(File("Callback2024-03-11.txt"), kMark + "{\"Event\":\"C\"}\r\n{\"Event\":\"G\"}\r\n");
}

TEST_F(LogDataTest, CallbackDateMustBeADate) {
  // A path climb, a slash in place of a digit, slashes as separators, empty, and a day of three
  // digits.
  for (const char* date : {"../../x", "2024-03-1/", "2024/03/10", "", "2024-03-100"}) {
    SCOPED_TRACE(date);
    Log().ClearErrorLog();
    // A rejected date returns 0, adds an error line quoting the date and creates no file, so only
    // the error log is left in the folder.
    EXPECT_EQ(Log().AddCallback(date, Event("A")), 0);
    EXPECT_EQ(Log().GetError(0),
              std::string("2024-03-10 12:00:00|Error saving callback log (Invalid date: ") + date + ")");
  }
  Log().CloseLogFiles();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path() / "Logs")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"ErrorLog2024-03-10.txt"});
}

// The window is 60 s inclusive: +60000 ms is still a duplicate and +60001 ms is not. Texts are
// compared after joining lines, so "disk\r\nfull" is stored as "disk - full" and the later plain
// "disk - full" is dropped.
TEST_F(LogDataTest, DuplicateErrorsAreDroppedWithinTheWindow) {
  Log().AddError("disk full");
  clock_.Advance(30'000);
  Log().AddError("disk full");   // duplicate
  Log().AddError("other");
  clock_.Advance(30'000);
  Log().AddError("disk full");   // exactly 60 s later: still a duplicate
  clock_.Advance(1);
  Log().AddError("disk full");   // older than the window now
  Log().AddError("disk\r\nfull");  // differs from "disk full" only after joining lines
  Log().AddError("disk - full");
  EXPECT_EQ(Log().ErrorLines(),
            (std::vector<std::string>{"2024-03-10 12:00:00|disk full", "2024-03-10 12:00:30|other",
                                      "2024-03-10 12:01:00|disk full", "2024-03-10 12:01:00|disk - full"}));
  Log().FlushAll();
  EXPECT_EQ(File("ErrorLog2024-03-10.txt"),
            kMark + "2024-03-10 12:00:00|disk full\r\n2024-03-10 12:00:30|other\r\n"
                    "2024-03-10 12:01:00|disk full\r\n2024-03-10 12:01:00|disk - full\r\n");

  // "0" turns the check off, so identical errors are both kept.
  settings_.Set("LogErrorDupes", "0");
  Log().ClearErrorLog();
  Log().AddError("same");
  Log().AddError("same");
  EXPECT_EQ(Log().ErrorCount(), 2);
}

TEST_F(LogDataTest, DuplicateCheckKeepsOnlyTheNewestOfAStormOfDistinctErrors) {
  // Thousands of distinct long errors within the window (a client's names in
  // them) would all be held for the window; the check keeps a megabyte of the
  // newest and lets the oldest go, which are then logged again.
  Log().AddError("disk full");
  // Each key is about 1,995 bytes, so a megabyte holds at most about 525 of them; "disk full"
  // (oldest) is let go, while 14800, the 200th newest, is still held.
  const std::string tail(1990, 'n');
  for (int i = 0; i < 5000; ++i) Log().AddError(std::to_string(10000 + i) + tail);
  EXPECT_EQ(Log().ErrorLines().back(), "2024-03-10 12:00:00|14999" + tail);
  // Clearing the visible list leaves the duplicate memory as it was.
  Log().ClearErrorLog();
  clock_.Advance(1000);
  Log().AddError("disk full");     // let go: logged again
  Log().AddError("14999" + tail);  // the newest are still duplicates
  Log().AddError("14800" + tail);
  // From 12:00:01 plus 60 s the stamp is 12:01:01, past the window of the 14999 entry logged at
  // 12:00:00.
  clock_.Advance(60'000);
  Log().AddError("14999" + tail);  // past the window
  EXPECT_EQ(Log().ErrorLines(), (std::vector<std::string>{"2024-03-10 12:00:01|disk full",
                                                          "2024-03-10 12:01:01|14999" + tail}));
}

TEST_F(LogDataTest, InMemoryListsKeepTheNewestLogMaxItems) {
  // Three lines kept in memory; duplicates off so x1..x5 are all counted.
  settings_.Set("LogMaxItems", "3");
  settings_.Set("LogErrorDupes", "0");
  for (int i = 1; i <= 5; ++i) {
    Log().AddEvent("System", "e" + std::to_string(i));
    Log().AddError("x" + std::to_string(i));
  }
  EXPECT_EQ(Log().GetAllEvents(),
            "2024-03-10 12:00:00|System|e3\n2024-03-10 12:00:00|System|e4\n2024-03-10 12:00:00|System|e5");
  EXPECT_EQ(Log().ErrorCount(), 3);
  EXPECT_EQ(Log().GetError(0), "2024-03-10 12:00:00|x3");
  // Indexes past the end or below zero give an empty string, not a failure.
  EXPECT_EQ(Log().GetError(3), "");
  EXPECT_EQ(Log().GetEvent(-1), "");
  Log().FlushAll();
  // The files keep everything.
  EXPECT_EQ(File("EventLog2024-03-10.txt").size(), kMark.size() + 5 * (19 + 8 + 2 + 2));
}

TEST_F(LogDataTest, LongTextsAreCutAndMemoryIsBoundedInBytes) {
  settings_.Set("LogErrorDupes", "0");
  // A client can hand over tens of kilobytes; a line keeps 2,000 characters.
  const std::string huge(60000, 'v');
  Log().AddEvent("Connect", "PC " + huge);
  Log().AddError("Version " + huge);
  // 19 for the stamp, 9 for "|Connect|", 1999 bytes of text, then a three-byte end mark.
  EXPECT_EQ(Log().GetEvent(0).size(), 19 + 9 + 1999 + 3);
  EXPECT_TRUE(Log().GetEvent(0).ends_with("vvv\xE2\x80\xA6"));
  // The same cut on an error: 19, then 1 for "|", 1999 and 3.
  EXPECT_EQ(Log().GetError(0).size(), 19 + 1 + 1999 + 3);
  // LogMaxItems allows 10,000 lines, but the bytes run out first.
  for (int i = 0; i < 4000; ++i) Log().AddError(std::to_string(i) + huge);
  const auto lines = Log().ErrorLines();
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size();
  // Each line is about 2,022 bytes, so the 4 MiB bound is hit at roughly 2,000 lines, long before
  // 10,000.
  EXPECT_LE(bytes, 4u * 1024 * 1024);
  EXPECT_GT(lines.size(), 1000u);
  EXPECT_TRUE(lines.back().starts_with("2024-03-10 12:00:00|3999vvv"));
  Log().FlushAll();
  // The file keeps every line, but each is cut the same way, so fewer than 2,030 bytes per line.
  EXPECT_LT(File("ErrorLog2024-03-10.txt").size(), 4001u * 2030);
}

TEST_F(LogDataTest, LogMaxItemsAndLogSaveDecideWhereEventsGo) {
  struct Case {
    const char* maxItems;
    const char* save;
    int inMemory;
    bool file;
  };
  // LogMaxItems 0 keeps nothing in memory; LogSave, matched in any case, alone decides whether the
  // event file is written.
  for (const Case& c : {Case{"0", "No", 0, false}, Case{"0", "Yes", 0, true}, Case{"5", "No", 1, false},
                        Case{"5", "yes", 1, true}}) {
    SCOPED_TRACE(std::string(c.maxItems) + "/" + c.save);
    TempFolder dir;
    settings_.Set("LogMaxItems", c.maxItems);
    settings_.Set("LogSave", c.save);
    TLogData log(dir.Path(), false);
    log.AddEvent("System", "x");
    log.AddError("error lines are always saved");
    log.FlushAll();
    EXPECT_EQ(log.EventCount(), c.inMemory);
    EXPECT_EQ(std::filesystem::exists(dir / "Logs/EventLog2024-03-10.txt"), c.file);
    // The error file is written whatever these two settings say.
    EXPECT_TRUE(std::filesystem::exists(dir / "Logs/ErrorLog2024-03-10.txt"));
  }
}

// Unknown and empty categories are dropped, and File and Resource are off until their setting is
// "yes" in any case. Audit is logged even with LogAudit set to "No".
TEST_F(LogDataTest, CategoriesMatchInAnyCaseAndUnknownOnesAreDropped) {
  struct Case {
    const char* category;
    const char* setting;  // nullptr: leave at its default
    const char* value;
    bool logged;
  };
  const Case cases[] = {
      {"Table", nullptr, nullptr, true},     {"table", "LogTable", "Yes", true},
      {"TABLE", "LogTable", "No", false},    {"Rogue", nullptr, nullptr, false},
      {"", nullptr, nullptr, false},         {"Audit", nullptr, nullptr, true},
      {"audit", "LogAudit", "No", true},     {"File", nullptr, nullptr, false},
      {"file", "LogFile", "YES", true},      {"Resource", nullptr, nullptr, false},
      {"Resource", "LogResource", "yes", true}, {"api", "LogAPI", "no", false},
      {"Account", nullptr, nullptr, true},   {"Admin", nullptr, nullptr, true},
      {"Connect", nullptr, nullptr, true},   {"Listing", nullptr, nullptr, true},
      {"Login", nullptr, nullptr, true},     {"Logout", nullptr, nullptr, true},
      {"House", nullptr, nullptr, true},     {"System", nullptr, nullptr, true},
      {"System", "LogSystem", "No", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + (c.setting ? c.setting : "-") + "=" + (c.value ? c.value : ""));
    MapSettings settings;  // fresh defaults for each case (replaces the fixture's view)
    if (c.setting) settings.Set(c.setting, c.value);
    // An empty folder keeps each case in memory only.
    TLogData log({}, false);
    log.AddEvent(c.category, "text");
    EXPECT_EQ(log.EventCount(), c.logged ? 1 : 0);
    if (c.logged) {
      EXPECT_EQ(log.GetEvent(0), std::string("2024-03-10 12:00:00|") + c.category + "|text");
    }
  }
}

TEST_F(LogDataTest, ListenerGetsEachNewLineAfterTheLockIsReleased) {
  std::vector<std::string> received;
  // The listener gets a command name and the formatted line; the count it reads shows the line is
  // already in memory.
  Log().SetListener([&](std::string_view command, const std::string& line) {
    // Reading the log here would deadlock if the lock were still held.
    received.push_back(std::string(command) + " " + line + " #" +
                       std::to_string(Log().EventCount() + Log().ErrorCount()));
  });
  Log().AddEvent("Login", "bob logged in");
  // Dropped events, duplicate errors and chat lines never reach the listener.
  Log().AddEvent("Rogue", "dropped");
  Log().AddError("oops");
  Log().AddError("oops");  // duplicate: not sent
  Log().AddChat("", "bob", "chat lines are not sent");
  EXPECT_EQ(received, (std::vector<std::string>{"EventLogAdd 2024-03-10 12:00:00|Login|bob logged in #1",
                                                "ErrorLogAdd 2024-03-10 12:00:00|oops #2"}));
  // nullptr removes the listener; later lines go nowhere.
  Log().SetListener(nullptr);
  Log().AddError("after");
  EXPECT_EQ(received.size(), 2u);
}

TEST_F(LogDataTest, ClearEmptiesMemoryOnly) {
  Log().AddEvent("System", "a");
  Log().AddError("b");
  Log().ClearEventLog();
  Log().ClearErrorLog();
  EXPECT_EQ(Log().EventCount(), 0);
  EXPECT_EQ(Log().GetAllErrors(), "");
  Log().FlushAll();
  // The line cleared from memory was still buffered for the file and reaches it on flush.
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|a\r\n");
}

TEST_F(LogDataTest, ChatFailureIsReportedAsAnError) {
  // A file where the Logs folder should be: nothing can be written there.
  std::filesystem::create_directories(dir_.Path());
  // A regular file named Logs makes every open under it fail.
  WriteFileBytes(dir_.Path() / "Logs", "not a folder");
  Log().AddChat("", "bob", "hi");
  ASSERT_EQ(Log().ErrorCount(), 1);
  EXPECT_EQ(Log().GetError(0).rfind("2024-03-10 12:00:00|Error saving lobby chat (", 0), 0u);
  // A failed callback write also returns 0 and adds its own error line.
  EXPECT_EQ(Log().AddCallback("2024-03-10", Event("A")), 0);
  EXPECT_EQ(Log().GetError(1).rfind("2024-03-10 12:00:00|Error saving callback log (", 0), 0u);
  // Events and errors still reach memory.
  Log().AddEvent("System", "still here");
  EXPECT_EQ(Log().EventCount(), 1);
}

TEST_F(LogDataTest, ExpiryDeletesFilesUpToTheCutoff) {
  auto logs = dir_.Path() / "Logs";
  std::filesystem::create_directories(logs);
  const std::vector<std::string> names = {
      "EventLog2024-03-08.txt", "EventLog2024-03-09.txt", "EventLog2024-03-10.txt",
      "ErrorLog2024-03-01.txt", "ErrorLog2024-03-09.txt", "LobbyChat2024-03-07.txt",
      "LobbyChat2024-03-09.txt", "Callback2024-03-08.txt", "Callback2024-03-09.txt",
      "EventLog-notes.txt",     "ErrorLog2024-03-01.txt.bak", "Other2024-03-01.txt"};
  struct Case {
    const char* setting;
    const char* days;
    // Member pointer, so one table drives the three expiry functions.
    void (TLogData::*run)();
    std::vector<std::string> deleted;
  };
  // The clock says the 10th. With N days, a file dated the 10th minus N or earlier is deleted: 1
  // day removes the 9th and 8th, 2 days only the 8th and before. 0 deletes nothing. Names that are
  // not prefix, date and .txt stay.
  const Case cases[] = {
      {"LogDays", "0", &TLogData::DeleteExpiredLogs, {}},
      {"LogDays", "1", &TLogData::DeleteExpiredLogs,
       {"EventLog2024-03-08.txt", "EventLog2024-03-09.txt", "ErrorLog2024-03-01.txt", "ErrorLog2024-03-09.txt"}},
      {"LogDays", "2", &TLogData::DeleteExpiredLogs, {"EventLog2024-03-08.txt", "ErrorLog2024-03-01.txt"}},
      {"LobbyChatDays", "2", &TLogData::DeleteExpiredChat, {"LobbyChat2024-03-07.txt"}},
      {"CallbackFileDays", "1", &TLogData::DeleteExpiredCallbacks,
       {"Callback2024-03-08.txt", "Callback2024-03-09.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + "=" + c.days);
    // Every case starts from the full set of files, since the one before deleted some.
    for (const auto& n : names) WriteFileBytes(logs / n, "x");
    settings_.Set(c.setting, c.days);
    (Log().*c.run)();
    settings_.Set(c.setting, "0");
    for (const auto& n : names) {
      bool expectDeleted = std::find(c.deleted.begin(), c.deleted.end(), n) != c.deleted.end();
      EXPECT_EQ(Exists(n), !expectDeleted) << n;
    }
  }
}

TEST_F(LogDataTest, ExpiringTheOpenFileDoesNotBringItBack) {
  // The buffered line belongs to the 9th's file, which is still the open one after the clock
  // passes midnight.
  clock_.SetUtcMs(EncodeDateTime(2024, 3, 9, 23, 59, 59));
  Log().AddEvent("System", "yesterday");
  clock_.Advance(2000);
  settings_.Set("LogDays", "1");
  // Deletes that open file; the flush after it must not write it back.
  Log().DeleteExpiredLogs();
  Log().FlushAll();
  EXPECT_FALSE(Exists("EventLog2024-03-09.txt"));
  Log().AddEvent("System", "today");
  Log().FlushAll();
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 00:00:01|System|today\r\n");
}

TEST_F(LogDataTest, ARemovedOpenFileIsStartedAgain) {
  Log().AddEvent("System", "one");
  Log().FlushAll();
  // Removed from outside between flushes; the next write starts a new file with its mark and only
  // the new line.
  std::filesystem::remove(dir_.Path() / "Logs/EventLog2024-03-10.txt");
  Log().AddEvent("System", "two");
  Log().FlushAll();
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|two\r\n");
}

TEST_F(LogDataTest, WriterFlushesOnStopAndDestructionClosesFiles) {
  {
    // true starts the background writer; StopWriter flushes what is pending before it returns.
    TLogData log(dir_.Path(), true);
    log.AddError("written by the writer");
    log.StopWriter();
    EXPECT_EQ(File("ErrorLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|written by the writer\r\n");
    // Added after the writer stopped, so only the destructor's close puts it on disk.
    log.AddEvent("System", "written at close");
  }
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|written at close\r\n");
}

TEST_F(LogDataTest, MemoryOnlyWithoutAFolderUntilOneIsSet) {
  // With no folder the logbook works in memory only, and AddCallback returns 0.
  TLogData log({}, false);
  log.AddEvent("System", "before");
  EXPECT_EQ(log.AddCallback("2024-03-10", Event("A")), 0);
  // Setting the folder creates Logs under it; lines added earlier stay in memory but are never
  // written.
  log.SetDataFolder(dir_.Path());
  EXPECT_EQ(log.LogsFolder(), dir_.Path() / "Logs");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path() / "Logs"));
  log.AddEvent("System", "after");
  log.FlushAll();
  EXPECT_EQ(log.EventCount(), 2);
  EXPECT_EQ(File("EventLog2024-03-10.txt"), kMark + "2024-03-10 12:00:00|System|after\r\n");
}

TEST(JoinLogLinesTest, ReplacesEveryKindOfLineBreak) {
  EXPECT_EQ(JoinLogLines("plain"), "plain");
  EXPECT_EQ(JoinLogLines("a\r\nb"), "a - b");
  EXPECT_EQ(JoinLogLines("a\rb\nc"), "a - b - c");
  // LF then CR is two breaks, each turned into " - ".
  EXPECT_EQ(JoinLogLines("\n\r"), " -  - ");
  EXPECT_EQ(JoinLogLines("end\r"), "end - ");
}

}  // namespace
}  // namespace vl
