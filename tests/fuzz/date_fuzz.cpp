// The date and time readers against any text: what is read is written back
// the same, and the checks agree with the reader.

#include <string>

#include "core/helpers/datetime.h"
#include "fuzz_check.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const TDateTime t = ParseDateTime(in);
  if (t != 0) {
    const std::string text = FormatDateTime(19, t);
    FUZZ_CHECK(text.size() == 19);
    FUZZ_CHECK(ParseDateTime(text) == t);
    FUZZ_CHECK(t % 1000 == 0);  // seconds are the finest part read
  }
  if (IsDateTimeText(in)) FUZZ_CHECK(in.size() == 16);
  for (int length : {10, 16, 19, 23}) FUZZ_CHECK(FormatDateTime(length, t).size() == static_cast<std::size_t>(length));
  const std::string utc = LocalTextToUtc(in);
  FUZZ_CHECK(utc.size() == 19);
  return 0;
}
