// Keeping a run's results: the text in the cache and appended to the day's
// file of its tournament (one byte order mark per file, runs in the order
// they ended), whole or not at all, and a file the disk refuses logged
// without losing the cached text.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "tables/tourney_results_file.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

const std::string kBom = "\xEF\xBB\xBF";

TTourneyResultsRecord Ran(int number, const std::string& stop, const std::string& name = "Daily/9") {
  TTourneyResultsRecord r;
  r.name = name;
  r.number = number;
  r.start = "2026-03-01 20:00:00";
  r.stop = stop;
  r.finishers = {{2, "bob", 0, 0, "", 10 * kChip, "", 0, false, "amy"},
                 {1, "amy", 20 * kChip, 0, "", 10 * kChip, "", 0, false, "amy"}};
  return r;
}

class TourneyResultsFileTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const std::string& date, const std::string& escapedName = "Daily%2F9") {
    return dir_.Path() / "TourneyResults" / ("TR" + date + " " + escapedName + ".txt");
  }
  void Keep(const TTourneyResultsRecord& r) { KeepTourneyResults(r, dir_.Path() / "TourneyResults", cache_, log_); }

  TempFolder dir_;
  TTourneyResultsCache cache_;
  TLogData log_{{}, false};
};

TEST_F(TourneyResultsFileTest, RunsOfADayShareOneFileWithOneMarkAndEveryRunIsCached) {
  const auto first = Ran(11, "2026-03-01 21:00:00"), second = Ran(12, "2026-03-01 23:59:59"),
             nextDay = Ran(13, "2026-03-02 00:00:01"), other = Ran(14, "2026-03-01 22:00:00", "Other");
  for (const auto& r : {first, second, nextDay, other}) Keep(r);
  EXPECT_EQ(ReadFileBytes(File("2026-03-01")), kBom + FormatTourneyResults(first) + FormatTourneyResults(second));
  EXPECT_EQ(ReadFileBytes(File("2026-03-02")), kBom + FormatTourneyResults(nextDay));
  EXPECT_EQ(ReadFileBytes(File("2026-03-01", "Other")), kBom + FormatTourneyResults(other));
  EXPECT_EQ(cache_.Find(12), FormatTourneyResults(second));
  EXPECT_EQ(cache_.Find(14), FormatTourneyResults(other));
  EXPECT_TRUE(log_.ErrorLines().empty());
}

TEST_F(TourneyResultsFileTest, ARunTheDiskRefusesIsLeftOutWholeLoggedAndStillCached) {
  Keep(Ran(11, "2026-03-01 21:00:00"));
  const auto size = std::filesystem::file_size(File("2026-03-01"));
  // The file may grow by ten bytes only: the next run's text is torn.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = size + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Keep(Ran(12, "2026-03-01 22:00:00"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  Keep(Ran(13, "2026-03-01 23:00:00"));
  EXPECT_EQ(ReadFileBytes(File("2026-03-01")), kBom + FormatTourneyResults(Ran(11, "2026-03-01 21:00:00")) +
                                                   FormatTourneyResults(Ran(13, "2026-03-01 23:00:00")));
  EXPECT_EQ(cache_.Find(12), FormatTourneyResults(Ran(12, "2026-03-01 22:00:00")));
  ASSERT_EQ(log_.ErrorLines().size(), 1u);
  EXPECT_NE(log_.ErrorLines()[0].find("Error saving tournament results for Daily/9 ("), std::string::npos)
      << log_.ErrorLines()[0];

  // No folder can be made where a file stands: logged, cached all the same.
  testing::WriteFileBytes(dir_.Path() / "Blocked", "a file");
  KeepTourneyResults(Ran(14, "2026-03-01 23:30:00"), dir_.Path() / "Blocked", cache_, log_);
  EXPECT_EQ(log_.ErrorLines().size(), 2u);
  EXPECT_TRUE(cache_.Find(14));
}

}  // namespace
}  // namespace vl
