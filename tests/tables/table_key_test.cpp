#include "tables/table_key.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(SplitTableKey, SplitsTournamentTableKeys) {
  struct Case {
    const char* key;
    TTableKeyParts expected;
  } cases[] = {
      {"Sunday Special - Table 12", {"Sunday Special", 12}},
      {"T1 - Table 1", {"T1", 1}},
      {"Spring-Fest - Table 3", {"Spring-Fest", 3}},  // the last "-" before the last blank
      {"Big - Table 12345", {"Big", 1234}},           // up to four characters
      {"Big - Table x1", {"Big", 0}},                  // not a number
      {"Big - Table ", {"Big", 0}},
      {"Holdem 1", {"Holdem 1", 0}},                   // ring keys have no "-"
      {"NL-Holdem", {"NL-Holdem", 0}},                 // no blank after the "-"
      {"", {"", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTableKey(c.key), c.expected) << c.key;
}

}  // namespace
}  // namespace vl
