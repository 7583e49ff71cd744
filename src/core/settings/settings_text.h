#pragma once
// Small text tests shared by the settings code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::settings_text {

bool EqualsNoCase(std::string_view a, std::string_view b);
// Without leading and trailing blanks and control characters.
std::string_view Trim(std::string_view text);
// An optional sign and decimal digits, nothing else; nullopt otherwise or
// when the value does not fit.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

}  // namespace vl::settings_text
