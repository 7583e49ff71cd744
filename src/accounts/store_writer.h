#pragma once
// The writer thread of a queued store (Accounts.db, PlayerData.db), run here
// rather than by the store itself for two reasons:
// - a group of writes (a player's row and the house row that pays it) is
//   handed to the store only between batches, so a group always lands in one
//   transaction and a crash never keeps one side of a booking without the
//   other;
// - Flush() tells a caller when what it queued is on disk.
// The store still does the batch itself (one transaction, the error texts,
// the fatal stop).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db/queued_store.h"

namespace vl {

class TStoreWriter {
 public:
  // The store must be open and ready. Its own writer is stopped; this one
  // takes over, one pass every 100 ms.
  TStoreWriter(TQueuedStore& store, std::string threadName);
  ~TStoreWriter();
  TStoreWriter(const TStoreWriter&) = delete;
  TStoreWriter& operator=(const TStoreWriter&) = delete;

  // Appends writes that reach the file together, in one transaction.
  void Queue(std::vector<TDbRequest> group);
  void Queue(TDbRequest request);
  // Waits until everything queued before the call is committed, or the
  // writer has ended (stopped, or stopped by a write error).
  void Flush();
  // The last pass, then the thread ends; later writes stay in memory.
  void Stop();

  bool Running() const;
  // Writes not yet committed: still here or handed back by a failed batch.
  std::size_t PendingCount() const;

 private:
  void Loop();

  TQueuedStore& store_;
  const std::string threadName_;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::vector<TDbRequest> pending_;
  std::uint64_t queuedSeq_ = 0;   // groups queued so far
  std::uint64_t writtenSeq_ = 0;  // groups committed so far
  bool stop_ = false;
  bool flushAsked_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace vl
