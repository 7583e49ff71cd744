// Hand history files and the hand cache: one byte order mark per file, CR
// LF lines, a new file when the day changes (never in the middle of a
// hand), table names that cannot escape the folder or share a file, lines
// written whole or not at all, a cache that keeps the last 1000 hands, and
// the daily expiry of old files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "tables/hand_cache.h"
#include "tables/history_file.h"
#include "tables/server_history.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

const std::string kBom = "\xEF\xBB\xBF";

class HistoryTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const std::string& date, const std::string& escapedName) {
    return dir_.Path() / ("HH" + date + " " + escapedName + ".txt");
  }
  TempFolder dir_;
  TLogData log_{{}, false};
};

TEST_F(HistoryTest, OneByteOrderMarkPerFileAndANewFileEachDay) {
  {
    THistoryFile f(dir_.Path(), "Table/1", "2026-12-13", log_);
    f.Write("first");
    f.Write("");
  }
  {
    // Reopened the same day: appended to, no second mark.
    THistoryFile f(dir_.Path(), "Table/1", "2026-12-13", log_);
    f.Write("second");
    f.SetDate("2026-12-14");
    f.Write("third");
  }
  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "Table%2F1")), kBom + "first\r\n\r\nsecond\r\n");
  EXPECT_EQ(ReadFileBytes(File("2026-12-14", "Table%2F1")), kBom + "third\r\n");
  // Names that escape alike would share a file; these do not.
  for (const char* name : {"a/b", "a%2Fb", "../x", "a\\b"}) {
    THistoryFile f(dir_.Path(), name, "2026-12-13", log_);
    f.Write(name);
    EXPECT_EQ(f.Path().parent_path(), dir_.Path()) << name;
    EXPECT_EQ(ReadFileBytes(f.Path()), kBom + name + "\r\n") << name;
  }
  EXPECT_TRUE(log_.ErrorLines().empty());
}

TEST_F(HistoryTest, ALineTheDiskRefusesIsLostWholeAndTheNextLineIsClean) {
  THistoryFile f(dir_.Path(), "T", "2026-12-13", log_);
  f.Write("kept");
  const auto size = std::filesystem::file_size(f.Path());
  // The file may grow by four more bytes only: the next line is torn.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = size + 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f.Write("a line too long for the disk");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  f.Write("next");
  EXPECT_EQ(ReadFileBytes(f.Path()), kBom + "kept\r\nnext\r\n");
  ASSERT_EQ(log_.ErrorLines().size(), 1u);
  EXPECT_NE(log_.ErrorLines()[0].find("Error writing to hand history file for T ("), std::string::npos)
      << log_.ErrorLines()[0];
}

TEST_F(HistoryTest, HandsGoToTheFileOfTheDayTheyStartedAndToTheCache) {
  std::string today = "2026-12-13";
  bool save = true;
  THandCache cache;
  TServerHistory history({.folder = [&] { return dir_.Path(); }, .save = [&] { return save; },
                          .today = [&] { return today; }},
                         cache, log_);
  auto hand = [&](const std::string& number, std::vector<std::string> lines, bool cancelled = false,
                  const char* midnight = nullptr) {
    history.HandStart("T");
    THandResult r;
    r.handNumber = number;
    r.cancelled = cancelled;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (midnight && i == 1) today = midnight;  // the clock passes midnight mid-hand
      THistoryLine line;
      line.text[0] = lines[i];
      history.Line("T", line);
      r.handText.push_back(lines[i]);
    }
    history.HandEnd("T", r);
  };
  hand("10-1", {"a1", "a2"});
  hand("11-2", {"b1", "b2"}, false, "2026-12-14");
  hand("12-3", {"c1"});
  hand("13-4", {"cancelled"}, true);
  save = false;
  hand("14-5", {"unsaved"});
  history.TableClosed("T");

  EXPECT_EQ(ReadFileBytes(File("2026-12-13", "T")), kBom + "a1\r\na2\r\n\r\nb1\r\nb2\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(File("2026-12-14", "T")), kBom + "c1\r\n\r\ncancelled\r\n\r\n");
  EXPECT_EQ(cache.Find("10"), "a1\r\na2\r\n");
  EXPECT_EQ(cache.Find("11-2"), "b1\r\nb2\r\n");
  EXPECT_EQ(cache.Find("13"), "");  // a hand given up is not cached
  EXPECT_EQ(cache.Find("14"), "unsaved\r\n");  // cached without a file
}

TEST_F(HistoryTest, ExpiryDeletesOldDaysAndClosesAnIdleTablesExpiredFile) {
  std::string today = "2026-03-03";
  THandCache cache;
  const std::filesystem::path folder = dir_.Path() / "HandHistory";
  TServerHistory history({.folder = [&] { return folder; }, .save = [] { return true; },
                          .today = [&] { return today; }},
                         cache, log_);
  auto line = [&](const std::string& table, const std::string& text) {
    THistoryLine l;
    l.text[0] = text;
    history.Line(table, l);
  };
  // A missing folder is no error.
  history.DeleteExpired(1);
  // "Idle" plays its last hand on the third and keeps its file open.
  history.HandStart("Idle");
  line("Idle", "idle hand");
  today = "2026-03-05";
  history.HandStart("Busy");
  line("Busy", "busy hand");
  WriteFileBytes(folder / "HH2026-03-04 Old.txt", "kept");
  WriteFileBytes(folder / "TR2026-03-01 Sunday.txt", "not a history file");

  history.DeleteExpired(0);  // 0 keeps every file
  EXPECT_TRUE(std::filesystem::exists(folder / "HH2026-03-03 Idle.txt"));
  history.DeleteExpired(1);  // on the fifth: the third goes, the fourth stays
  EXPECT_FALSE(std::filesystem::exists(folder / "HH2026-03-03 Idle.txt"));
  EXPECT_EQ(ReadFileBytes(folder / "HH2026-03-04 Old.txt"), "kept");
  EXPECT_TRUE(std::filesystem::exists(folder / "TR2026-03-01 Sunday.txt"));

  // A chat line at the idle table before its next hand goes to a file of
  // its own again, not into the deleted one.
  history.Text("Idle", "ann: \"still here\"");
  line("Busy", "busy line");
  EXPECT_EQ(ReadFileBytes(folder / "HH2026-03-03 Idle.txt"), kBom + "ann: \"still here\"\r\n");
  EXPECT_EQ(ReadFileBytes(folder / "HH2026-03-05 Busy.txt"), kBom + "busy hand\r\nbusy line\r\n");
  EXPECT_TRUE(log_.ErrorLines().empty());

  // A file that cannot go is logged; the rest still go.
  std::filesystem::create_directories(folder / "HH2026-03-01 Stuck.txt" / "inside");
  history.DeleteExpired(1);
  EXPECT_FALSE(std::filesystem::exists(folder / "HH2026-03-03 Idle.txt"));
  ASSERT_EQ(log_.ErrorLines().size(), 1u);
  EXPECT_NE(log_.ErrorLines()[0].find("DeleteExpiredHistory error: cannot delete HH2026-03-01 Stuck.txt: "),
            std::string::npos)
      << log_.ErrorLines()[0];
}

TEST(HandCache, KeepsTheLastThousandHandsByTheirGlobalNumber) {
  THandCache cache;
  for (int i = 1; i <= 1001; ++i) cache.Store(std::to_string(i) + "-" + std::to_string(i % 7), "hand " + std::to_string(i));
  EXPECT_EQ(cache.Find("1"), "");  // replaced by the 1001st
  EXPECT_EQ(cache.Find("2"), "hand 2");
  EXPECT_EQ(cache.Find("2-2"), "hand 2");
  EXPECT_EQ(cache.Find("1001-0"), "hand 1001");
  cache.Store("1002", "hand 1002");  // an identifier without "-" is its own key
  EXPECT_EQ(cache.Find("2"), "");
  EXPECT_EQ(cache.Find("1002-9"), "hand 1002");
}

}  // namespace
}  // namespace vl
