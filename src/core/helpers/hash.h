#pragma once
// Hashes and checksums.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// SHA-256 of the text's bytes as 64 uppercase hexadecimal digits.
std::string Sha256Hex(std::string_view text);

// The stored form of a password: salt + "-" + Sha256Hex(Sha256Hex(password +
// salt)). The salt is 8 uppercase hexadecimal digits from the random source.
std::string SaltedHash(std::string_view password, std::string_view salt);

struct TSaltHash {
  std::string salt;
  std::string hash;
  bool operator==(const TSaltHash&) const = default;
};
// The text before the first "-" and up to 64 characters after it; no "-"
// gives two empty texts.
TSaltHash SplitSaltHash(std::string_view value);
// The stored form of a password hash: 8 hex digits, "-", 64 hex digits.
bool IsSaltedHashText(std::string_view value);
// True when password hashes with the stored value's salt to its hash
// (compared in constant time).
bool CheckSaltedHash(std::string_view password, std::string_view stored);
// a == b, in a time that does not depend on where they differ (secrets).
bool SameSecret(std::string_view a, std::string_view b);

// Standard CRC-32 (reflected 0xEDB88320, initial all ones, final inversion);
// pass an earlier result as crc to continue over more data.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);
// CRC-32 over the low byte of every UTF-16 code unit of the text.
std::uint32_t TextCrc32(std::string_view text);
// CRC-32 of a file's bytes; 0 when it does not exist or cannot be read.
std::uint32_t FileCrc32(const std::string& path);

}  // namespace vl
