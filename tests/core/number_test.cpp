/*
 * Checks whole-number parsing: ParseWhole reads a 64-bit signed value under a TWholeForm that says
 * whether surrounding blanks, a plus sign or a minus sign are allowed, and ParseWholeAs narrows
 * the result to a smaller type, refusing values outside its range. Any failure is std::nullopt
 * rather than a clamped or partial value.
 */
#include "core/helpers/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vl {
namespace {

// The int64 limits, used to show that both ends parse exactly and one past either end is refused.
constexpr std::int64_t kMin = INT64_MIN;
constexpr std::int64_t kMax = INT64_MAX;

TEST(ParseWhole, ReadsASignAndDigitsOnly) {
  // Default form: an optional leading minus, then digits only, with no blanks and no plus.
  const TWholeForm strict{};
  // Field form: blanks, tabs and line ends around the number are trimmed and a leading plus is
  // accepted, but the sign must still be followed at once by a digit.
  const TWholeForm field{.trim = true, .plus = true};
  // Digits form: the minus sign is refused, so only non-negative values parse.
  const TWholeForm digits{.minus = false};
  struct Case {
    const char* text;
    TWholeForm form;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", strict, 0},
      {"42", strict, 42},
      {"-42", strict, -42},
      {"007", strict, 7},
      {"9223372036854775807", strict, kMax},
      {"-9223372036854775808", strict, kMin},
      {"9223372036854775808", strict, std::nullopt},  // one past the top
      {"-9223372036854775809", strict, std::nullopt},
      {"99999999999999999999", strict, std::nullopt},
      {"", strict, std::nullopt},
      {"-", strict, std::nullopt},
      {"+5", strict, std::nullopt},                    // "+" only when the form allows it
      {" 5", strict, std::nullopt},                    // blanks only when the form allows them
      {"5 ", strict, std::nullopt},
      {"5x", strict, std::nullopt},
      {"1.5", strict, std::nullopt},
      {"0x10", strict, std::nullopt},
      {"--5", strict, std::nullopt},
      {" +5\t", field, 5},
      {"\r\n-5 ", field, -5},
      {"+-5", field, std::nullopt},                    // one sign, then a digit at once
      {"- 5", field, std::nullopt},
      {"+", field, std::nullopt},
      {"   ", field, std::nullopt},
      {"5 5", field, std::nullopt},
      {"123", digits, 123},
      {"-1", digits, std::nullopt},
  };
  // The text is quoted in the failure message so leading and trailing blanks stay visible.
  for (const auto& c : cases) EXPECT_EQ(ParseWhole(c.text, c.form), c.expected) << '"' << c.text << '"';
}

// Each bound of the target type parses and one past either bound gives nullopt; for an unsigned
// type any negative value fails.
TEST(ParseWhole, NarrowTypesRefuseWhatDoesNotFit) {
  EXPECT_EQ(ParseWholeAs<int>("2147483647"), 2147483647);
  EXPECT_EQ(ParseWholeAs<int>("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseWholeAs<int>("2147483648"), std::nullopt);
  EXPECT_EQ(ParseWholeAs<int>("-2147483649"), std::nullopt);
  EXPECT_EQ(ParseWholeAs<unsigned short>("65535"), 65535);
  EXPECT_EQ(ParseWholeAs<unsigned short>("65536"), std::nullopt);
  EXPECT_EQ(ParseWholeAs<unsigned short>("-1"), std::nullopt);
  // A form can be given to the narrowing parser too; here trim alone lets the blanks through.
  EXPECT_EQ(ParseWholeAs<std::int32_t>(" 12 ", {.trim = true}), 12);
}

}  // namespace
}  // namespace vl
