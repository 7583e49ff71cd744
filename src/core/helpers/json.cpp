#include "core/helpers/json.h"

#include <algorithm>
#include <array>

namespace vl {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Unescaped(char c) {
  switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}

// Reads a string whose opening quote is at text[pos - 1]. On success pos is
// just past the closing quote.
bool ReadString(std::string_view text, std::size_t& pos, std::string& out) {
  std::size_t i = pos;
  while (i < text.size()) {
    // Copy the plain run in one go.
    std::size_t j = i;
    while (j < text.size() && text[j] != '"' && text[j] != '\\') ++j;
    out.append(text.data() + i, j - i);
    if (j >= text.size()) return false;
    if (text[j] == '"') {
      pos = j + 1;
      return true;
    }
    if (j + 1 >= text.size()) return false;
    out.push_back(Unescaped(text[j + 1]));
    i = j + 2;
  }
  return false;
}

// Finds the closing bracket of a raw array or object whose opening bracket is
// at text[start]; brackets are not counted, strings are skipped.
std::size_t FindRawClose(std::string_view text, std::size_t start, char close) {
  bool inString = false;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == close) {
      return i;
    }
  }
  return std::string_view::npos;
}

template <class Items>
std::string JsonArrayOf(const Items& items, bool quote) {
  std::size_t size = 2 + items.size();
  for (const auto& item : items) size += item.size() + (quote ? 2 : 0);
  std::string out;
  out.reserve(size);
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    if (quote) {
      AppendJsonQuote(out, item);
    } else {
      out.append(item);
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace

const std::string* TNameValues::Find(std::string_view name) const {
  for (const auto& [n, v] : entries_) {
    if (n == name) return &v;
  }
  return nullptr;
}

std::string TNameValues::Value(std::string_view name, std::string_view fallback) const {
  if (const std::string* v = Find(name)) return *v;
  return std::string(fallback);
}

namespace {

// Per byte, what AppendJsonQuote writes after the backslash: 0 none (the
// byte goes out as it is), 'u' for \u00XX, else the short escape's letter.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['/'] = '/';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

void AppendJsonQuote(std::string& out, std::string_view text) {
  // The escapes are counted first, so the result is written in place in one
  // piece: a text with many quotes (a JSON text inside a message) costs no
  // more per byte than a plain one.
  std::size_t extra = 0;
  for (const char c : text) {
    const char e = kEscape[static_cast<unsigned char>(c)];
    extra += e == 0 ? 0 : e == 'u' ? 5 : 1;
  }
  const std::size_t at = out.size();
  out.resize(at + text.size() + extra + 2);
  char* p = out.data() + at;
  *p++ = '"';
  if (extra == 0) {
    p = std::copy(text.begin(), text.end(), p);
  } else {
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      const char e = kEscape[u];
      if (e == 0) {
        *p++ = c;
        continue;
      }
      *p++ = '\\';
      *p++ = e;
      if (e == 'u') {
        // Any other control character would make the message invalid JSON.
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[u >> 4];
        *p++ = kHex[u & 0xF];
      }
    }
  }
  *p = '"';
}

std::string JsonQuote(std::string_view text) {
  std::string out;
  AppendJsonQuote(out, text);
  return out;
}

std::string JsonArray(std::span<const std::string> items, bool quote) {
  return JsonArrayOf(items, quote);
}

std::string JsonArray(std::span<const std::string_view> items, bool quote) {
  return JsonArrayOf(items, quote);
}

std::string JsonObject(const TNameValues& entries) {
  std::size_t size = 2;
  for (const auto& [name, value] : entries) size += name.size() + value.size() + 4;
  std::string out;
  out.reserve(size);
  out.push_back('{');
  bool first = true;
  for (const auto& [name, value] : entries) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(name);
    out.append("\":");
    out.append(value);
  }
  out.push_back('}');
  return out;
}

TNameValues ReadJsonObject(std::string_view text, bool keepQuotes) {
  TNameValues result;
  constexpr auto npos = std::string_view::npos;
  std::size_t pos = text.find('{');
  if (pos == npos) return result;
  // One growth step instead of several: every entry has a colon.
  result.reserve(std::min<std::size_t>(64, std::count(text.begin() + pos, text.end(), ':')));
  ++pos;
  while (true) {
    // Name: everything between the next two double quotes.
    const std::size_t nameStart = text.find('"', pos);
    if (nameStart == npos) return result;
    const std::size_t nameEnd = text.find('"', nameStart + 1);
    if (nameEnd == npos) return result;
    std::string_view name = text.substr(nameStart + 1, nameEnd - nameStart - 1);
    pos = text.find(':', nameEnd + 1);
    if (pos == npos) return result;
    ++pos;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return result;

    std::string value;
    const char first = text[pos];
    if (first == '"') {
      if (keepQuotes) value.push_back('"');
      ++pos;
      if (!ReadString(text, pos, value)) return result;
      if (keepQuotes) value.push_back('"');
      pos = text.find_first_of(",}", pos);
    } else if (first == '[' || first == '{') {
      const std::size_t close = FindRawClose(text, pos, first == '[' ? ']' : '}');
      if (close == npos) return result;
      value.assign(text.substr(pos, close + 1 - pos));
      pos = text.find_first_of(",}", close + 1);
    } else {
      const std::size_t stop = text.find_first_of(",}", pos);
      if (stop == npos) return result;
      value.assign(text.substr(pos, stop - pos));
      pos = stop;
    }
    result.Add(std::string(name), std::move(value));
    if (pos == npos || text[pos] == '}') return result;
    ++pos;  // past ","
  }
}

std::vector<std::string> ReadJsonArray(std::string_view text) {
  std::vector<std::string> items;
  constexpr auto npos = std::string_view::npos;
  std::size_t pos = text.find('[');
  if (pos == npos) return items;
  ++pos;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return items;
    if (text[pos] == '"') {
      std::string item;
      ++pos;
      if (!ReadString(text, pos, item)) return items;
      items.push_back(std::move(item));
      pos = text.find_first_of(",]", pos);
    } else {
      const std::size_t stop = text.find_first_of(",]", pos);
      if (stop == npos) return items;
      // An empty slot before "]" ("[]", "[1,]") is no item.
      if (stop > pos || text[stop] == ',') items.emplace_back(text.substr(pos, stop - pos));
      pos = stop;
    }
    if (pos == npos || text[pos] == ']') return items;
    ++pos;
  }
}

}  // namespace vl
