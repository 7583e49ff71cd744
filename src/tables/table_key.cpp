/*
 * Splits a table key into a tournament name and a table number, falling back to the whole key with
 * number 0.
 */
#include "tables/table_key.h"

namespace vl {

TTableKeyParts SplitTableKey(std::string_view key) {
  const std::size_t blank = key.rfind(' ');
  // A blank at index 0 leaves no room for a dash before it.
  const std::size_t dash = blank == std::string_view::npos || blank == 0
                               ? std::string_view::npos
                               : key.rfind('-', blank - 1);
  if (dash == std::string_view::npos) return {std::string(key), 0};
  std::string_view name = key.substr(0, dash);
  if (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // For "Cup - Table 12", the name is "Cup" and the digits "12" give 12. A non-digit anywhere
  // gives 0.
  const std::string_view digits = key.substr(blank + 1, 4);
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      number = 0;
      break;
    }
    number = number * 10 + (c - '0');
  }
  return {std::string(name), number};
}

}  // namespace vl
