#pragma once
// The daily hand-history file of one table: "HH" + date + " " + escaped
// table name + ".txt" in the data folder's "HandHistory" folder, UTF-8,
// CR LF line ends. A file created here starts with the UTF-8 byte order
// mark; an existing file (the table reopened the same day, a restart) is
// appended to without a second one.
//
// Use: SetDate at the start of every hand with today's local date
// ("YYYY-MM-DD"); Write each line. The file is opened at the first line of
// a day and kept open until the date changes, Close, or destruction, so a
// line costs one append.
//
// The table name goes through FileNameEscape, which escapes "/", "\" and
// "%" among others, so no name can leave the folder and two different names
// never share a file.
//
// Failure: a line is written whole or not at all. When the disk refuses it
// (full, gone, read-only) the partial bytes are cut off again, the line is
// lost from the file, the error is logged as "Error writing to hand history
// file for <table> (<reason>)", and the caller's hand goes on. The next line
// tries again (reopening the file if it had to be closed).
//
// Threading: none; the owner serialises calls (the table's history lock).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/logs/log_data.h"

namespace vl {

class THistoryFile {
 public:
  THistoryFile(std::filesystem::path folder, std::string table, std::string date, TLogData& log);
  ~THistoryFile();
  THistoryFile(const THistoryFile&) = delete;
  THistoryFile& operator=(const THistoryFile&) = delete;

  // A new day closes the open file; the next line opens that day's file.
  void SetDate(std::string date);
  const std::string& Date() const { return date_; }
  // Appends the line and CR LF ("" writes the empty line that ends a hand).
  void Write(std::string_view line);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::filesystem::path Path() const;

 private:
  bool Open(std::string& error);
  void Fail(const std::string& reason);

  std::filesystem::path folder_;
  std::string table_;
  std::string date_;
  TLogData& log_;
  int fd_ = -1;
};

}  // namespace vl
