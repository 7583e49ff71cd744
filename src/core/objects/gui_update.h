#pragma once
// Live-update queues for the admin consoles' grids: "Add", "Del", "Ref",
// "Pause" and "Resume", each with a key. Any thread may queue; queuing never
// waits on a console. The admin-update thread drains the queues once a
// second in the order of GUIUpdateQueues(). Thread-safe throughout.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl {

struct TGUIUpdateLine {
  std::string command;
  std::string key;
  bool operator==(const TGUIUpdateLine&) const = default;
};

class TGUIUpdate {
 public:
  TGUIUpdate() = default;
  TGUIUpdate(const TGUIUpdate&) = delete;
  TGUIUpdate& operator=(const TGUIUpdate&) = delete;

  // Appends the line. A "Ref" is dropped when the newest pending line for
  // the same key is already that "Ref" (a console reads the row when it
  // gets the line, so one pending refresh is enough), in constant time. A
  // "Ref" after another command for the key is queued again, so a key's
  // lines keep their order.
  void QueueAdd(std::string_view command, std::string_view key);
  int QueueCount() const;
  // Removes and returns the oldest line.
  std::optional<TGUIUpdateLine> QueueNext();

 private:
  struct TLine {
    std::string command;
    std::string key;
    std::uint64_t seq;
  };
  struct TNewest {
    std::uint64_t seq;  // the newest pending line of the key
    bool isRef;
  };

  mutable std::mutex lock_;
  std::deque<TLine> queue_;
  std::unordered_map<std::string, TNewest> newest_;
  std::uint64_t nextSeq_ = 0;
};

// The process-wide queue of one console grid, named by the console message
// that carries its lines ("RingGamesUpdate"), made at its first use and kept
// for the whole process. A subsystem names its own grid's queue (the ring
// games' is in ring/ring_update.h); core knows only the three below.
TGUIUpdate& GUIUpdateQueue(std::string_view message);
TGUIUpdate& AccountsUpdate();
TGUIUpdate& AdminConnectionsUpdate();
TGUIUpdate& ConnectionsUpdate();

struct TGUIUpdateQueue {
  const char* message;  // the console message that carries its lines
  TGUIUpdate& queue;
};
// Every queue made so far (the three above always), in the order the
// admin-update thread drains them: by message name.
std::vector<TGUIUpdateQueue> GUIUpdateQueues();

}  // namespace vl
