#pragma once
// The tables a player session is tied to: the tables its client has open
// (it gets their messages), the tables its player sits at and the waiting
// lists its player is on. Each is a list of table keys: the type letter
// ("R" ring game, "T" tournament) followed by the table's name.
//
// Use: a session keeps one TTableMemberships and changes it through its own
// update call; the lists go to the client as JSON arrays (TablesSitting,
// TablesWaiting) and the open list decides who watches a table.
//
// Rules: a list is sorted with letter case ignored and holds each key once
// (two keys that differ in letter case only are the same key; the first
// spelling added is kept). Adding a key already there or removing one that
// is not there changes nothing and is no failure.
//
// Threading: plain values without locks; the session that owns them guards
// them with its own lock.

#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TTableKeys {
 public:
  TTableKeys() = default;
  // From keys in any order: sorted, and of keys equal but for letter case
  // the first in the given order kept.
  static TTableKeys FromKeys(std::vector<std::string> keys);
  // The key of a table: the type letter followed by the name.
  static std::string Key(std::string_view table, std::string_view type);

  // False when the key was there already (the list is unchanged).
  bool Add(std::string_view table, std::string_view type);
  // False when the key was not there.
  bool Remove(std::string_view table, std::string_view type);
  bool Contains(std::string_view table, std::string_view type) const;
  const std::vector<std::string>& Keys() const { return keys_; }
  bool Empty() const { return keys_.empty(); }
  // The keys as a JSON array of quoted texts, "[]" when empty.
  std::string JsonArray() const;

  bool operator==(const TTableKeys&) const = default;

 private:
  std::vector<std::string> keys_;
};

struct TTableMemberships {
  TTableKeys open;     // tables the client shows, and so watches
  TTableKeys sitting;  // tables the player is seated at
  TTableKeys waiting;  // waiting lists the player is on
};

}  // namespace vl
