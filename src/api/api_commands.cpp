/*
 * Implements the shared API pieces: parameters kept under lower-case names, an answer that records
 * typed items and renders them either as CR LF plain text or as one JSON object, the Fields
 * selection, and the case-insensitive command table. A handler reads TApiParams through TApiCall
 * and fills a TApiAnswer. Render turns that answer into text only at the end, so the output order
 * is the order of the builder calls. SetPropsFromParams and AddPropFields connect property lists
 * to parameters and answers, each skipping names compared without regard to case.
 */
#include "api/api_commands.h"

#include <algorithm>
#include <stdexcept>

#include "core/helpers/strings.h"
#include "core/settings/settings_table.h"

namespace vl {

// ---- Parameters.

TApiParams::TApiParams(const TNameValues& raw) {
  // try_emplace leaves an existing key alone, so with Name=a followed by name=b the first value,
  // a, is kept.
  for (const auto& [name, value] : raw) values_.try_emplace(AsciiLower(name), value);
}

const std::string* TApiParams::Find(std::string_view name) const {
  // The asked name is lowered as well, so Find("ID") and Find("id") reach the same entry.
  const auto it = values_.find(AsciiLower(name));
  return it == values_.end() ? nullptr : &it->second;
}

std::string TApiParams::Value(std::string_view name, std::string_view fallback) const {
  const std::string* v = Find(name);
  return v ? *v : std::string(fallback);
}

// An absent parameter trims to an empty string, the same as one given blank.
std::string TApiParams::Trimmed(std::string_view name) const { return std::string(Trim(Value(name))); }

std::string TApiParams::Lower(std::string_view name) const { return AsciiLower(Trimmed(name)); }

// ---- The answer.

TApiAnswer TApiAnswer::Error(std::string message) {
  TApiAnswer a;
  // A refusal always has a message, or it would read as Ok.
  a.error_ = message.empty() ? std::string("Unknown error") : std::move(message);
  return a;
}

TApiAnswer& TApiAnswer::Text(std::string_view name, std::string_view value) {
  TItem item;
  item.name = name;
  item.value = value;
  items_.push_back(std::move(item));
  return *this;
}

TApiAnswer& TApiAnswer::Raw(std::string_view name, std::string_view value) {
  TItem item;
  item.name = name;
  item.value = value;
  item.quoted = false;
  items_.push_back(std::move(item));
  return *this;
}

// Numbers go through Raw so JSON writes them unquoted: Count 3 becomes "Count":3.
TApiAnswer& TApiAnswer::Number(std::string_view name, std::int64_t value) { return Raw(name, std::to_string(value)); }

TApiAnswer& TApiAnswer::Amount(std::string_view name, TAmount value) { return Raw(name, FormatAmount(value)); }

TApiAnswer& TApiAnswer::YesNo(std::string_view name, bool value) { return Text(name, value ? "Yes" : "No"); }

TApiAnswer& TApiAnswer::List(std::string_view name, std::vector<std::string> values, bool quoted) {
  TItem item;
  item.kind = TItem::kList;
  item.name = name;
  item.values = std::move(values);
  item.quoted = quoted;
  items_.push_back(std::move(item));
  return *this;
}

TApiAnswer& TApiAnswer::Records(std::vector<TColumn> columns, std::vector<std::vector<std::string>> rows) {
  // Rows are checked before anything is stored, so Render can index each row by every column; on a
  // mismatch the throw leaves the answer unchanged.
  for (const auto& row : rows)
    if (row.size() != columns.size()) throw std::invalid_argument("API record with the wrong number of fields");
  TItem item;
  item.kind = TItem::kRecords;
  item.columns = std::move(columns);
  item.rows = std::move(rows);
  items_.push_back(std::move(item));
  return *this;
}

TApiAnswer& TApiAnswer::Lines(std::vector<std::string> lines) {
  TItem item;
  item.kind = TItem::kLines;
  item.values = std::move(lines);
  items_.push_back(std::move(item));
  return *this;
}

namespace {

void JsonMember(std::string& out, std::string_view name, std::string_view value, bool quoted) {
  // Each member starts with a comma, which depends on Render having already opened the object with
  // its Result member.
  out += ',';
  AppendJsonQuote(out, name);
  out += ':';
  // An empty raw value would leave the JSON unreadable.
  if (quoted || value.empty()) {
    AppendJsonQuote(out, value);
  } else {
    out += value;
  }
}

void JsonArrayMember(std::string& out, std::string_view name, const std::vector<std::string>& values, bool quoted) {
  out += ',';
  AppendJsonQuote(out, name);
  out += ':';
  out += JsonArray(values, quoted);
}

void PlainLine(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += '=';
  out += value;
  out += "\r\n";
}

}  // namespace

std::string TApiAnswer::Render(bool json) const {
  std::string out;
  if (!Ok()) {
    // A plain-text error ends without a trailing CR LF.
    if (!json) return "Result=Error\r\nError=" + error_;
    out = R"({"Result":"Error")";
    JsonMember(out, "Error", error_, true);
    return out + "}";
  }
  if (json) {
    out = R"({"Result":"Ok")";
    for (const TItem& item : items_) {
      switch (item.kind) {
        case TItem::kField: JsonMember(out, item.name, item.value, item.quoted); break;
        case TItem::kList: JsonArrayMember(out, item.name, item.values, item.quoted); break;
        case TItem::kLines: JsonArrayMember(out, "Data", item.values, true); break;
        case TItem::kRecords:
          // Rows are turned into columns. For example, rows {1,a} and {2,b} under columns ID and
          // Player give an ID array holding 1 and 2 and a Player array holding a and b.
          for (std::size_t c = 0; c < item.columns.size(); ++c) {
            std::vector<std::string> column;
            column.reserve(item.rows.size());
            for (const auto& row : item.rows) column.push_back(row[c]);
            JsonArrayMember(out, item.columns[c].name, column, item.columns[c].quoted);
          }
          break;
      }
    }
    return out + "}";
  }
  out = "Result=Ok";
  // An Ok answer with no items renders as just Result=Ok, with no line end.
  if (items_.empty()) return out;
  out += "\r\n";
  for (const TItem& item : items_) {
    switch (item.kind) {
      case TItem::kField: PlainLine(out, item.name, item.value); break;
      case TItem::kList:
        for (std::size_t i = 0; i < item.values.size(); ++i)
          PlainLine(out, item.name + std::to_string(i + 1), item.values[i]);
        break;
      case TItem::kLines:
        for (const std::string& line : item.values) out += line + "\r\n";
        break;
      case TItem::kRecords:
        for (std::size_t r = 0; r < item.rows.size(); ++r)
          for (std::size_t c = 0; c < item.columns.size(); ++c)
            PlainLine(out, item.columns[c].name + std::to_string(r + 1), item.rows[r][c]);
        break;
    }
  }
  return out;
}

// ---- Field selection.

TApiFields::TApiFields(const TApiParams& params) {
  const std::string text = params.Value("Fields");
  std::size_t start = 0;
  // The <= makes the segment after the last comma count too. An empty text makes one empty pass
  // and yields no names, and " ID, ,player" yields id and player.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string_view name = Trim(std::string_view(text).substr(start, comma - start));
    if (!name.empty()) names_.push_back(AsciiLower(name));
    start = comma + 1;
  }
}

bool TApiFields::Wants(std::string_view name) const {
  const std::string lower = AsciiLower(name);
  return std::find(names_.begin(), names_.end(), lower) != names_.end();
}

// ---- Calls and the table.

std::string TApiCall::TransactionSource() const {
  const std::string log = LogText();
  // The Log text is added only when it is non-empty and the DBTransAPILog setting is on.
  if (!log.empty() && SysVar(vtDBTransAPILog).GetbValue()) return "API: " + log;
  return "API";
}

void TApiCommands::Add(std::string name, TApiHandler handler) {
  std::string key = AsciiLower(name);
  // Keys are lowered, so BlacklistAdd and blacklistadd collide and the second throws; the given
  // spelling is kept in TCommand for Names.
  if (commands_.contains(key)) throw std::logic_error("API command added twice: " + name);
  commands_.emplace(std::move(key), TCommand{std::move(name), std::move(handler)});
}

const TApiCommands::TCommand* TApiCommands::Find(std::string_view name) const {
  const auto it = commands_.find(AsciiLower(name));
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> TApiCommands::Names() const {
  std::vector<std::string> out;
  // The map's order follows the lower-case keys, so the list is sorted ignoring case while each
  // name keeps its registered spelling.
  for (const auto& [key, command] : commands_) out.push_back(command.name);
  return out;
}

// ---- Property forms.

namespace {

bool Skipped(const std::vector<std::string_view>& skip, std::string_view name) {
  return std::any_of(skip.begin(), skip.end(), [&](std::string_view s) { return AsciiEqualsNoCase(s, name); });
}

}  // namespace

int SetPropsFromParams(const TPropForm::TPropList& apiList, const TApiParams& params,
                       const std::vector<std::string_view>& skip) {
  int set = 0;
  for (const auto& [name, prop] : apiList) {
    if (Skipped(skip, name)) continue;
    // A parameter that is present but empty still sets the property to empty and is counted.
    if (const std::string* value = params.Find(name)) {
      prop->Value = *value;
      ++set;
    }
  }
  return set;
}

void AddPropFields(TApiAnswer& answer, const TPropForm::TPropList& apiList, const std::vector<std::string_view>& skip) {
  for (const auto& [name, prop] : apiList) {
    if (Skipped(skip, name)) continue;
    if (prop->isNum()) {
      // A numeric value goes out raw, but JsonMember still quotes it when it is empty.
      answer.Raw(name, prop->Value);
    } else {
      answer.Text(name, prop->Value);
    }
  }
}

}  // namespace vl
