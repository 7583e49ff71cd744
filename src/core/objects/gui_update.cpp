#include "core/objects/gui_update.h"

namespace vl {

void TGUIUpdate::QueueAdd(std::string_view command, std::string_view key) {
  std::lock_guard guard(lock_);
  const bool isRef = command == "Ref";
  std::string k(key);
  auto it = newest_.find(k);
  if (isRef && it != newest_.end() && it->second.isRef) return;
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
  if (it != newest_.end() && it->second.seq == line.seq) newest_.erase(it);
  return TGUIUpdateLine{std::move(line.command), std::move(line.key)};
}

TGUIUpdate& AccountsUpdate() {
  static TGUIUpdate queue;
  return queue;
}

TGUIUpdate& AdminConnectionsUpdate() {
  static TGUIUpdate queue;
  return queue;
}

TGUIUpdate& ConnectionsUpdate() {
  static TGUIUpdate queue;
  return queue;
}

TGUIUpdate& RingGamesUpdate() {
  static TGUIUpdate queue;
  return queue;
}

TGUIUpdate& TournamentsUpdate() {
  static TGUIUpdate queue;
  return queue;
}

std::vector<TGUIUpdateQueue> GUIUpdateQueues() {
  return {{"AccountsUpdate", AccountsUpdate()},
          {"AdminConnectionsUpdate", AdminConnectionsUpdate()},
          {"ConnectionsUpdate", ConnectionsUpdate()},
          {"RingGamesUpdate", RingGamesUpdate()},
          {"TournamentsUpdate", TournamentsUpdate()}};
}

}  // namespace vl
