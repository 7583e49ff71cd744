#pragma once
// The process's logbook: the in-memory event and error logs the admin
// consoles show, and the four daily text files in the data folder's "Logs/"
// ("EventLog", "ErrorLog", "LobbyChat", "Callback" + YYYY-MM-DD + ".txt").
// Any thread may log. Entries go to memory at once and to disk within a
// second, from the "VL_Log" thread; logging never raises into its caller.
//
// The process-wide logbook is LogData(); the service points it at the data
// folder with SetDataFolder. Tests make their own TLogData with their own
// folder.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/helpers/json.h"

namespace vl {

// Receives each new in-memory line with the console command that carries it
// ("EventLogAdd" or "ErrorLogAdd"). Called after the logbook's lock is
// released, on the logging thread.
using TLogListener = std::function<void(std::string_view command, const std::string& line)>;

// Every CR LF, lone CR and lone LF replaced by " - ", so that a text can never
// start a line of its own in a log. (Entries also cut each text to 2,000
// characters, each in-memory list keeps at most 4 MB besides its
// LogMaxItems lines, and the texts kept for the duplicate check at most
// 1 MB whatever LogErrorDupes says.)
std::string JoinLogLines(std::string_view text);

class TLogData {
 public:
  // dataFolder empty: memory only until SetDataFolder. startWriter false
  // leaves flushing to explicit Flush calls (tests).
  explicit TLogData(std::filesystem::path dataFolder = {}, bool startWriter = true);
  ~TLogData();
  TLogData(const TLogData&) = delete;
  TLogData& operator=(const TLogData&) = delete;

  // The files go to dataFolder + "Logs/" from now on (open files are closed).
  void SetDataFolder(const std::filesystem::path& dataFolder);
  std::filesystem::path LogsFolder() const;
  void SetListener(TLogListener listener);

  void AddEvent(std::string_view category, std::string_view description);
  void AddError(std::string_view description);
  // title may be empty.
  void AddChat(std::string_view title, std::string_view player, std::string_view chat);
  // fields: the event's name/value pairs in order, written as one JSON
  // object. Returns the 0-based line number of this entry in the callback
  // file of that date ("YYYY-MM-DD").
  int AddCallback(std::string_view date, const TNameValues& fields);

  // The in-memory lines joined by "\n", and the lines themselves.
  std::string GetAllEvents() const;
  std::string GetAllErrors() const;
  std::vector<std::string> EventLines() const;
  std::vector<std::string> ErrorLines() const;
  // One line, "" when out of range.
  std::string GetEvent(int index) const;
  std::string GetError(int index) const;
  int EventCount() const;
  int ErrorCount() const;
  void ClearEventLog();
  void ClearErrorLog();

  void FlushEventLog();
  void FlushErrorLog();
  void FlushChatLog();
  void FlushCallbackLog();
  void FlushAll();
  // Flushes and closes the four files; the next entry reopens its file.
  void CloseLogFiles();

  void DeleteExpiredLogs();
  void DeleteExpiredChat();
  void DeleteExpiredCallbacks();

  // Stops the writer thread after a last flush (the destructor does this too).
  void StopWriter();

 private:
  struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  struct TLogFile {
    std::string prefix;    // "EventLog" ...
    std::string openName;  // the file the handle belongs to
    std::unique_ptr<std::FILE, TFileCloser> handle;
    std::string buffer;
  };
  enum TFileKind { kEventFile, kErrorFile, kChatFile, kCallbackFile, kFileCount };

  // All of these run under the write lock.
  void AppendLocked(TLogFile& file, std::string_view date, std::string_view line);
  void OpenLocked(TLogFile& file, const std::string& name);
  void FlushLocked(TLogFile& file);
  void CloseLocked(TLogFile& file);
  void DeleteExpiredLocked(std::span<TLogFile* const> files, std::int64_t days);
  void Flush(TFileKind kind);
  void Notify(std::string_view command, const std::string& line) const;
  // Forgets the duplicate check's texts older than the window (write lock).
  void ExpireDupesLocked(std::uint64_t tick, std::uint64_t windowMs);
  void ExpireDupes();
  void WriterLoop();

  // The newest lines, within LogMaxItems lines and a byte budget.
  struct TLogList {
    std::deque<std::string> lines;
    std::size_t bytes = 0;
    void Push(std::string line, std::int64_t maxItems);
    void Clear();
  };

  mutable std::shared_mutex lock_;
  std::filesystem::path logsFolder_;
  TLogList eventList_;
  TLogList errorList_;
  // Recent error texts for duplicate suppression: each text once, in the
  // map with its tick, and oldest first in the deque (which points at the
  // map's keys, stable until erased). dupeBytes_ is what they cost.
  std::unordered_map<std::string, std::uint64_t> dupeTicks_;
  std::deque<std::pair<std::uint64_t, const std::string*>> errorDupes_;
  std::size_t dupeBytes_ = 0;
  TLogFile files_[kFileCount];
  int cbIndex_ = 0;
  std::shared_ptr<const TLogListener> listener_;

  std::mutex writerMutex_;
  std::condition_variable writerWake_;
  bool writerStop_ = false;
  std::thread writer_;
};

// The process-wide logbook, created on first use and alive until exit.
TLogData& LogData();

}  // namespace vl
