/*
 * Runs a queued store's writes on one dedicated thread. Callers append requests under the lock.
 * Every 100 ms, or at once when a flush or stop is asked, the loop takes the whole pending list,
 * hands it to the store and has the store write one batch. Two counters link callers to commits:
 * each Queue call that adds requests bumps queuedSeq_, a successful batch sets writtenSeq_ to the
 * value taken with it, and Flush waits on that. A batch error or a stop ends the thread for good.
 */
#include "accounts/store_writer.h"

#include <chrono>
#include <stdexcept>

#include "platform/thread.h"

namespace vl {

namespace {
constexpr auto kPassInterval = std::chrono::milliseconds(100);
}

TStoreWriter::TStoreWriter(TQueuedStore& store, std::string threadName)
    : store_(store), threadName_(std::move(threadName)) {
  // The store's own writer is stopped before this thread starts, so only one thread ever hands
  // writes to the store.
  store_.StopWriter();
  thread_ = std::thread([this] { Loop(); });
}

TStoreWriter::~TStoreWriter() { Stop(); }

void TStoreWriter::Queue(std::vector<TDbRequest> group) {
  // An empty group returns without counting, so it gives Flush nothing to wait for.
  if (group.empty()) return;
  std::lock_guard lock(lock_);
  for (auto& request : group) pending_.push_back(std::move(request));
  ++queuedSeq_;
}

void TStoreWriter::Queue(TDbRequest request) {
  std::lock_guard lock(lock_);
  pending_.push_back(std::move(request));
  ++queuedSeq_;
}

void TStoreWriter::Flush() {
  std::unique_lock lock(lock_);
  // The target is read under the lock, so Flush waits only for groups queued before this point,
  // not for later ones.
  const std::uint64_t target = queuedSeq_;
  flushAsked_ = true;
  wake_.notify_all();
  written_.wait(lock, [&] { return writtenSeq_ >= target || ended_; });
}

void TStoreWriter::Stop() {
  {
    std::lock_guard lock(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TStoreWriter::Running() const {
  std::lock_guard lock(lock_);
  return !ended_;
}

std::size_t TStoreWriter::PendingCount() const {
  std::lock_guard lock(lock_);
  return pending_.size() + store_.QueueSize();
}

void TStoreWriter::Loop() {
  SetThreadName(threadName_);
  std::unique_lock lock(lock_);
  for (;;) {
    // The timeout also ends the wait, so a batch is written every pass, even an empty one.
    wake_.wait_for(lock, kPassInterval, [this] { return stop_ || flushAsked_; });
    const bool stop = stop_;
    flushAsked_ = false;
    std::vector<TDbRequest> batch;
    batch.swap(pending_);
    // seq is read under the same lock as the swap, so it counts exactly the groups in this batch
    // and the ones before it.
    const std::uint64_t seq = queuedSeq_;
    lock.unlock();

    // Only this thread hands writes to the store and runs its batches, so
    // every group handed over here is written by the same batch.
    std::string error;
    for (auto& request : batch) {
      try {
        store_.Queue(request.statement, std::move(request.values));
      } catch (const std::invalid_argument&) {
        // A write the store has no statement for is dropped unrun.
      }
    }
    try {
      // A batch that throws is handled like one that returns an error text.
      error = store_.WriteBatch();
    } catch (const std::exception& e) {
      error = e.what();
    }

    lock.lock();
    // After an error writtenSeq_ stays behind, so a waiting Flush can only return through ended_.
    if (error.empty()) writtenSeq_ = seq;
    // A stop still writes the batch of this last pass before the loop breaks.
    if (stop || !error.empty()) break;
    written_.notify_all();
  }
  ended_ = true;
  written_.notify_all();
}

}  // namespace vl
