/*
 * Implements the grid update queues and the process-wide registry of named queues. QueueAdd
 * appends under the queue's mutex and records, for each key, the sequence number of its newest
 * pending line and whether that line is a "Ref". QueueNext pops the front line and drops that
 * record only when the popped line is still the key's newest. Queues are made on demand in a
 * static map and never removed.
 */
#include "core/objects/gui_update.h"

#include <map>
#include <memory>

namespace vl {

void TGUIUpdate::QueueAdd(std::string_view command, std::string_view key) {
  std::lock_guard guard(lock_);
  const bool isRef = command == "Ref";
  std::string k(key);
  auto it = newest_.find(k);
  // Only the key's newest pending line counts: "Ref k", "Del k", "Ref k" queues all three, because
  // "Del" became newest in between.
  if (isRef && it != newest_.end() && it->second.isRef) return;
  // seq ties the newest_ record to exactly one queued line, so QueueNext can tell whether the
  // record still describes a line that is waiting.
  const std::uint64_t seq = nextSeq_++;
  queue_.push_back(TLine{std::string(command), k, seq});
  if (it != newest_.end()) {
    it->second = TNewest{seq, isRef};
  } else {
    newest_.emplace(std::move(k), TNewest{seq, isRef});
  }
}

int TGUIUpdate::QueueCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(queue_.size());
}

std::optional<TGUIUpdateLine> TGUIUpdate::QueueNext() {
  std::lock_guard guard(lock_);
  if (queue_.empty()) return std::nullopt;
  TLine line = std::move(queue_.front());
  queue_.pop_front();
  auto it = newest_.find(line.key);
  // With "Add k" (seq 0) then "Ref k" (seq 1), popping seq 0 keeps the record for seq 1, so
  // another "Ref k" is still dropped.
  if (it != newest_.end() && it->second.seq == line.seq) newest_.erase(it);
  return TGUIUpdateLine{std::move(line.command), std::move(line.key)};
}

namespace {

// The named queues. A queue, once made, lives as long as the process, so
// references to it stay valid; std::map keeps the names in order.
struct TQueues {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<TGUIUpdate>, std::less<>> byName;
};

TQueues& Queues() {
  static TQueues queues;
  return queues;
}

}  // namespace

TGUIUpdate& GUIUpdateQueue(std::string_view message) {
  TQueues& queues = Queues();
  std::lock_guard guard(queues.lock);
  auto it = queues.byName.find(message);
  if (it == queues.byName.end()) it = queues.byName.emplace(std::string(message), std::make_unique<TGUIUpdate>()).first;
  return *it->second;
}

TGUIUpdate& AccountsUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("AccountsUpdate");
  return queue;
}

TGUIUpdate& AdminConnectionsUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("AdminConnectionsUpdate");
  return queue;
}

TGUIUpdate& ConnectionsUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("ConnectionsUpdate");
  return queue;
}

std::vector<TGUIUpdateQueue> GUIUpdateQueues() {
  // Calling the three accessors first makes their queues exist, so they are listed even before any
  // other use.
  AccountsUpdate();
  AdminConnectionsUpdate();
  ConnectionsUpdate();
  TQueues& queues = Queues();
  std::lock_guard guard(queues.lock);
  std::vector<TGUIUpdateQueue> out;
  // c_str() points into the map's key, which stays valid because no queue is ever erased.
  for (const auto& [name, queue] : queues.byName) out.push_back({name.c_str(), *queue});
  return out;
}

}  // namespace vl
