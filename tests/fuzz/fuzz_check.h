#pragma once
// What every fuzz target shares: a property that does not hold stops the
// run with the input, as a crash would.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace vl::fuzz {

inline std::string_view Text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Only the control characters JSON's short escapes stand for survive a
// trip through the writer and the forgiving reader.
inline bool JsonSafe(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\b' && b != '\t' && b != '\n' && b != '\f' && b != '\r') return false;
  }
  return true;
}

}  // namespace vl::fuzz
