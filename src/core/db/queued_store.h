#pragma once
// A store whose writes are queued and written by its own thread, one
// transaction per batch every 100 ms (Accounts.db, PlayerData.db). Callers
// never wait for the disk: the queue has its own lock, so queuing a write
// never waits for a batch in progress.
//
// How a store uses it: construct with the file name, the writer thread's
// name, the CREATE statements of its tables and its named write statements;
// override LoadRows to read its rows on a good open; then Queue(name, values)
// for every write, or QueueGroup for writes that belong together (a player's
// row and the house row that pays it). A group is written whole or not at
// all: a write that fails undoes the earlier writes of its group, the groups
// before it are committed. A failure stops the writer for the rest of the run
// ("FATAL DATABASE ERROR - Restart Server: " in the error log, then a line
// naming the writes kept in memory only); later writes stay queued in memory.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db/db_file.h"
#include "core/db/sqlite.h"
#include "core/logs/log_data.h"

namespace vl {

// One queued write: the store's statement name and its values, bound as
// parameters 1, 2, ... in order.
struct TDbRequest {
  std::string statement;
  std::vector<std::string> values;
  bool operator==(const TDbRequest&) const = default;
};

struct TDbStatementDef {
  std::string name;
  std::string sql;
};

class TQueuedStore {
 public:
  TQueuedStore(std::string fileName, std::string threadName, std::vector<std::string> createStatements,
               std::vector<TDbStatementDef> statements, TLogData& log = LogData());
  virtual ~TQueuedStore();
  TQueuedStore(const TQueuedStore&) = delete;
  TQueuedStore& operator=(const TQueuedStore&) = delete;

  // Opens or creates the file in the data folder; when ready, reads the rows,
  // sets DBReady and starts the writer thread. Returns the version message
  // ("" when ready). Raises when the file cannot be opened or read.
  std::string Open(const std::filesystem::path& dataFolder);

  bool DBReady() const { return ready_.load(); }
  const std::string& FileName() const { return fileName_; }

  // Appends a write; ignored when the store is not ready. An unknown
  // statement name raises std::invalid_argument.
  void Queue(const std::string& statement, std::vector<std::string> values);
  // Appends the writes in one go. A batch takes the whole queue, so the group
  // goes to the file in one transaction and a crash never leaves half of it
  // there; a failed write in it undoes the group's other writes. Raises like
  // Queue, before anything is appended.
  void QueueGroup(std::vector<TDbRequest> group);
  // Waits until everything queued before the call is committed, or the
  // writer has ended (stopped, or stopped by a write error). The writer runs
  // its next cycle at once rather than at the end of its interval.
  void Flush();
  std::size_t QueueSize() const;
  std::vector<TDbRequest> QueuedRequests() const;

  // One writer cycle on the calling thread: every queued request in order in
  // one transaction. A step that fails ends the batch at the start of its
  // group: the groups before it are committed, the group stays first in the
  // queue. Returns the error text ("" when all went well); after an error the
  // error log has the fatal line and the line of what stays unwritten, and
  // nothing more is written.
  std::string WriteBatch();
  // Asks the writer thread to end; it finishes its cycle, so everything queued
  // at this moment is still written. Waits for it.
  void StopWriter();
  bool WriterRunning() const { return writerRunning_.load(); }
  // True once a write failed: the writer has ended for the rest of the run.
  bool WriteFailed() const { return failed_.load(); }

  // "" on success, else the vacuum error text or file name + " not open".
  std::string Vacuum();
  // Holds the store's lock (the writer pauses) for a caller that needs the
  // file quiet.
  std::unique_lock<std::mutex> LockDatabase();
  // Runs fn(db) under the store's lock; not called (false) when not ready.
  bool Read(const std::function<void(TDatabase&)>& fn);

 protected:
  // Called under the store's lock once the file is ready.
  virtual void LoadRows(TDatabase& db, bool created);
  // How an unwritten request is named in the error log: the statement and
  // its values. A store whose rows hold secrets names fewer of them.
  virtual std::string DescribeRequest(const TDbRequest& request) const;
  TLogData& Log() { return log_; }

 private:
  void CheckStatement(const std::string& name) const;
  TStatement& StatementFor(const std::string& name);
  void WriterLoop();

  const std::string fileName_;
  const std::string threadName_;
  const std::vector<std::string> createStatements_;
  const std::map<std::string, std::string> statementSql_;
  TLogData& log_;

  // The store's lock: the connection and its prepared statements.
  std::mutex lock_;
  TDatabase db_;
  std::map<std::string, TStatement> prepared_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};

  // A queued request and the group it was queued in (one per Queue or
  // QueueGroup call).
  struct TQueued {
    TDbRequest request;
    std::uint64_t group = 0;
  };
  std::string DescribeUnwritten() const;

  mutable std::mutex queueLock_;
  std::list<TQueued> queue_;
  std::uint64_t groups_ = 0;
  // Requests ever queued and ever committed: the queue is written in order,
  // so what was queued up to a count is committed once committed_ reaches it.
  std::uint64_t queued_ = 0;
  std::uint64_t committed_ = 0;

  // Lock order: wakeMutex_, then queueLock_.
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::condition_variable cycleDone_;  // after each writer cycle and when it ends
  bool stop_ = false;
  bool flushAsked_ = false;
  std::atomic<bool> writerRunning_{false};
  std::thread writer_;
};

// The calls an owner offers over the queued store it opens anew at each
// load (Accounts.db, PlayerData.db), answered by the store current at the
// call, or as "not open" when there is none. Derive, pass the file name and
// give Current(); each call takes the current store once and uses only that.
class TQueuedStoreOwner {
 public:
  virtual ~TQueuedStoreOwner() = default;

  // Holds the store's lock (the writer pauses), for a consistent copy;
  // empty when not open.
  std::unique_lock<std::mutex> LockDatabase();
  // "" on success, file name + " not open", or the vacuum error.
  std::string Vacuum();
  // Waits until everything queued so far is written (or the writer ended).
  void Flush();
  // Writes queued and not yet committed.
  std::size_t PendingWrites() const;
  bool WriterRunning() const;

 protected:
  explicit TQueuedStoreOwner(const char* fileName) : fileName_(fileName) {}
  virtual std::shared_ptr<TQueuedStore> Current() const = 0;

 private:
  const char* fileName_;
};

}  // namespace vl
