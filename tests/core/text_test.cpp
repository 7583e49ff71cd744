/*
 * Checks the UTF-8 helpers: clipping text to a character count with a trailing mark, decoding to
 * and encoding from code points, counting characters, lower-casing one code point and replacing
 * malformed byte sequences.
 */
#include "core/helpers/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(Utf8, ClipTextCutsWholeCharactersAndMarksTheCut) {
  // e is one two-byte character and dots a three-byte mark that is appended where text is cut.
  const std::string e = "\xC3\xA9", dots = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "long" + dots},
      {e + e + e, 3, e + e + e},  // 6 bytes but 3 characters
      {e + e + e + e, 3, e + e + dots},
      {std::string(60000, 'v'), 100, std::string(99, 'v') + dots},
      {"abc", 0, ""},
  };
  // Limits count characters, not bytes, and the mark uses one of them: "longer" at 5 keeps four
  // letters plus the mark, and a max of 0 leaves nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(ClipText(c.text, c.max), c.expected) << c.text.substr(0, 20);
    // Whatever the input, the clipped result never exceeds max characters.
    EXPECT_LE(Utf8Length(ClipText(c.text, c.max)), c.max);
  }
}

TEST(Utf8, DecodesEncodesAndRepairs) {
  const std::string mixed = "a\xC3\xA9\xE2\x99\xA0\xF0\x9F\x98\x8A";
  EXPECT_EQ(DecodeUtf8(mixed), (std::u32string{U'a', 0xE9, 0x2660, 0x1F60A}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(mixed)), mixed);
  EXPECT_EQ(Utf8Length(mixed), 4u);

  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"ok", "ok"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xC3", "a\xEF\xBF\xBD"},                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xE2\x99x", "\xEF\xBF\xBDx"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  // A cut-short sequence becomes one replacement character, overlong and surrogate forms become
  // one per byte, and valid bytes after a bad one are kept; already valid text is left unchanged.
  for (const auto& c : cases) EXPECT_EQ(SanitizeUtf8(c.bytes), c.expected);
  EXPECT_EQ(ToLowerChar(U'Q'), U'q');
  // Lower-casing goes beyond ASCII: 0xC9 maps to 0xE9.
  EXPECT_EQ(ToLowerChar(0xC9), 0xE9u);
}

}  // namespace
}  // namespace vl
