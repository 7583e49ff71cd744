#pragma once
// The process-wide random source that deals every card: a byte generator of
// the RC4 kind keyed once per process, uniform draws by rejection, the deck
// shuffles (which also draw the global hand number) and random hex texts.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>

#include "rules/cards.h"

namespace vl {

// The byte generator: key schedule and output step of RC4.
class TPrng {
 public:
  // Keys the state (any key length 1..256); i and j start at 0. No output
  // is discarded here.
  void SetKey(std::span<const std::uint8_t> key);
  std::uint8_t RandomByte();
  // Uniform in [0, n) for n in 1..65535; throws std::invalid_argument for 0.
  std::uint16_t RandomBelow(std::uint16_t n);
  // Fisher-Yates from the top position down, as the tables shuffle.
  void Shuffle(std::span<Card> deck);

 private:
  std::array<std::uint8_t, 256> s_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

// Uniform in [0, n) from a source of bytes: two bytes make a 16-bit value
// (first byte high), values at or above the largest multiple of n that fits
// are drawn again. The division keeps every intermediate within 32 bits.
template <class NextByte>
std::uint16_t RandomBelowFrom(NextByte&& next, std::uint16_t n) {
  if (n == 0) throw std::invalid_argument("RandomBelow: range must not be empty");
  const std::uint32_t bucket = 65536u / n;
  const std::uint32_t limit = bucket * n;
  for (;;) {
    const std::uint32_t hi = next();
    const std::uint32_t v = hi * 256u + next();
    if (v < limit) return static_cast<std::uint16_t>(v / bucket);
  }
}

// Where the shuffles take the global hand number from. The house accounts
// install theirs at start-up; until then an in-memory counter counts from 1.
class IHandNumberSource {
 public:
  virtual ~IHandNumberSource() = default;
  // Called with RandomLock held; must not take RandomLock.
  virtual std::int64_t NextHandNumber() = 0;
};

// Installs the source (nullptr restores the in-memory counter). The source
// must outlive its installation.
void SetHandNumberSource(IHandNumberSource* source);

// The lock over the process-wide generator.
std::mutex& RandomLock();

// Keys the process-wide generator from 32 clock samples mixed with kernel
// randomness (SHA-256 of them is the key) and discards 256 bytes. Runs once;
// any call of the functions below does it first if nobody has.
void InitRandom();
// The key InitRandom uses: SHA-256 of the mixed samples.
std::array<std::uint8_t, 32> GatherRandomKey();
// Rekeys the process-wide generator with a known key (schedule + 256
// discarded bytes), so that a run can be reproduced in tests.
void InitRandomWithKey(std::span<const std::uint8_t> key);

// Shuffle the deck in place under RandomLock and return the next global
// hand number, drawn inside the same hold of the lock.
std::int64_t ShuffleDeck(TCardDeck& deck);
std::int64_t ShuffleDeck6(TCardDeck6& deck);
// Uniform in [0, n), n in 1..65535; std::out_of_range otherwise.
int RandomInt(int n);
// 2 * count upper-case hex digits; count <= 0 gives "".
std::string RandomHex(int count);

}  // namespace vl
