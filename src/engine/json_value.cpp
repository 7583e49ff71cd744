/*
 * Parses JSON text into a tree of TJsonValue. ParseJsonValue hands the text to a TReader, whose
 * Value picks a value's form by its first character and recurses into objects and arrays. The
 * offset p_ advances through the text and is named by every Fail. Document then allows only
 * whitespace after the top value. Object members keep their order in a vector and Get scans them,
 * so the first of duplicate names wins.
 */
#include "engine/json_value.h"

#include <stdexcept>

namespace vl {

TJsonValue::TJsonValue() = default;
TJsonValue::TJsonValue(const TJsonValue&) = default;
TJsonValue::TJsonValue(TJsonValue&&) noexcept = default;
TJsonValue& TJsonValue::operator=(const TJsonValue&) = default;
TJsonValue& TJsonValue::operator=(TJsonValue&&) noexcept = default;
TJsonValue::~TJsonValue() = default;
namespace {

class TReader {
 public:
  explicit TReader(std::string_view t) : t_(t) {}

  TJsonValue Document() {
    TJsonValue v = Value(0);
    Blanks();
    if (p_ != t_.size()) Fail("text after the JSON value");
    return v;
  }

 private:
  // Every error carries the offset reached, e.g. "JSON: expected ':' at offset 12".
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(p_));
  }
  void Blanks() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }
  bool Take(char c) {
    Blanks();
    if (p_ < t_.size() && t_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  // Matches an exact literal at the current offset without skipping blanks; Value has already
  // skipped them.
  bool Word(std::string_view w) {
    if (t_.substr(p_, w.size()) == w) {
      p_ += w.size();
      return true;
    }
    return false;
  }
  // Encodes a code point as 1 to 4 UTF-8 bytes; 0xE9 gives 0xC3 0xA9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Checks that four characters remain before reading, then builds the value one hex digit (4
  // bits) at a time.
  unsigned Hex4() {
    if (p_ + 4 > t_.size()) Fail("short \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = t_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else Fail("bad \\u escape");
    }
    return v;
  }
  // Escapes are decoded; every other byte, raw control characters included, is copied as it is.
  std::string String() {
    Expect('"');
    std::string out;
    while (true) {
      if (p_ >= t_.size()) Fail("unterminated string");
      const char c = t_[p_++];
      if (c == '"') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= t_.size()) Fail("unterminated escape");
      const char e = t_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && Word("\\u")) {
            const unsigned lo = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("bad escape");
      }
    }
    return out;
  }
  TJsonValue Value(int depth) {
    // The depth cap bounds recursion on deeply nested input.
    if (depth > 64) Fail("nested too deeply");
    Blanks();
    if (p_ >= t_.size()) Fail("value expected");
    TJsonValue v;
    const char c = t_[p_];
    if (c == '{') {
      ++p_;
      v.kind = TJsonValue::Kind::kObject;
      // An empty object returns at once; otherwise members are separated by commas and closed by
      // '}'.
      if (Take('}')) return v;
      do {
        Blanks();
        std::string name = String();
        Expect(':');
        v.members.emplace_back(std::move(name), Value(depth + 1));
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = TJsonValue::Kind::kArray;
      if (Take(']')) return v;
      do v.items.push_back(Value(depth + 1));
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = TJsonValue::Kind::kString;
      v.text = String();
    } else if (Word("true")) {
      v.kind = TJsonValue::Kind::kBool;
      v.boolean = true;
    } else if (Word("false")) {
      // boolean already defaults to false, and null keeps the default kind.
      v.kind = TJsonValue::Kind::kBool;
    } else if (Word("null")) {
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Numbers are scanned as a run of digits, signs, dots and exponent letters and stored as
      // text; this reader does not check their form.
      const std::size_t start = p_;
      while (p_ < t_.size() && (std::string_view("+-.eE").find(t_[p_]) != std::string_view::npos ||
                                (t_[p_] >= '0' && t_[p_] <= '9')))
        ++p_;
      v.kind = TJsonValue::Kind::kNumber;
      v.text = std::string(t_.substr(start, p_ - start));
    } else {
      Fail("unexpected character");
    }
    return v;
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

// A linear scan; an object with repeated names gives the first match.
const TJsonValue* TJsonValue::Get(std::string_view name) const {
  for (const auto& [k, v] : members)
    if (k == name) return &v;
  return nullptr;
}

TJsonValue ParseJsonValue(std::string_view text) { return TReader(text).Document(); }

}  // namespace vl
