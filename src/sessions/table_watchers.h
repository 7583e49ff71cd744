#pragma once
// Who watches each table: the sessions that have its window open, by table
// key ("R" + ring game, "T" + tournament table). A table message is
// delivered to its watchers only, so its cost grows with the watchers of
// that table and not with every connected session.
//
// Use: one per server (service/system.h), handed to the table handlers and
// the tables' deliveries. The table window handlers Add a session when they
// open a window and Remove it when it closes; Of gives the watchers to
// deliver to. A session that has left (its last holder let go) drops out by
// itself.
//
// Threading: every call may come from any thread; one lock guards the map
// and is never held while a session is used.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl {

class TPlayerSession;

class TTableWatchers {
 public:
  void Add(std::string_view key, const std::shared_ptr<TPlayerSession>& session);
  void Remove(std::string_view key, const TPlayerSession& session);
  // The live watchers, in the order they opened the table.
  std::vector<std::shared_ptr<TPlayerSession>> Of(std::string_view key);
  // How many tables have at least one watcher (for tests and figures).
  std::size_t TableCount();

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::vector<std::weak_ptr<TPlayerSession>>> map_;  // lower-case key
};

}  // namespace vl
