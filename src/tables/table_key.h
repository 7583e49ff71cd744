#pragma once
// Splitting a table key: a tournament table's ("<tournament> - Table <n>") or
// a ring table's (its game name). Pure; thread-safe.

#include <string>
#include <string_view>

namespace vl {

struct TTableKeyParts {
  std::string name;  // the tournament, or the ring game for a ring key
  int number = 0;    // the table number, 0 for a ring key
  bool operator==(const TTableKeyParts&) const = default;
};

// Finds the last blank and the "-" before it: the name is what comes before
// that " -", the number the (up to four) characters after the last blank, 0
// when they are not a number. A key without such a "-" is a ring game's:
// the whole text with number 0.
TTableKeyParts SplitTableKey(std::string_view key);

}  // namespace vl
