/*
 * Builds SHA-256 hex digests and salted password hashes with OpenSSL, and CRC-32 checksums with
 * zlib. CheckSaltedHash rebuilds the stored form using the stored salt and compares the hash parts
 * with SameSecret.
 */
#include "core/helpers/hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/helpers/utf8.h"

namespace vl {

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

std::string SaltedHash(std::string_view password, std::string_view salt) {
  std::string salted(password);
  salted.append(salt);
  std::string out(salt);
  out.push_back('-');
  // The inner digest is hashed as its 64-character uppercase hex text, not as raw bytes; with an
  // 8-character salt the whole value is 73 characters.
  out.append(Sha256Hex(Sha256Hex(salted)));
  return out;
}

TSaltHash SplitSaltHash(std::string_view value) {
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return {};
  // The hash part is cut at 64 characters, and the salt never holds "-" because the split is at
  // the first one.
  return {std::string(value.substr(0, dash)), std::string(value.substr(dash + 1, 64))};
}

bool IsSaltedHashText(std::string_view value) {
  if (value.size() != 73 || value[8] != '-') return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (i != 8 && !hex) return false;
  }
  return true;
}

bool CheckSaltedHash(std::string_view password, std::string_view stored) {
  const TSaltHash parts = SplitSaltHash(stored);
  // A value with no dash, or nothing after it, never matches, even for an empty password.
  if (parts.hash.empty()) return false;
  return SameSecret(SplitSaltHash(SaltedHash(password, parts.salt)).hash, parts.hash);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // Lengths are compared first because CRYPTO_memcmp takes a single size for both buffers.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  const auto* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  // zlib takes lengths as uInt; feed very large buffers in pieces.
  while (size > 0) {
    // Pieces of at most 2^30 bytes fit zlib's uInt; crc32 continues from c, so the result equals a
    // single pass.
    const auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    c = crc32(c, p, n);
    p += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(c);
}

std::uint32_t TextCrc32(std::string_view text) {
  std::vector<unsigned char> low;
  low.reserve(text.size());
  for (char32_t cp : DecodeUtf8(text)) {
    if (cp >= 0x10000) {
      // A surrogate pair: two code units.
      const char32_t v = cp - 0x10000;
      // The high surrogate comes first, then the low one: U+1F600 gives units D83D and DE00, so
      // the bytes are 3D and 00.
      low.push_back(static_cast<unsigned char>((0xD800 + (v >> 10)) & 0xFF));
      low.push_back(static_cast<unsigned char>((0xDC00 + (v & 0x3FF)) & 0xFF));
    } else {
      low.push_back(static_cast<unsigned char>(cp & 0xFF));
    }
  }
  return Crc32(low.data(), low.size());
}

std::uint32_t FileCrc32(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::vector<char> buf(64 * 1024);
  std::uint32_t crc = 0;
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto got = in.gcount();
    // The last read stops short and sets the fail state, but gcount still gives the bytes it read.
    if (got > 0) crc = Crc32(buf.data(), static_cast<std::size_t>(got), crc);
  }
  // An empty file also gives 0, the CRC of no bytes.
  if (in.bad()) return 0;
  return crc;
}

}  // namespace vl
