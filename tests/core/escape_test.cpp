/*
 * Tests the escaping helpers for script strings, XML text, URLs and file names. Each helper gets
 * fixed cases plus an encode-then-decode round trip on a text full of awkward characters.
 */
#include "core/helpers/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(ScriptEscape, NothingCanLeaveTheScriptString) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"<b>&\"", R"(\x3Cb\x3E\x26\x22)"},
      {"</script>", R"(\x3C/script\x3E)"},
      {"it's", R"(it\x27s)"},
      {"a\\b", R"(a\x5Cb)"},
      {"a\\\"", R"(a\x5C\x22)"},  // a backslash cannot swallow the quote's escape
      {"l1\r\nl2\t", R"(l1\x0D\x0Al2\x09)"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", R"(a\u2028b\u2029c)"},
      {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},  // other non-ASCII kept
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptEscape(c.text), c.expected) << c.text;
}

// Only CR and LF get numeric entities, and the apostrophe is written as it is. The decoder leaves
// other numeric references such as &#65; untouched.
TEST(XmlEscape, EscapesAndUnescapes) {
  EXPECT_EQ(XmlEscape("<a href=\"x\">&</a>\r\n"),
            "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;&#13;&#10;");
  EXPECT_EQ(XmlEscape("it's"), "it's");

  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;&#10;&#13;", "<>&\"'\n\r"},
      {"&LT;&Amp;&QUOT;&APOS;", "<&\"'"},  // names in any letter case
      {"&amp;lt;", "&lt;"},                // decoded once only
      {"a & b &unknown; &#65; &", "a & b &unknown; &#65; &"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlUnescape(c.text), c.expected) << c.text;

  const std::string tricky = "<tag a=\"1\">&amp; line\r\nnext</tag>";
  EXPECT_EQ(XmlUnescape(XmlEscape(tricky)), tricky);
}

// Encoding works on bytes, so each byte of a multi-byte UTF-8 character becomes its own %HH.
TEST(UrlEncode, EncodesEveryByteOutsideTheSafeSet) {
  EXPECT_EQ(UrlEncode(" "), "%20");
  EXPECT_EQ(UrlEncode("a b+c&d=e/f?g"), "a%20b%2Bc%26d%3De%2Ff%3Fg");
  EXPECT_EQ(UrlEncode("caf\xC3\xA9"), "caf%C3%A9");
  EXPECT_EQ(UrlEncode(std::string("\0\x7F", 2)), "%00%7F");

  // Byte by byte against the ranges: kept bytes are letters, digits and !'()*-._~
  const std::string kept = "!'()*-._~";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    const bool keep = alnum || kept.find(c) != std::string::npos;
    const std::string encoded = UrlEncode(std::string(1, c));
    if (keep) {
      EXPECT_EQ(encoded, std::string(1, c)) << b;
    } else {
      ASSERT_EQ(encoded.size(), 3u) << b;
      EXPECT_EQ(encoded[0], '%') << b;
      // Reading the two hex digits back as base 16 must give the byte itself.
      EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), b) << b;
      EXPECT_EQ(encoded.find_first_of("abcdef"), std::string::npos) << b;  // uppercase hex
    }
  }
}

// A bad or cut-short %-pair becomes one "?" and uses up to two characters after the %, as "%2x1"
// shows. The decoded bytes are then read as UTF-8; bytes that form no valid sequence each become
// the three-byte sequence expected here.
TEST(UrlDecode, DecodesPercentPlusAndUtf8) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"a+b%20c", "a b c"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"caf%c3%a9", "caf\xC3\xA9"},
      {"100%zz", "100?"},        // an invalid pair gives "?"
      {"%4", "?"},
      {"%", "?"},
      {"%2x1", "?1"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // raw UTF-8 is kept
      {"%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // bytes that are not UTF-8
      {"%C3", "\xEF\xBF\xBD"},
      {"%2B", "+"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.text), c.expected) << c.text;

  // The round trip holds only because UrlEncode escapes '+' and '%', which UrlDecode would
  // otherwise turn into blanks or pairs.
  const std::string tricky = "name=J\xC3\xBCrgen & co/50%+ \xF0\x9F\x98\x8A";
  EXPECT_EQ(UrlDecode(UrlEncode(tricky)), tricky);
}

// Only the characters listed below and '%' itself are encoded; blanks, dots and non-ASCII bytes
// stay. PercentDecodeBytes has no '+' rule and keeps bad pairs as written.
TEST(FileNameEscape, MakesAnyNameAFileName) {
  EXPECT_EQ(FileNameEscape("A/B"), "A%2FB");
  EXPECT_EQ(FileNameEscape(R"(/\?*:|"<>%)"), "%2F%5C%3F%2A%3A%7C%22%3C%3E%25");
  EXPECT_EQ(FileNameEscape("Sunday 1.5K - Table 3"), "Sunday 1.5K - Table 3");
  EXPECT_EQ(FileNameEscape("J\xC3\xBCrgen"), "J\xC3\xBCrgen");

  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"A%2FB", "A/B"},
      {"100%25", "100%"},
      {"a%2fb", "a/b"},
      {"50%", "50%"},      // an invalid pair keeps the "%"
      {"50%zz", "50%zz"},
      {"a+b", "a+b"},      // no "+" rule
      {"%E9", "\xC3\xA9"},  // the character with that code
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecodeBytes(c.text), c.expected) << c.text;

  const std::string name = "Big <Game>: 50% off? \"yes\" | no * J\xC3\xBCrgen\\";
  EXPECT_EQ(PercentDecodeBytes(FileNameEscape(name)), name);
}

}  // namespace
}  // namespace vl
