// The daily files through the API's file helper: the list of a kind, one
// file's window, the messages for missing files, and requests that try to
// leave the folder.

#include <gtest/gtest.h>

#include <fstream>

#include "api/api_log_files.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::TempFolder;

// Creates the parent folders first; binary mode keeps the CRLF endings byte for byte.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Two file kinds share one temporary folder. Event logs have one file per date, while hand
// histories (flag true) have one file per date and name; each kind carries its own not-found and
// load messages.
class ApiLogFilesTest : public ::testing::Test {
 protected:
  ApiLogFilesTest() {
    logs_ = {dir_.Path() / "Logs", "EventLog", false, "Event log file not found", "Could not load event log file",
             "Could not load event log list"};
    hands_ = {dir_.Path() / "HandHistory", "HH", true, "Hand history file not found",
              "Could not load hand history file", "Could not load hand history list"};
    // A three-byte prefix followed by 25 CRLF lines numbered 0 to 24, so windows can be checked by
    // content.
    std::string lines = "\xEF\xBB\xBF";
    for (int i = 0; i < 25; ++i) lines += "line " + std::to_string(i) + "\r\n";
    Write(logs_.folder / "EventLog2026-03-02.txt", lines);
    Write(logs_.folder / "EventLog2026-03-01.txt", "first\r\n");
    // Shares the folder but has another prefix, so it must stay out of the event log list.
    Write(logs_.folder / "ErrorLog2026-03-01.txt", "not an event log\r\n");
    // The date here is not in the strict form, so this file is never listed.
    Write(logs_.folder / "EventLog2026-3-1.txt", "badly named\r\n");
    // The name part is stored escaped, with %2F in place of the slash; the list must show it as
    // A/B, and a request for A/B must find it.
    Write(hands_.folder / "HH2026-03-01 A%2FB.txt", "hand of A/B\r\n");
    Write(hands_.folder / "HH2026-03-01 Table 1.txt", "hand of Table 1\r\n");
    // What a request must never reach; with a folder named like the prefix,
    // a date of "/../../EventLog2026-03-03" would reach the outside file.
    std::filesystem::create_directories(logs_.folder / "EventLog");
    Write(dir_.Path() / "secret.txt", "secret\r\n");
    Write(dir_.Path() / "EventLog2026-03-03.txt", "outside\r\n");
  }

  // Builds the parameters, calls the file helper as if from the loopback address, and renders the
  // answer in the chosen form.
  std::string Ask(const TDatedFileKind& kind, TNameValues params, bool json = false) {
    const TApiParams p(params);
    return AnswerDatedFile(TApiCall{p, "127.0.0.1", json}, kind).Render(json);
  }

  TempFolder dir_;
  TDatedFileKind logs_, hands_;
};

TEST_F(ApiLogFilesTest, ListsAndWindows) {
  // Without a Date the answer lists each date once, in ascending order, even though 03-01 was
  // written after 03-02.
  EXPECT_EQ(Ask(logs_, {}), "Result=Ok\r\nFiles=2\r\nDate1=2026-03-01\r\nDate2=2026-03-02\r\n");
  EXPECT_EQ(Ask(logs_, {}, true), R"({"Result":"Ok","Files":2,"Date":["2026-03-01","2026-03-02"]})");
  // Names come back unescaped, and the escaped name finds its file.
  EXPECT_EQ(Ask(hands_, {}), "Result=Ok\r\nFiles=2\r\nDate1=2026-03-01\r\nName1=A/B\r\n"
                             "Date2=2026-03-01\r\nName2=Table 1\r\n");
  // The escaped file has one line, so the window is Start 0, Count 1.
  EXPECT_EQ(Ask(hands_, {{"Date", "2026-03-01"}, {"Name", "A/B"}}), "Result=Ok\r\nStart=0\r\nCount=1\r\nhand of A/B\r\n");

  EXPECT_EQ(Ask(logs_, {{"Date", "2026-03-02"}, {"Start", "-10"}, {"Count", "2"}}),
            "Result=Ok\r\nStart=23\r\nCount=2\r\nline 23\r\nline 24\r\n");
  EXPECT_EQ(Ask(logs_, {{"Date", "2026-03-02"}, {"Start", "0"}, {"Count", "1"}}, true),
            R"({"Result":"Ok","Start":0,"Count":1,"Data":["line 0"]})");  // byte-order mark dropped
  // A Start past the end is echoed back with Count 0 and no lines.
  EXPECT_EQ(Ask(logs_, {{"Date", "2026-03-02"}, {"Start", "30"}}), "Result=Ok\r\nStart=30\r\nCount=0\r\n");
  EXPECT_EQ(Ask(logs_, {{"Date", "2026-03-02"}, {"Start", "9223372036854775807"}, {"Count", "9223372036854775807"}}),
            "Result=Ok\r\nStart=9223372036854775807\r\nCount=0\r\n");
  EXPECT_EQ(Ask(logs_, {{"Date", "2026-03-04"}}), "Result=Error\r\nError=Event log file not found");
  EXPECT_EQ(Ask(hands_, {{"Date", "2026-03-01"}, {"Name", "Table 2"}}),
            "Result=Error\r\nError=Hand history file not found");
  // A missing folder yields an empty list, not an error.
  const TDatedFileKind missing{dir_.Path() / "NoSuchFolder", "EventLog", false, "nf", "nl", "nlist"};
  EXPECT_EQ(Ask(missing, {}), "Result=Ok\r\nFiles=0\r\n");
}

TEST_F(ApiLogFilesTest, RequestsThatTryToLeaveTheFolder) {
  struct Case {
    const TDatedFileKind* kind;
    TNameValues params;
    std::string answer;
  };
  // Every request whose Date fails the strict form gets this answer, before any path is built from
  // it.
  const std::string invalid = "Result=Error\r\nError=Invalid Date parameter";
  const Case cases[] = {
      {&logs_, {{"Date", "../secret"}}, invalid},
      {&logs_, {{"Date", "2026-03-03/../../EventLog2026-03-03"}}, invalid},
      {&logs_, {{"Date", "/../../EventLog2026-03-03"}}, invalid},
      {&logs_, {{"Date", "2026-03-0\0"}}, invalid},
      {&hands_, {{"Date", "../../x"}, {"Name", "y"}}, invalid},
      // A name with separators is escaped into one file name of the folder.
      {&hands_, {{"Date", "2026-03-01"}, {"Name", "../../secret"}}, "Result=Error\r\nError=Hand history file not found"},
      {&hands_, {{"Date", "2026-03-01"}, {"Name", "/../../../secret"}}, "Result=Error\r\nError=Hand history file not found"},
  };
  // The value of the first parameter identifies the failing case.
  for (const Case& c : cases) EXPECT_EQ(Ask(*c.kind, c.params), c.answer) << c.params[0].second;
}

}  // namespace
}  // namespace vl
