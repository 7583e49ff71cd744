/*
 * Tests the JSON writer helpers, the TNameValues name/value list and the lenient flat reader,
 * ending with round trips that feed writer output back to the reader. The writer quotes only what
 * it is asked to: JsonObject and unquoted JsonArray insert values as given. So string values must
 * pass through JsonQuote first, as the Command entry does.
 */
#include "core/helpers/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

using Strings = std::vector<std::string>;

// Quote, backslash, slash and the five short control escapes get a backslash; bytes from 0x80 up
// are copied unchanged.
TEST(JsonQuote, EscapesTheNamedCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a/b\\c", R"("a\/b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"caf\xC3\xA9 \xE2\x99\xA0", "\"caf\xC3\xA9 \xE2\x99\xA0\""},  // non-ASCII copied
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonQuote(c.text), c.expected) << c.text;
    // A long text (written another way) reads the same as its pieces.
    std::string text, expected = "\"";
    // The expected text without its surrounding quotes, e.g. plain for the second case; 30 copies
    // of the input must quote to 30 copies of this.
    const std::string inner = c.expected.substr(1, c.expected.size() - 2);
    for (int i = 0; i < 30; ++i) text += c.text, expected += inner;
    EXPECT_EQ(JsonQuote(text), expected + "\"") << c.text;
  }
}

TEST(JsonQuote, OtherControlCharactersStayValidJson) {
  EXPECT_EQ(JsonQuote(std::string("a\x01" "b\x1F" "c", 5)), R"("a\u0001b\u001Fc")");
  EXPECT_EQ(JsonQuote(std::string("\0", 1)), R"("\u0000")");
  EXPECT_EQ(JsonQuote("\x0B\x1B"), R"("\u000B\u001B")");
  EXPECT_EQ(JsonQuote("\x7F"), "\"\x7F\"");  // DEL is legal inside a JSON string
}

TEST(JsonQuote, AppendKeepsWhatWasThere) {
  std::string out = "x=";
  AppendJsonQuote(out, "a\"");
  EXPECT_EQ(out, R"(x="a\"")");
}

// The second JsonArray argument chooses whether items are quoted; false writes them raw, so B"ob
// comes out unescaped.
TEST(JsonWriter, ArraysObjectsAndBooleans) {
  const Strings items = {"Ann", "B\"ob", "12"};
  EXPECT_EQ(JsonArray(items, true), R"(["Ann","B\"ob","12"])");
  EXPECT_EQ(JsonArray(items, false), R"([Ann,B"ob,12])");
  EXPECT_EQ(JsonArray(Strings{}, true), "[]");

  TNameValues entries;
  entries.Add("Command", JsonQuote("Chat"));
  entries.Add("Amount", "12.50");
  entries.Add("List", JsonArray(items, true));
  entries.Add("Flag", JsonBool(true));
  EXPECT_EQ(JsonObject(entries),
            R"({"Command":"Chat","Amount":12.50,"List":["Ann","B\"ob","12"],"Flag":true})");
  EXPECT_EQ(JsonObject(TNameValues{}), "{}");
  EXPECT_EQ(JsonBool(false), "false");
}

// Duplicates are kept in insertion order and lookups return the first. Value's second argument is
// returned when the name is missing, and Find gives nullptr then.
TEST(TNameValues, LookupFindsTheFirstOfAName) {
  TNameValues nv{{"A", "1"}, {"B", "line1\nline2"}, {"A", "2"}};
  EXPECT_EQ(nv.size(), 3u);
  EXPECT_EQ(nv.Value("A"), "1");
  EXPECT_EQ(nv.Value("B"), "line1\nline2");
  EXPECT_TRUE(nv.Has("B"));
  EXPECT_FALSE(nv.Has("a"));  // names are case-sensitive
  EXPECT_EQ(nv.Value("C", "fallback"), "fallback");
  EXPECT_EQ(nv.Find("C"), nullptr);
  EXPECT_EQ(nv[2].second, "2");
}

TEST(ReadJsonObject, ReadsTheQuirksOfTheFlatReader) {
  struct Case {
    const char* name;
    std::string text;
    TNameValues expected;
  } cases[] = {
      {"typical", R"({"Response":"Login","ID":"AB12","PNum":7})",
       {{"Response", "Login"}, {"ID", "AB12"}, {"PNum", "7"}}},
      {"escaped quote", R"({"Text":"say \"hi\""})", {{"Text", "say \"hi\""}}},
      {"short escapes", R"({"T":"a\nb\tc\rd\be\ff\/g\\h"})", {{"T", "a\nb\tc\rd\be\ff/g\\h"}}},
      {"unicode escape not decoded", R"({"T":"\u0041"})", {{"T", "u0041"}}},
      {"raw value keeps its blank", R"({"N":12 ,"M":true})", {{"N", "12 "}, {"M", "true"}}},
      {"blanks before a value skipped", "{\"N\":  \t 5}", {{"N", "5"}}},
      {"array kept raw", R"({"A":["x","y]",3],"B":1})", {{"A", R"(["x","y]",3])"}, {"B", "1"}}},
      {"nested array ends early", R"({"A":[[1,2],[3]],"B":1})", {{"A", "[[1,2]"}, {"B", "1"}}},
      {"object kept raw", R"({"O":{"k":"}"},"B":null})", {{"O", R"({"k":"}"})"}, {"B", "null"}}},
      {"escaped quote inside raw array", R"({"A":["a\"]"],"B":2})", {{"A", R"(["a\"]"])"}, {"B", "2"}}},
      {"text after string ignored", R"({"S":"v" junk,"T":"w"})", {{"S", "v"}, {"T", "w"}}},
      {"duplicate names kept in order", R"({"A":1,"A":2})", {{"A", "1"}, {"A", "2"}}},
      {"comma and brace inside string", R"({"S":"a,b}c"})", {{"S", "a,b}c"}}},
      {"leading junk skipped", R"(xx{"A":"1"})", {{"A", "1"}}},
      {"empty raw value", R"({"A":,"B":1})", {{"A", ""}, {"B", "1"}}},
      {"empty object", "{}", {}},
      {"no object", R"("A":1)", {}},
      {"ends inside a string", R"({"A":1,"B":"unterminated)", {{"A", "1"}}},
      {"ends inside a raw value", R"({"A":"x","B":12)", {{"A", "x"}}},
      {"ends inside an array", R"({"A":"x","B":[1,2)", {{"A", "x"}}},
      {"ends after a name", R"({"A":"x","B")", {{"A", "x"}}},
      {"ends after the colon", R"({"A":"x","B":  )", {{"A", "x"}}},
      {"ends after a string", R"({"A":"x")", {{"A", "x"}}},
      {"brace ends the reading", R"({"A":1}, "B":2})", {{"A", "1"}}},
      {"line breaks kept", "{\"A\":\"l1\nl2\"}", {{"A", "l1\nl2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadJsonObject(c.text), c.expected) << c.name;
}

// With keepQuotes, string values come back inside quotes but with their inner escapes already
// decoded; numbers and arrays are unchanged.
TEST(ReadJsonObject, KeepQuotesWrapsStringValuesOnly) {
  const TNameValues nv = ReadJsonObject(R"({"Name":"Ann \"A\"","Age":30,"L":[1]})", true);
  EXPECT_EQ(nv, (TNameValues{{"Name", "\"Ann \"A\"\""}, {"Age", "30"}, {"L", "[1]"}}));
}

// The text holds every character the reader treats specially inside a string: quote, slash,
// backslash, tab, line break, brace and comma.
TEST(ReadJsonObject, ReadsWhatTheWriterWrote) {
  const std::string tricky = "quote \" slash / back \\ tab \t nl \n brace } comma ,";
  TNameValues entries;
  entries.Add("Command", JsonQuote("Chat"));
  entries.Add("Text", JsonQuote(tricky));
  entries.Add("Seat", "3");
  const TNameValues read = ReadJsonObject(JsonObject(entries));
  EXPECT_EQ(read, (TNameValues{{"Command", "Chat"}, {"Text", tricky}, {"Seat", "3"}}));
}

// Array items follow the object rules: raw items keep trailing blanks, an empty slot gives an
// empty item, and an item cut off by the end of the text is dropped.
TEST(ReadJsonArray, ReadsItems) {
  struct Case {
    const char* name;
    std::string text;
    Strings expected;
  } cases[] = {
      {"strings", R"(["a","b\"c","d\ne"])", {"a", "b\"c", "d\ne"}},
      {"raw items keep trailing blanks", "[1 , 2,true]", {"1 ", "2", "true"}},
      {"leading blanks skipped", "[ \"a\" ,  3]", {"a", "3"}},
      {"text after string ignored", R"(["a"x,"b"])", {"a", "b"}},
      {"comma and bracket inside string", R"(["a,]b"])", {"a,]b"}},
      {"empty", "[]", {}},
      {"blank", "[ ]", {}},
      {"empty string item", R"([""])", {""}},
      {"empty middle slot", "[1,,2]", {"1", "", "2"}},
      {"no array", "abc", {}},
      {"ends early in string", R"(["a","b)", {"a"}},
      {"ends early in raw", R"(["a",12)", {"a"}},
      {"unicode escape not decoded", R"(["\u00e9"])", {"u00e9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadJsonArray(c.text), c.expected) << c.name;
}

TEST(ReadJsonArray, ReadsWhatTheWriterWrote) {
  const Strings items = {"one", "t\"w/o", "", "line\nbreak", "x,]"};
  EXPECT_EQ(ReadJsonArray(JsonArray(items, true)), items);
}

}  // namespace
}  // namespace vl
