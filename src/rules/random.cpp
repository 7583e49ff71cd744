/*
 * Implements the RC4-style byte generator, rejection-sampled draws and a top-down Fisher-Yates
 * shuffle, plus the one process-wide generator. A function-local RandomState holds the mutex, the
 * generator and the keyed flag. Each public draw takes the lock, keys the generator once from
 * GatherRandomKey if needed, then draws. Deck shuffles also take the next hand number from the
 * installed source while still holding the lock, so each shuffle is paired with exactly one
 * number.
 */
#include "rules/random.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/entropy.h"

namespace vl {

void TPrng::SetKey(std::span<const std::uint8_t> key) {
  // An empty key or one over 256 bytes throws. Shorter keys repeat cyclically: a 32-byte key is
  // read eight times over the 256 steps.
  if (key.empty() || key.size() > 256) throw std::invalid_argument("random key must be 1 to 256 bytes");
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    // The uint8_t casts make j wrap mod 256, as the schedule needs.
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
  i_ = 0;
  j_ = 0;
}

std::uint8_t TPrng::RandomByte() {
  // i advances before it is used, wrapping 255 to 0 through its byte type.
  ++i_;
  j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
  std::swap(s_[i_], s_[j_]);
  return s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
}

std::uint16_t TPrng::RandomBelow(std::uint16_t n) {
  return RandomBelowFrom([this] { return RandomByte(); }, n);
}

void TPrng::Shuffle(std::span<Card> deck) {
  // Position k - 1 receives a uniform pick from [0, k), and k stops at 2. Decks of fewer than two
  // cards are left unchanged. For a 52-card deck, the first swap moves a pick from 0..51 into
  // position 51.
  for (std::size_t k = deck.size(); k >= 2; --k) {
    const std::uint16_t r = RandomBelow(static_cast<std::uint16_t>(k));
    std::swap(deck[r], deck[k - 1]);
  }
}

namespace {

class CounterSource final : public IHandNumberSource {
 public:
  // The atomic increment makes the first number 1 and never repeats a number.
  std::int64_t NextHandNumber() override { return ++last_; }

 private:
  std::atomic<std::int64_t> last_{0};
};

CounterSource gCounter;
// Points at the counter until SetHandNumberSource installs another source.
std::atomic<IHandNumberSource*> gHandNumbers{&gCounter};

struct RandomState {
  std::mutex lock;
  TPrng prng;
  bool keyed = false;  // guarded by lock
};

// A function-local static is created once, thread-safely, on first use.
RandomState& State() {
  static RandomState state;
  return state;
}

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  // Both a failing EVP_Digest and an unexpected digest length throw, so a short key is never used.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::runtime_error("SHA-256 of the random key failed");
  }
  return digest;
}

// 32 samples of the fast clock's low byte, each mixed with a kernel random
// byte so that the key cannot be guessed from the machine's timing. The
// sleeps in between only let the clock move on.
std::array<std::uint8_t, 32> GatherKeyMaterial() {
  std::array<std::uint8_t, 32> kernel{};
  KernelRandomBytes(kernel.data(), kernel.size());
  // The jitter only picks the 1 to 3 ms sleeps. It never enters the key bytes.
  std::minstd_rand jitter(static_cast<std::uint32_t>(TickCount()));
  std::uniform_int_distribution<int> pause(1, 3);
  std::array<std::uint8_t, 32> samples{};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    samples[k] = static_cast<std::uint8_t>(HighResClockLowByte() ^ kernel[k]);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(jitter)));
  }
  return samples;
}

void KeyLocked(RandomState& st, std::span<const std::uint8_t> key) {
  st.prng.SetKey(key);
  // The first 256 output bytes are discarded after keying.
  for (int k = 0; k < 256; ++k) st.prng.RandomByte();
  st.keyed = true;
}

void EnsureKeyedLocked(RandomState& st) {
  // Keys only on the first call. InitRandomWithKey rekeys regardless of the flag.
  if (!st.keyed) KeyLocked(st, GatherRandomKey());
}

template <std::size_t N>
std::int64_t ShuffleLocked(std::array<Card, N>& deck) {
  RandomState& st = State();
  std::lock_guard guard(st.lock);
  EnsureKeyedLocked(st);
  st.prng.Shuffle(deck);
  // Drawn before the lock is released, so the hand number belongs to this shuffle. The source must
  // not take RandomLock.
  return gHandNumbers.load()->NextHandNumber();
}

}  // namespace

std::array<std::uint8_t, 32> GatherRandomKey() { return Sha256(GatherKeyMaterial()); }

void SetHandNumberSource(IHandNumberSource* source) { gHandNumbers.store(source ? source : &gCounter); }

std::mutex& RandomLock() { return State().lock; }

void InitRandom() {
  RandomState& st = State();
  std::lock_guard guard(st.lock);
  EnsureKeyedLocked(st);
}

void InitRandomWithKey(std::span<const std::uint8_t> key) {
  RandomState& st = State();
  std::lock_guard guard(st.lock);
  KeyLocked(st, key);
}

std::int64_t ShuffleDeck(TCardDeck& deck) { return ShuffleLocked(deck); }
std::int64_t ShuffleDeck6(TCardDeck6& deck) { return ShuffleLocked(deck); }

int RandomInt(int n) {
  // The range is checked before the lock is taken, so a bad n throws without touching the
  // generator.
  if (n < 1 || n > 65535) {
    throw std::out_of_range("RandomInt: range must be 1 to 65535, got " + std::to_string(n));
  }
  RandomState& st = State();
  std::lock_guard guard(st.lock);
  EnsureKeyedLocked(st);
  return st.prng.RandomBelow(static_cast<std::uint16_t>(n));
}

std::string RandomHex(int count) {
  if (count <= 0) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Each byte fills two characters, high nibble first. For example, count 3 gives 6 hex digits.
  std::string out(static_cast<std::size_t>(count) * 2, '0');
  RandomState& st = State();
  std::lock_guard guard(st.lock);
  EnsureKeyedLocked(st);
  for (std::size_t k = 0; k < out.size(); k += 2) {
    const std::uint8_t b = st.prng.RandomByte();
    out[k] = kHex[b >> 4];
    out[k + 1] = kHex[b & 0x0F];
  }
  return out;
}

}  // namespace vl
