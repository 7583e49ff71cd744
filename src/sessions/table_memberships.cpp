/*
 * Keeps each list of table keys as a vector sorted by one case-blind order, so that Add, Remove
 * and Contains find their place by binary search and the JSON array comes out in that order. Key
 * puts the type letter before the name, so every lookup compares the same form.
 */
#include "sessions/table_memberships.h"

#include <algorithm>
#include <span>

#include "core/helpers/json.h"
#include "core/helpers/strings.h"

namespace vl {

namespace {

// The only ordering used to sort and search; two keys that neither precedes count as one key.
bool KeyLess(std::string_view a, std::string_view b) { return AsciiLessNoCase(a, b); }

}  // namespace

std::string TTableKeys::Key(std::string_view table, std::string_view type) {
  std::string key;
  key.reserve(type.size() + table.size());
  key += type;
  key += table;
  return key;
}

TTableKeys TTableKeys::FromKeys(std::vector<std::string> keys) {
  // The sort is stable, so keys equal but for case stay in input order and unique keeps the first.
  // For example, {"Rb", "ra", "RA"} sorts to {"ra", "RA", "Rb"}, and "RA" is dropped.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return KeyLess(a, b); });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return !KeyLess(a, b) && !KeyLess(b, a); }),
             keys.end());
  TTableKeys out;
  out.keys_ = std::move(keys);
  return out;
}

bool TTableKeys::Add(std::string_view table, std::string_view type) {
  std::string key = Key(table, type);
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key, [](const auto& a, const auto& b) { return KeyLess(a, b); });
  // lower_bound gives the first key not less than this one; if this one is not less than that key
  // either, they match ignoring case. Adding "rmain" beside "RMain" leaves "RMain" as it is.
  if (it != keys_.end() && !KeyLess(key, *it)) return false;
  keys_.insert(it, std::move(key));
  return true;
}

bool TTableKeys::Remove(std::string_view table, std::string_view type) {
  const std::string key = Key(table, type);
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key, [](const auto& a, const auto& b) { return KeyLess(a, b); });
  if (it == keys_.end() || KeyLess(key, *it)) return false;
  keys_.erase(it);
  return true;
}

bool TTableKeys::Contains(std::string_view table, std::string_view type) const {
  const std::string key = Key(table, type);
  return std::binary_search(keys_.begin(), keys_.end(), key, [](const auto& a, const auto& b) { return KeyLess(a, b); });
}

std::string TTableKeys::JsonArray() const { return vl::JsonArray(std::span<const std::string>(keys_), true); }

}  // namespace vl
