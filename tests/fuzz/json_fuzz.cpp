// The flat JSON object and array readers against any message text.

#include <string>
#include <vector>

#include "core/helpers/json.h"
#include "fuzz_check.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);

  const TNameValues plain = ReadJsonObject(in);
  const TNameValues quoted = ReadJsonObject(in, true);
  // Keeping the quotes changes the string values only, and only by them.
  FUZZ_CHECK(plain.size() == quoted.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    FUZZ_CHECK(plain[i].first == quoted[i].first);
    FUZZ_CHECK(plain[i].first.find('"') == std::string::npos);
    const std::string& q = quoted[i].second;
    FUZZ_CHECK(q == plain[i].second || q == "\"" + plain[i].second + "\"");
  }
  // What was read, written back as strings, reads back the same.
  TNameValues written;
  TNameValues expected;
  for (const auto& [name, value] : plain) {
    if (!fuzz::JsonSafe(value)) continue;
    written.Add(name, JsonQuote(value));
    expected.Add(name, value);
  }
  FUZZ_CHECK(ReadJsonObject(JsonObject(written)) == expected);

  const std::vector<std::string> items = ReadJsonArray(in);
  std::vector<std::string> safe;
  for (const auto& item : items)
    if (fuzz::JsonSafe(item)) safe.push_back(item);
  FUZZ_CHECK(ReadJsonArray(JsonArray(safe, true)) == safe);
  return 0;
}
