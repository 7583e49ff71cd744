#pragma once
// The JSON writer and the two flat, forgiving JSON readers used by every
// message protocol.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

// An ordered list of name=value entries. Names may repeat; lookups find the
// first entry of a name. Values may hold any characters, line breaks too.
class TNameValues {
 public:
  using TEntry = std::pair<std::string, std::string>;

  TNameValues() = default;
  TNameValues(std::initializer_list<TEntry> entries) : entries_(entries) {}

  void Add(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
  }
  // The first entry's value, or nullptr when the name is absent.
  const std::string* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The first entry's value, or the fallback when the name is absent.
  std::string Value(std::string_view name, std::string_view fallback = {}) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  const TEntry& operator[](std::size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<TEntry>& Entries() const { return entries_; }

  bool operator==(const TNameValues&) const = default;

 private:
  std::vector<TEntry> entries_;
};

// A JSON string literal. Backspace, tab, line feed, form feed, carriage
// return, double quote, slash and backslash get their short escapes; other
// control characters become \u00XX; everything else, non-ASCII included, is
// copied unchanged.
std::string JsonQuote(std::string_view text);
// Appends JsonQuote(text) to out.
void AppendJsonQuote(std::string& out, std::string_view text);

// "[" + items joined by "," + "]"; each item quoted or copied raw.
std::string JsonArray(std::span<const std::string> items, bool quote);
std::string JsonArray(std::span<const std::string_view> items, bool quote);

// {"name":value,...}: names are copied unescaped and values are ready JSON
// text. No white space is added.
std::string JsonObject(const TNameValues& entries);

inline std::string JsonBool(bool b) { return b ? "true" : "false"; }

// Reads the name/value pairs of a flat JSON object. String values are
// unescaped (\b \f \n \r \t; any other escaped character stands for itself,
// so \u0041 gives "u0041"); keepQuotes wraps them in double quotes again.
// Arrays and objects are kept as raw text up to the first closing bracket
// outside a string; other values are raw text up to the next "," or "}",
// blanks included. Text that ends early yields the entries completed so far.
TNameValues ReadJsonObject(std::string_view text, bool keepQuotes = false);

// Reads the items of a flat JSON array: strings unescaped as above, other
// items raw up to the next "," or "]" (blanks included).
std::vector<std::string> ReadJsonArray(std::string_view text);

}  // namespace vl
