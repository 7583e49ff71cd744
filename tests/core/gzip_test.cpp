/*
 * Checks that GzipCompress output is a complete gzip member that a separate inflater restores.
 * Also checks which Accept-Encoding headers AcceptsGzip accepts.
 */
#include "core/helpers/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "gunzip.h"

namespace vl {
namespace {

using testing::Gunzip;

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const unsigned char> Bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Gzip, CompressesToAMemberABrowserInflatesBack) {
  std::string script;
  for (int i = 0; i < 4000; ++i) script += "function f" + std::to_string(i % 37) + "(a, b) { return a + b; }\n";
  const std::string gz = GzipCompress(Bytes(script));
  // 18 bytes is the smallest gzip member: a 10-byte header plus an 8-byte trailer.
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  EXPECT_LT(gz.size() * 10, script.size());
  EXPECT_EQ(Gunzip(gz), script);
  // Empty and incompressible inputs still make whole members.
  EXPECT_EQ(Gunzip(GzipCompress({})), "");
  std::string noise;
  unsigned x = 12345;
  // The top byte of a linear congruential generator gives data that barely compresses.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  EXPECT_EQ(Gunzip(GzipCompress(Bytes(noise))), noise);
}

// gzip or x-gzip in any letter case, or *, is accepted unless it has q=0. An explicit gzip;q=0
// overrides *, and gzipper is no match.
TEST(Gzip, AcceptEncodingHeaders) {
  const struct {
    const char* header;
    bool gzip;
  } cases[] = {
      {"gzip, deflate, br, zstd", true},
      {"deflate, GZIP", true},
      {"x-gzip", true},
      {"br;q=1.0, gzip;q=0.8, *;q=0.1", true},
      {"*", true},
      {"", false},
      {"identity", false},
      {"deflate, br", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000, br", false},
      {"*, gzip;q=0", false},
      {"*;q=0", false},
      {"gzipper", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptsGzip(c.header), c.gzip) << "'" << c.header << "'";
}

}  // namespace
}  // namespace vl
