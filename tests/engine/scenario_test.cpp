// Every scenario file under scenarios/ is played through the real
// hand_replay program. A file is the program's input plus an "expect"
// object the program ignores: "stacks" (exact), "rake", "pots" (exact),
// "sitOut" (players sat out by the hand),
// "history" (lines that must appear in this order), "golden" (a file in
// golden/ holding every line, exactly), "absent" (texts no
// history line may contain) or "error" (the run must fail with a line
// containing this text).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/helpers/amount.h"
#include "core/helpers/json.h"
#include "engine/json_value.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ScenarioFiles() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(VL_SCENARIO_DIR))
    if (e.path().extension() == ".json") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Canonical JSON text of a value, for exact comparisons.
std::string Canon(const TJsonValue& v) {
  switch (v.kind) {
    case TJsonValue::Kind::kNull: return "null";
    case TJsonValue::Kind::kBool: return v.boolean ? "true" : "false";
    case TJsonValue::Kind::kNumber: return FormatAmount(ParseAmount(v.text));
    case TJsonValue::Kind::kString: return JsonQuote(v.text);
    case TJsonValue::Kind::kArray: {
      std::string s = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + Canon(v.items[i]);
      return s + "]";
    }
    case TJsonValue::Kind::kObject: {
      std::string s = "{";
      for (std::size_t i = 0; i < v.members.size(); ++i)
        s += (i ? "," : "") + JsonQuote(v.members[i].first) + ":" + Canon(v.members[i].second);
      return s + "}";
    }
  }
  return {};
}

class Scenario : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenario, PlaysAsExpected) {
  const std::string path = std::string(VL_SCENARIO_DIR) + "/" + GetParam();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const TJsonValue scenario = ParseJsonValue(text.str());
  const TJsonValue* expect = scenario.Get("expect");
  ASSERT_NE(expect, nullptr) << "no expect object";

  const std::string cmd = std::string(VL_HAND_REPLAY) + " < '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);

  if (const TJsonValue* err = expect->Get("error")) {
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find(err->text), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;
    return;
  }
  ASSERT_EQ(status, 0) << out;
  const TJsonValue result = ParseJsonValue(out);
  std::string history;
  for (const auto& line : result.Get("history")->items) history += line.text + "\n";
  SCOPED_TRACE(history);
  for (const char* field : {"stacks", "rake", "pots", "sitOut"})
    if (const TJsonValue* want = expect->Get(field)) {
      ASSERT_NE(result.Get(field), nullptr) << field;
      EXPECT_EQ(Canon(*result.Get(field)), Canon(*want)) << field;
    }
  if (const TJsonValue* lines = expect->Get("history")) {
    std::size_t at = 0;
    const auto& got = result.Get("history")->items;
    for (const auto& want : lines->items) {
      while (at < got.size() && got[at].text != want.text) ++at;
      EXPECT_LT(at, got.size()) << "missing or out of order: " << want.text;
      if (at < got.size()) ++at;
    }
  }
  // The whole language-0 text of the hand, line for line.
  if (const TJsonValue* golden = expect->Get("golden")) {
    std::ifstream file(std::string(VL_SCENARIO_DIR) + "/golden/" + golden->text, std::ios::binary);
    ASSERT_TRUE(file) << golden->text;
    std::stringstream want;
    want << file.rdbuf();
    EXPECT_EQ(history, want.str()) << golden->text;
  }
  if (const TJsonValue* absent = expect->Get("absent")) {
    for (const auto& text : absent->items)
      for (const auto& line : result.Get("history")->items) EXPECT_EQ(line.text.find(text.text), std::string::npos) << line.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Scenario, ::testing::ValuesIn(ScenarioFiles()),
                         [](const auto& info) {
                           std::string n = info.param.substr(0, info.param.size() - 5);
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace vl
