// Expiry of dated daily files: which names count as dated files of a
// prefix, which of them are old enough to go, and a file that cannot be
// deleted holding back neither the others nor the next run.

#include "core/helpers/dated_files.h"

#include <gtest/gtest.h>

#include <set>

#include "temp_folder.h"

namespace vl {
namespace {

using testing::TempFolder;
using testing::WriteFileBytes;

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(DatedFiles, TheCutoffCountsWholeDaysBackFromToday) {
  EXPECT_EQ(ExpiryCutoff(EncodeDateTime(2026, 3, 5, 0, 0, 1), 1), "2026-03-04");
  EXPECT_EQ(ExpiryCutoff(EncodeDateTime(2026, 3, 5, 23, 59, 59), 1), "2026-03-04");
  EXPECT_EQ(ExpiryCutoff(EncodeDateTime(2024, 3, 1, 12, 0, 0), 1), "2024-02-29");
  EXPECT_EQ(ExpiryCutoff(EncodeDateTime(2026, 1, 5), 30), "2025-12-06");
}

TEST(DatedFiles, OnlyTheFilesOfThePrefixDatedBeforeTheCutoffGo) {
  TempFolder dir;
  struct Case {
    const char* name;
    bool deleted;
  };
  // HistoryDays 1 on the fifth: the cutoff is the fourth.
  const Case cases[] = {
      {"HH2026-03-03 Table 1.txt", true},
      {"HH2025-12-31 Omaha%2FHi-Lo.txt", true},
      {"HH2026-03-03 .txt", true},
      {"HH2026-03-04 Table 1.txt", false},  // the cutoff day itself stays
      {"HH2026-03-05 Table 1.txt", false},
      {"HH2026-03-03.txt", false},          // no blank after the date
      {"HH2026-03-03 Table 1.log", false},
      {"HH2026-03-03 Table 1.txt.bak", false},
      {"TR2026-03-01 Sunday.txt", false},    // another prefix
      {"HH20260301 Table 1.txt", false},
      {"EventLog2026-03-01.txt", false},
  };
  for (const auto& c : cases) WriteFileBytes(dir / c.name, "x");
  const TExpiryResult r = DeleteDatedFilesBefore(dir.Path(), "HH", "2026-03-04");
  EXPECT_EQ(r.error, "");
  const std::set<std::string> left = Names(dir.Path());
  int deleted = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(!left.contains(c.name), c.deleted) << c.name;
    deleted += c.deleted;
  }
  EXPECT_EQ(r.deleted, deleted);
}

TEST(DatedFiles, AFileThatCannotBeDeletedIsReportedAndTheOthersStillGo) {
  TempFolder dir;
  // A folder with something in it cannot be deleted as a file would be.
  std::filesystem::create_directories(dir / "HH2026-03-01 Stuck.txt" / "inside");
  WriteFileBytes(dir / "HH2026-02-28 A.txt", "x");
  WriteFileBytes(dir / "HH2026-03-02 B.txt", "x");
  const TExpiryResult r = DeleteDatedFilesBefore(dir.Path(), "HH", "2026-03-04");
  EXPECT_EQ(r.deleted, 2);
  EXPECT_NE(r.error.find("cannot delete HH2026-03-01 Stuck.txt: "), std::string::npos) << r.error;
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"HH2026-03-01 Stuck.txt"});
}

TEST(DatedFiles, AMissingFolderIsNoFailure) {
  TempFolder dir;
  const TExpiryResult r = DeleteDatedFilesBefore(dir / "HandHistory", "HH", "2026-03-04");
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.error, "");
}

}  // namespace
}  // namespace vl
