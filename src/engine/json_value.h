#pragma once
// A small JSON document reader for hand scenarios (nested objects and arrays,
// which the flat protocol readers do not take). Strict: anything that is not
// JSON throws std::runtime_error naming the offset. Numbers are kept as
// their text so amounts are read exactly with ParseAmount.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

struct TJsonValue {
  // Declared here, defined where the type is complete: a value holds pairs
  // of itself, which some compilers cannot check inside the class.
  TJsonValue();
  TJsonValue(const TJsonValue&);
  TJsonValue(TJsonValue&&) noexcept;
  TJsonValue& operator=(const TJsonValue&);
  TJsonValue& operator=(TJsonValue&&) noexcept;
  ~TJsonValue();

  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a number's text or a string's value
  std::vector<TJsonValue> items;
  std::vector<std::pair<std::string, TJsonValue>> members;

  // The member of an object, nullptr when absent (or not an object).
  const TJsonValue* Get(std::string_view name) const;
  bool IsString() const { return kind == Kind::kString; }
  bool IsNumber() const { return kind == Kind::kNumber; }
};

TJsonValue ParseJsonValue(std::string_view text);

}  // namespace vl
