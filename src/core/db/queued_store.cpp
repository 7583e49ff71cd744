/*
 * Writes run on a background thread started by Open. Callers append named requests to queue_ under
 * queueLock_, and every 100 ms, or at once when Flush or StopWriter wakes it, WriterLoop calls
 * WriteBatch, which takes the whole queue under lock_ and writes it in one transaction. Requests
 * that did not commit go back to the front of the queue, and the first error sets failed_ and ends
 * the writer. queued_ and committed_ count requests so that Flush can wait for a target count,
 * woken through cycleDone_ after each cycle. The destructor stops the writer before dropping the
 * prepared statements and closing the connection.
 */
#include "core/db/queued_store.h"

#include <chrono>
#include <stdexcept>

#include "platform/stacktrace.h"
#include "platform/thread.h"

namespace vl {

namespace {

// How long the writer sleeps between cycles when nobody asks for a flush or a stop.
constexpr auto kWriterInterval = std::chrono::milliseconds(100);

std::map<std::string, std::string> StatementMap(const std::vector<TDbStatementDef>& defs) {
  std::map<std::string, std::string> out;
  // emplace keeps the first SQL given for a name; a later duplicate is ignored.
  for (const auto& d : defs) out.emplace(d.name, d.sql);
  return out;
}

}  // namespace

TQueuedStore::TQueuedStore(std::string fileName, std::string threadName,
                           std::vector<std::string> createStatements, std::vector<TDbStatementDef> statements,
                           TLogData& log)
    : fileName_(std::move(fileName)),
      threadName_(std::move(threadName)),
      createStatements_(std::move(createStatements)),
      statementSql_(StatementMap(statements)),
      log_(log) {}

TQueuedStore::~TQueuedStore() {
  // The writer ends first so that no batch is using the connection or prepared_ while they are
  // torn down.
  StopWriter();
  std::lock_guard lock(lock_);
  prepared_.clear();
  db_.Close();
}

void TQueuedStore::LoadRows(TDatabase&, bool) {}

std::string TQueuedStore::DescribeRequest(const TDbRequest& request) const {
  std::string text = request.statement + " (";
  for (std::size_t i = 0; i < request.values.size(); ++i) text += (i ? ", " : "") + request.values[i];
  return text + ")";
}

std::string TQueuedStore::DescribeUnwritten() const {
  std::lock_guard lock(queueLock_);
  std::string text;
  std::size_t later = 0;
  for (const TQueued& q : queue_) {
    // Only the first group in the queue is named request by request; every other request is only
    // counted. For B and C in one group, then D and E in two more, the text is B's and C's
    // descriptions joined by "; " plus " and 2 later writes".
    if (q.group != queue_.front().group) {
      ++later;
    } else {
      text += (text.empty() ? "" : "; ") + DescribeRequest(q.request);
    }
  }
  if (later > 0) text += " and " + std::to_string(later) + (later == 1 ? " later write" : " later writes");
  return text;
}

std::string TQueuedStore::Open(const std::filesystem::path& dataFolder) {
  {
    std::lock_guard lock(lock_);
    // A second Open on a ready store returns "" at once; the folder given is not looked at.
    if (ready_) return {};
    try {
      TDbOpenResult result = OpenOrCreateDatabase(db_, dataFolder / fileName_, fileName_, createStatements_);
      if (!result.ready) return result.message;
      LoadRows(db_, result.created);
    } catch (...) {
      db_.Close();
      throw;
    }
    ready_ = true;
  }
  std::lock_guard wake(wakeMutex_);
  // Once StopWriter has set stop_, Open no longer starts a writer.
  if (!writer_.joinable() && !stop_) {
    // Set before the thread exists, so a Flush right after Open waits instead of returning at
    // once.
    writerRunning_ = true;
    writer_ = std::thread([this] { WriterLoop(); });
  }
  return {};
}

void TQueuedStore::CheckStatement(const std::string& name) const {
  if (!statementSql_.contains(name)) throw std::invalid_argument(fileName_ + ": unknown statement " + name);
}

void TQueuedStore::Queue(const std::string& statement, std::vector<std::string> values) {
  CheckStatement(statement);
  // The name is checked before readiness, so a bad name raises even while the store is not ready.
  if (!ready_) return;
  std::lock_guard lock(queueLock_);
  // Each single write gets a group number of its own, so it never shares a savepoint.
  queue_.push_back(TQueued{TDbRequest{statement, std::move(values)}, ++groups_});
  ++queued_;
}

void TQueuedStore::QueueGroup(std::vector<TDbRequest> group) {
  for (const TDbRequest& request : group) CheckStatement(request.statement);
  if (!ready_) return;
  std::lock_guard lock(queueLock_);
  const std::uint64_t id = ++groups_;
  for (TDbRequest& request : group) queue_.push_back(TQueued{std::move(request), id});
  // An empty group uses up a group number but appends nothing.
  queued_ += group.size();
}

void TQueuedStore::Flush() {
  std::unique_lock wait(wakeMutex_);
  if (!writerRunning_) return;
  std::uint64_t target = 0;
  {
    std::lock_guard lock(queueLock_);
    // The target is the count of requests queued so far: with five queued and three committed,
    // Flush waits for two more commits.
    target = queued_;
  }
  flushAsked_ = true;
  wake_.notify_all();
  // If the writer ends, by a stop or an error, the wait ends with the target unmet.
  cycleDone_.wait(wait, [&] {
    std::lock_guard lock(queueLock_);
    return committed_ >= target || !writerRunning_;
  });
}

std::size_t TQueuedStore::QueueSize() const {
  std::lock_guard lock(queueLock_);
  return queue_.size();
}

std::vector<TDbRequest> TQueuedStore::QueuedRequests() const {
  std::lock_guard lock(queueLock_);
  std::vector<TDbRequest> out;
  out.reserve(queue_.size());
  for (const TQueued& q : queue_) out.push_back(q.request);
  return out;
}

TStatement& TQueuedStore::StatementFor(const std::string& name) {
  auto it = prepared_.find(name);
  if (it == prepared_.end()) {
    // Prepared on first use and kept for later batches; at cannot miss, because every queued name
    // passed CheckStatement.
    it = prepared_.emplace(name, db_.Prepare(statementSql_.at(name))).first;
  }
  return it->second;
}

std::string TQueuedStore::WriteBatch() {
  std::string error;
  std::string stackTrace;
  {
    std::lock_guard lock(lock_);
    // Once failed_ is set, every later call returns "" without touching the queue, even when
    // called directly.
    if (!ready_ || failed_) return {};
    // The batch leaves the queue so that callers can go on queuing while it
    // is written; whatever is not written goes back to the front.
    std::list<TQueued> batch;
    {
      std::lock_guard queueLock(queueLock_);
      // splice moves the nodes without copying and leaves queue_ empty for new writes.
      batch.splice(batch.end(), queue_);
    }
    if (batch.empty()) return {};
    std::list<TQueued> written;
    std::size_t committed = 0;
    try {
      TTransaction tx(db_);
      // A group of several requests runs inside a savepoint, so a failed step
      // undoes the group's earlier steps and the groups before it still
      // commit. A single request needs none: SQLite undoes a failed statement.
      bool inSavepoint = false;
      bool first = true;
      std::uint64_t group = 0;
      std::size_t groupStart = 0;  // the group's first request in `written`
      while (!batch.empty()) {
        const TQueued& queued = batch.front();
        if (first || queued.group != group) {
          if (inSavepoint) db_.Exec("RELEASE vl_group");
          first = false;
          group = queued.group;
          groupStart = written.size();
          const auto next = std::next(batch.begin());
          // For a batch A(1), B(2), C(2), D(3), only B opens a savepoint, which is released when D
          // starts.
          inSavepoint = next != batch.end() && next->group == group;
          if (inSavepoint) db_.Exec("SAVEPOINT vl_group");
        }
        const TDbRequest& request = queued.request;
        TStatement& st = StatementFor(request.statement);
        // The Reset before binding clears what the cached statement's previous use left; the Reset
        // after the step leaves it idle between requests.
        st.Reset();
        st.ClearBindings();
        st.BindTexts(request.values);
        const int rc = st.Step();
        st.Reset();
        if (rc != kSqliteOk && rc != kSqliteDone) {
          error = fileName_ + " write error, code " + std::to_string(rc);
          if (inSavepoint) {
            db_.Exec("ROLLBACK TO vl_group");
            db_.Exec("RELEASE vl_group");
            inSavepoint = false;
          }
          // Moves the failing group's already written requests back in front of the failed one. In
          // the batch above, a failure at C moves B back, leaving B, C, D to requeue while A still
          // commits; a lone request that fails moves nothing.
          batch.splice(batch.begin(), written, std::next(written.begin(), static_cast<std::ptrdiff_t>(groupStart)),
                       written.end());
          break;
        }
        written.splice(written.end(), batch, batch.begin());
      }
      if (inSavepoint) db_.Exec("RELEASE vl_group");
      // A failed commit leaves committed at zero, so every request of the batch is requeued below.
      const int rc = tx.CommitCode();
      if (rc != kSqliteOk) {
        error = fileName_ + " commit error, SQLite code " + std::to_string(rc) + " (" + db_.ErrorMessage() + ")";
      } else {
        committed = written.size();
        written.clear();
      }
    } catch (const std::exception& e) {
      error = fileName_ + " write error: " + e.what();
      // A stack trace is taken only for thrown failures, not for step or commit codes.
      stackTrace = StackTraceLine();
    }
    // Requests whose transaction did not commit were not written either.
    batch.splice(batch.begin(), written);
    if (!error.empty()) failed_ = true;
    std::lock_guard queueLock(queueLock_);
    queue_.splice(queue_.begin(), batch);
    // Raised under queueLock_, where the Flush predicate reads it.
    committed_ += committed;
  }
  // Logging runs after lock_ is released.
  if (!error.empty()) {
    if (!stackTrace.empty()) log_.AddError(fileName_ + " write stack trace 7.31: " + stackTrace);
    log_.AddError("FATAL DATABASE ERROR - Restart Server: " + error);
    // What an operator must know to put the file right by hand.
    log_.AddError(fileName_ + " writes kept in memory only: " + DescribeUnwritten());
  }
  return error;
}

void TQueuedStore::WriterLoop() {
  SetThreadName(threadName_);
  std::unique_lock wait(wakeMutex_);
  for (;;) {
    // wait_for also returns on timeout, so a cycle runs every interval even when nothing was
    // asked.
    wake_.wait_for(wait, kWriterInterval, [this] { return stop_ || flushAsked_; });
    // stop is read before the batch; a stop asked during it is seen on the next loop, after one
    // more batch, so requests queued by then are still written.
    const bool stop = stop_;
    flushAsked_ = false;
    wait.unlock();
    std::string error;
    try {
      error = WriteBatch();
    } catch (const std::exception& e) {
      error = e.what();
      log_.AddError(fileName_ + " write error: " + error);
    }
    wait.lock();
    // An error ends the loop like a stop: writerRunning_ then goes false and cycleDone_ wakes any
    // waiting Flush.
    if (stop || !error.empty()) break;
    cycleDone_.notify_all();
  }
  writerRunning_ = false;
  cycleDone_.notify_all();
}

void TQueuedStore::StopWriter() {
  {
    std::lock_guard wake(wakeMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // joinable is false for a writer that was never started or is already joined.
  if (writer_.joinable()) writer_.join();
}

std::string TQueuedStore::Vacuum() {
  std::lock_guard lock(lock_);
  if (!ready_) return fileName_ + " not open";
  try {
    return VacuumDatabase(db_, fileName_);
  } catch (const std::exception& e) {
    return VacuumErrorText(fileName_, e.what());
  }
}

std::unique_lock<std::mutex> TQueuedStore::LockDatabase() { return std::unique_lock(lock_); }

bool TQueuedStore::Read(const std::function<void(TDatabase&)>& fn) {
  // fn runs while lock_ is held, so the writer waits for it before its next batch.
  std::lock_guard lock(lock_);
  if (!ready_) return false;
  fn(db_);
  return true;
}

std::unique_lock<std::mutex> TQueuedStoreOwner::LockDatabase() {
  auto current = Current();
  // With no current store the returned lock owns no mutex.
  if (!current) return {};
  return current->LockDatabase();
}

std::string TQueuedStoreOwner::Vacuum() {
  auto current = Current();
  if (!current) return std::string(fileName_) + " not open";
  return current->Vacuum();
}

void TQueuedStoreOwner::Flush() {
  auto current = Current();
  if (current) current->Flush();
}

std::size_t TQueuedStoreOwner::PendingWrites() const {
  auto current = Current();
  // Counts what sits in the queue: a failed batch put back counts, a batch being written at that
  // moment does not.
  return current ? current->QueueSize() : 0;
}

bool TQueuedStoreOwner::WriterRunning() const {
  auto current = Current();
  return current && current->WriterRunning();
}

}  // namespace vl
