// The chip amount reader and writer: whatever text is read, an accepted
// amount is whole cents and round-trips through its written form.

#include <cstdint>
#include <cstring>
#include <string>

#include "core/helpers/amount.h"
#include "fuzz_check.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  // Two different defaults tell an accepted text from a refused one.
  const TAmount a = ParseAmount(in, 1);
  const TAmount b = ParseAmount(in, 2);
  if (a == b) {
    FUZZ_CHECK(a % 100 == 0);
    const std::string text = FormatAmount(a);
    FUZZ_CHECK(ParseAmount(text, 1) == a);
    FUZZ_CHECK(FormatAmount(ParseAmount(text, 1)) == text);
    // Blanks around a number are allowed.
    FUZZ_CHECK(ParseAmount(" " + text + " ", 1) == a);
  } else {
    FUZZ_CHECK(a == 1 && b == 2);
  }
  // Any whole-cent amount from the bytes round-trips.
  if (size >= 8) {
    std::int64_t raw;
    std::memcpy(&raw, data, 8);
    const TAmount cents = (raw % 90'000'000'000'000'000LL) / 100 * 100;
    FUZZ_CHECK(ParseAmount(FormatAmount(cents), 1) == cents);
    const std::string grouped = FormatNumber2(cents);
    FUZZ_CHECK(grouped.size() >= 4 && grouped[grouped.size() - 3] == '.');
  }
  return 0;
}
