#pragma once
// The server's hand history for every ring table: each language-0 line of
// a hand (its summary and players' chat included) goes to the table's daily
// file when the setting HistorySave is "Yes", each finished hand's text to
// the server's hand cache, and every call is passed on to the delivery
// that sends the live `History` batches to the table's watchers.
//
// Day change: HandStart compares today's local date with the table's file
// date; a new day closes the file so the hand's first line opens the new
// day's file. Lines between hands (chips added) go to the last hand's file.
//
// Expiry (the daily housekeeping): DeleteExpired deletes the folder's files
// dated more than the given days before today; a table's open file among
// them is closed first, so that its next line opens a file of its own
// instead of going on into the deleted one.
//
// Failures: file errors are logged by THistoryFile and never reach the
// table; the hand goes on. An expiry that cannot delete a file logs
// "DeleteExpiredHistory error: " and the reason.
//
// Threading: calls for one table come from its thread (and, for chat
// lines, from the thread that holds the engine); each table's file has its
// own lock, and the map of tables its own, never held together with a
// table's lock or the cache's. DeleteExpired (on the timer thread) holds
// the file locks of the tables whose file is of an expired day at once,
// taken in the map's order; the table threads hold one at a time.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/logs/log_data.h"
#include "tables/hand_cache.h"
#include "tables/history_file.h"
#include "tables/table_ports.h"

namespace vl {

struct THistoryOptions {
  // The "HandHistory" folder; empty = no files.
  std::function<std::filesystem::path()> folder;
  std::function<bool()> save;          // HistorySave
  std::function<std::string()> today;  // local date "YYYY-MM-DD"
};

// Reads the data folder, HistorySave and the local clock.
THistoryOptions ServerHistoryOptions();

class TServerHistory final : public IHandHistory {
 public:
  TServerHistory(THistoryOptions options, THandCache& cache, TLogData& log);

  // Where the live lines go (the table watchers' delivery); may be null.
  void SetDelivery(IHandHistory* delivery) { delivery_ = delivery; }

  void HandStart(const std::string& table) override;
  void Line(const std::string& table, const THistoryLine& line) override;
  void Flush(const std::string& table) override;
  void Text(const std::string& table, const std::string& line) override;
  void HandEnd(const std::string& table, const THandResult& result) override;
  void TableClosed(const std::string& table) override;

  // Deletes the history files dated before the day `days` days before
  // today (HistoryDays); 0 or less keeps every file.
  void DeleteExpired(int days);

 private:
  struct TTableFile {
    std::mutex lock;
    std::unique_ptr<THistoryFile> file;
  };
  std::shared_ptr<TTableFile> Table(const std::string& table);
  // The table's file object (created unopened), or null without a folder.
  THistoryFile* File(const std::string& table, TTableFile& t);
  void Write(const std::string& table, const std::string& line);

  THistoryOptions options_;
  THandCache& cache_;
  TLogData& log_;
  IHandHistory* delivery_ = nullptr;
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<TTableFile>> tables_;
};

}  // namespace vl
