// The key lists of a session's tables: type letter + name, sorted with
// letter case ignored, each key once, written as a JSON array.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sessions/table_memberships.h"

namespace vl::testing {
namespace {

TEST(TableKeys, KeepSortedKeysOnceWhateverTheLetterCase) {
  // One step: '+' adds, '-' removes, '?' asks; `result` is what the step
  // returned, `keys` the list after it.
  struct Step {
    char op;
    const char* table;
    const char* type;
    bool result;
    std::vector<std::string> keys;
  };
  const Step steps[] = {
      {'?', "Holdem 1", "R", false, {}},
      {'-', "Holdem 1", "R", false, {}},  // removing what is not there
      {'+', "Holdem 1", "R", true, {"RHoldem 1"}},
      {'+', "holdem 1", "R", false, {"RHoldem 1"}},  // same key, first spelling kept
      {'?', "HOLDEM 1", "R", true, {"RHoldem 1"}},
      {'?', "Holdem 1", "T", false, {"RHoldem 1"}},  // the letter is part of the key
      {'+', "Cup - Table 2", "T", true, {"RHoldem 1", "TCup - Table 2"}},
      {'+', "alpha", "R", true, {"Ralpha", "RHoldem 1", "TCup - Table 2"}},  // case ignored in the order
      {'+', "Holdem 10", "R", true, {"Ralpha", "RHoldem 1", "RHoldem 10", "TCup - Table 2"}},
      {'+', "Holdem", "R", true, {"Ralpha", "RHoldem", "RHoldem 1", "RHoldem 10", "TCup - Table 2"}},
      {'-', "HOLDEM 1", "R", true, {"Ralpha", "RHoldem", "RHoldem 10", "TCup - Table 2"}},
      {'-', "Holdem 1", "R", false, {"Ralpha", "RHoldem", "RHoldem 10", "TCup - Table 2"}},
      {'?', "Holdem 10", "R", true, {"Ralpha", "RHoldem", "RHoldem 10", "TCup - Table 2"}},
  };
  TTableKeys keys;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + " " + s.type + s.table);
    const bool result = s.op == '+'   ? keys.Add(s.table, s.type)
                        : s.op == '-' ? keys.Remove(s.table, s.type)
                                      : keys.Contains(s.table, s.type);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(keys.Keys(), s.keys);
    EXPECT_EQ(keys.Empty(), s.keys.empty());
  }
}

TEST(TableKeys, FromKeysSortsAndKeepsTheFirstOfEqualKeys) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      {{}, {}},
      {{"TSunday", "RHoldem 1", "rholdem 1"}, {"RHoldem 1", "TSunday"}},
      {{"rholdem 1", "RHoldem 1", "RHOLDEM 1"}, {"rholdem 1"}},
      {{"Tb", "TA", "Ta", "RZ"}, {"RZ", "TA", "Tb"}},
  };
  for (const auto& c : cases) {
    const TTableKeys keys = TTableKeys::FromKeys(c.in);
    EXPECT_EQ(keys.Keys(), c.out) << ::testing::PrintToString(c.in);
    // What FromKeys builds is what adding one by one builds.
    TTableKeys added;
    for (const auto& k : c.in) added.Add(k.substr(1), k.substr(0, 1));
    EXPECT_EQ(added, keys) << ::testing::PrintToString(c.in);
  }
}

TEST(TableKeys, WriteAJsonArrayOfQuotedKeys) {
  const struct {
    std::vector<std::string> keys;
    std::string json;
  } cases[] = {
      {{}, "[]"},
      {{"RHoldem 1"}, R"(["RHoldem 1"])"},
      {{"TSunday Special", "RHoldem 1"}, R"(["RHoldem 1","TSunday Special"])"},
      {{R"(RSay "hi")", R"(Rback\slash)"}, R"(["Rback\\slash","RSay \"hi\""])"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTableKeys::FromKeys(c.keys).JsonArray(), c.json);
}

TEST(TableMemberships, TheThreeListsAreIndependent) {
  TTableMemberships tables;
  tables.open.Add("Holdem 1", "R");
  tables.sitting.Add("Holdem 1", "R");
  tables.sitting.Remove("Holdem 1", "R");
  EXPECT_TRUE(tables.open.Contains("Holdem 1", "R"));
  EXPECT_TRUE(tables.sitting.Empty());
  EXPECT_TRUE(tables.waiting.Empty());
}

}  // namespace
}  // namespace vl::testing
