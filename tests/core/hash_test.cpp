#include "core/helpers/hash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vl {
namespace {

TEST(Sha256Hex, UppercaseHexOfTheBytes) {
  EXPECT_EQ(Sha256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(Sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(Sha256Hex("\xC3\xA9"),  // UTF-8 bytes of U+00E9
            "4A99557E4033C3539DE2EB65472017CAD5F9557F7A0625A09F1C3F6E2BA69C4C");
}

TEST(SaltedHash, StoredFormSplitsAndChecks) {
  const std::string stored = SaltedHash("secret", "0A1B2C3D");
  EXPECT_EQ(stored, "0A1B2C3D-" + Sha256Hex(Sha256Hex("secret0A1B2C3D")));
  EXPECT_EQ(stored.size(), 8u + 1 + 64);
  EXPECT_EQ(SplitSaltHash(stored), (TSaltHash{"0A1B2C3D", Sha256Hex(Sha256Hex("secret0A1B2C3D"))}));
  EXPECT_TRUE(CheckSaltedHash("secret", stored));
  EXPECT_FALSE(CheckSaltedHash("Secret", stored));
  EXPECT_FALSE(CheckSaltedHash("secret", "0A1B2C3D"));  // no hash part
  EXPECT_FALSE(CheckSaltedHash("", ""));

  struct Case {
    std::string value;
    TSaltHash expected;
  } cases[] = {
      {"", {}},
      {"nodash", {}},
      {"AB-CD", {"AB", "CD"}},
      {"-CD", {"", "CD"}},
      {"AB-", {"AB", ""}},
      {"AB-" + std::string(70, 'F'), {"AB", std::string(64, 'F')}},  // at most 64 after the dash
      {"AB-CD-EF", {"AB", "CD-EF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSaltHash(c.value), c.expected) << c.value;
}

TEST(Crc32, StandardChecksums) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Crc32("6789", 4, Crc32("12345", 5)), 0xCBF43926u);  // continued
  EXPECT_EQ(TextCrc32("123456789"), 0xCBF43926u);
  // Low byte of each character: U+00E9 is one byte 0xE9, U+0141 gives 0x41.
  EXPECT_EQ(TextCrc32("\xC3\xA9"), Crc32("\xE9", 1));
  EXPECT_EQ(TextCrc32("\xC5\x81"), Crc32("A", 1));
  // A character beyond U+FFFF is two code units (D83D DE0A for U+1F60A).
  EXPECT_EQ(TextCrc32("\xF0\x9F\x98\x8A"), Crc32("\x3D\x0A", 2));
}

TEST(FileCrc32, ChecksumsFileBytes) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vl_hash_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "data.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out << "123456789";
  }
  EXPECT_EQ(FileCrc32(file.string()), 0xCBF43926u);

  const std::string big(200'000, 'x');  // more than one read
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << big;
  }
  EXPECT_EQ(FileCrc32(file.string()), Crc32(big.data(), big.size()));

  EXPECT_EQ(FileCrc32((dir / "missing.bin").string()), 0u);
  EXPECT_EQ(FileCrc32(dir.string()), 0u);  // a folder cannot be read
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl
