#include "core/helpers/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(Strings, TrimsBlanksAndControlsOrTheGivenSet) {
  struct Case {
    std::string text;
    const char* blanks;  // nullptr: every byte <= ' '
    std::string expected;
  } cases[] = {
      {"  a b \t", nullptr, "a b"},
      {std::string("\0\x01x\x1f ", 5), nullptr, "x"},
      {"\xC3\xA9 ", nullptr, "\xC3\xA9"},  // UTF-8 bytes are not blanks
      {" \r\n", nullptr, ""},
      {"", nullptr, ""},
      {" \tx\r\n", " \t", "x\r\n"},         // only the given set
      {"\r\n x \r\n", " \t\r\n", "x"},
      {"xx", "x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.blanks ? Trim(c.text, c.blanks) : Trim(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Strings, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(AsciiEqualsNoCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(AsciiEqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(AsciiEqualsNoCase("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
  EXPECT_EQ(AsciiLower("MiXeD 1"), "mixed 1");
  EXPECT_EQ(AsciiUpper("MiXeD 1"), "MIXED 1");

  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"apple", "Banana", true},
      {"Banana", "apple", false},
      {"ABC", "abc", false},           // equal either way
      {"abc", "ABC", false},
      {"ab", "abc", true},             // a prefix first
      {"Z", "_", false},               // letters compare as lower case: '_' < 'z'
      {"z", "\xC3\xA9", true},         // bytes are unsigned: UTF-8 after ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiLessNoCase(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace vl
