/*
 * Checks the RC4-based generator against known keystreams and against RefRc4, a second
 * implementation that is keyed the same way. Then it checks the rejection sampling in RandomBelow,
 * the top-down shuffle, and the global helpers. These are hand numbering during shuffles, locking
 * when shuffles run at the same time, hex output, and bounded integers. ScopedHandNumbers installs
 * a test source for the length of a scope. The global tests rely on InitRandomWithKey discarding
 * the first 256 keystream bytes, and the replays here mirror that discard.
 */
#include "rules/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vl {
namespace {

// Copies each character of the text into one key byte.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A second, separately written RC4 keystream to check the generator against.
class RefRc4 {
 public:
  // The standard RC4 key schedule; the key must not be empty, because its bytes are indexed by k %
  // key.size().
  explicit RefRc4(const std::vector<std::uint8_t>& key) {
    for (int k = 0; k < 256; ++k) s_[k] = k;
    int j = 0;
    for (int k = 0; k < 256; ++k) {
      j = (j + s_[k] + key[k % key.size()]) % 256;
      std::swap(s_[k], s_[j]);
    }
  }
  // One RC4 output byte: i steps by one, j adds s[i], the two entries are swapped, and the byte at
  // s[i] + s[j] mod 256 is returned.
  int Next() {
    i_ = (i_ + 1) % 256;
    j_ = (j_ + s_[i_]) % 256;
    std::swap(s_[i_], s_[j_]);
    return s_[(s_[i_] + s_[j_]) % 256];
  }
  // Uniform below n by the same rejection rule, written out plainly.
  int Below(int n) {
    // Two bytes form a 16-bit value, high byte first. Values at or above the largest multiple of n
    // are thrown away and drawn again, so every result has the same number of accepted values.
    for (;;) {
      const int first = Next();
      const int v = first * 256 + Next();
      // For example, n = 52 gives a bucket of 1260 and a cut of 65520; 65519 / 1260 gives 51.
      const int bucket = 65536 / n;
      if (v < bucket * n) return v / bucket;
    }
  }
  template <std::size_t N>
  void Shuffle(std::array<Card, N>& deck) {
    // A Fisher-Yates shuffle from the top down: for each size k from N to 2, a random index below
    // k is swapped into place k - 1.
    for (int k = static_cast<int>(N); k >= 2; --k) std::swap(deck[Below(k)], deck[k - 1]);
  }

 private:
  std::array<int, 256> s_{};
  int i_ = 0;
  int j_ = 0;
};

// Installs a hand number source for a scope.
class ScopedHandNumbers {
 public:
  // Installs the global source and clears it to null on destruction, so that a failing test does
  // not leave it installed.
  explicit ScopedHandNumbers(IHandNumberSource& s) { SetHandNumberSource(&s); }
  ~ScopedHandNumbers() { SetHandNumberSource(nullptr); }
};

class CountFrom final : public IHandNumberSource {
 public:
  explicit CountFrom(std::int64_t last) : last_(last) {}
  // Pre-increment, so the first number handed out is last + 1.
  std::int64_t NextHandNumber() override { return ++last_; }

 private:
  std::int64_t last_;
};

TEST(Prng, KnownKeystreams) {
  struct Case {
    std::string_view key;
    std::vector<int> stream;
  };
  const Case cases[] = {
      {"Key", {0xEB, 0x9F, 0x77, 0x81, 0xB7, 0x34, 0xCA, 0x72, 0xA7, 0x19}},
      {"Wiki", {0x60, 0x44, 0xDB, 0x6D, 0x41, 0xB7}},
      {"Secret", {0x04, 0xD4, 0x6B, 0x05, 0x3C, 0xA8, 0x7B, 0x59}},
  };
  for (const auto& c : cases) {
    // A fresh generator for each key, so each keystream starts from its first byte.
    TPrng prng;
    prng.SetKey(Bytes(c.key));
    for (int expected : c.stream) EXPECT_EQ(prng.RandomByte(), expected) << c.key;
  }
}

TEST(Prng, LongKeyMatchesASecondImplementation) {
  std::vector<std::uint8_t> key(32);
  // The uint8 counter wraps, so the key runs 200 to 255 and then 0 to 7.
  std::iota(key.begin(), key.end(), std::uint8_t{200});  // wraps past 255
  TPrng prng;
  prng.SetKey(key);
  RefRc4 ref(key);
  // SetKey alone discards nothing: the generator's first byte must equal the reference's first
  // byte.
  for (int k = 0; k < 4096; ++k) ASSERT_EQ(prng.RandomByte(), ref.Next()) << k;
}

TEST(Prng, RefusesBadKeys) {
  TPrng prng;
  // An empty key and a 257-byte key both throw.
  EXPECT_THROW(prng.SetKey({}), std::invalid_argument);
  EXPECT_THROW(prng.SetKey(std::vector<std::uint8_t>(257)), std::invalid_argument);
}

// RandomBelow over a scripted byte stream: which values are drawn again and
// what each accepted value maps to.
TEST(RandomBelow, RejectsOnlyTheIncompleteLastBucket) {
  struct Case {
    std::uint16_t n;
    std::vector<std::uint8_t> bytes;
    int expected;
  };
  // Each case lists exactly the bytes its draw should use, including any values that are drawn
  // again.
  const Case cases[] = {
      {52, {0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xEF}, 51},  // 65520 and 65535 drawn again, 65519 -> 51
      {52, {0x00, 0x00}, 0},
      {52, {0x04, 0xEC}, 1},            // 1260 starts the second value
      {1, {0xFF, 0xFF}, 0},             // two bytes taken even for one value
      {2, {0xFF, 0xFF}, 1},             // powers of two never reject
      {16, {0xFF, 0xFF}, 15},
      {32, {0x80, 0x00}, 16},
      {65535, {0xFF, 0xFF, 0xFF, 0xFE}, 65534},  // large n: no overflow in the arithmetic
      {40000, {0x9C, 0x40, 0x9C, 0x3F}, 39999},  // 40000 rejected
  };
  for (const auto& c : cases) {
    std::size_t next = 0;
    // at() throws if the draw asks for more bytes than the script holds, and the count below
    // catches any bytes left unused.
    const int got = RandomBelowFrom([&] { return c.bytes.at(next++); }, c.n);
    EXPECT_EQ(got, c.expected) << "n=" << c.n;
    EXPECT_EQ(next, c.bytes.size()) << "n=" << c.n;
  }
}

TEST(RandomBelow, EveryResultIsEquallyLikely) {
  for (std::uint16_t n : {3, 36, 52, 1000, 40000}) {
    std::vector<int> hits(n);
    int accepted = 0;
    for (int v = 0; v < 65536; ++v) {
      // One value followed by a zero value for when v is drawn again.
      std::array<std::uint8_t, 4> script = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 0, 0};
      std::size_t next = 0;
      // A rejected v falls through to the value 0, which is always accepted; next == 2 therefore
      // means v was accepted on the first draw.
      const int r = RandomBelowFrom([&] { return script[next++]; }, n);
      if (next == 2) {
        ++hits[r];
        ++accepted;
      }
    }
    // For example, n = 3 has a bucket of 21845, so 65535 values are accepted and only 65535 is
    // drawn again.
    EXPECT_EQ(accepted, 65536 / n * n) << n;
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [&](int h) { return h == 65536 / n; })) << n;
  }
}

TEST(RandomBelow, RefusesAnEmptyRange) {
  TPrng prng;
  prng.SetKey(Bytes("Key"));
  EXPECT_THROW(prng.RandomBelow(0), std::invalid_argument);
}

TEST(Shuffle, IsFisherYatesFromTheTopOverTheKeystream) {
  const auto key = Bytes("shuffle");
  TPrng prng;
  prng.SetKey(key);
  RefRc4 ref(key);
  // Both decks are shuffled twenty times in a row, so each round begins from the order the last
  // round left.
  TCardDeck deck = NewDeck();
  TCardDeck expected = NewDeck();
  for (int round = 0; round < 20; ++round) {
    prng.Shuffle(deck);
    ref.Shuffle(expected);
    ASSERT_EQ(deck, expected) << round;
  }
}

TEST(Shuffle, DecksStayPermutations) {
  TCardDeck6 deck6 = NewDeck6();
  // The 36-card deck starts out as cards 17 to 52 in order.
  for (int k = 0; k < 36; ++k) ASSERT_EQ(deck6[k], 17 + k);
  TCardDeck deck = NewDeck();
  for (int round = 0; round < 200; ++round) {
    ShuffleDeck(deck);
    ShuffleDeck6(deck6);
  }
  TCardDeck sorted = deck;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, NewDeck());
  TCardDeck6 sorted6 = deck6;
  std::sort(sorted6.begin(), sorted6.end());
  EXPECT_EQ(sorted6, NewDeck6());
  // After 200 shuffles the full deck is expected to differ from the new order; this check is
  // probabilistic, not certain.
  EXPECT_NE(deck, NewDeck());
}

TEST(Shuffle, ReturnsTheNextHandNumber) {
  CountFrom source(10451);
  ScopedHandNumbers scope(source);
  TCardDeck deck = NewDeck();
  TCardDeck6 deck6 = NewDeck6();
  // Each shuffle takes the next number from the installed source, whichever deck size it is.
  EXPECT_EQ(ShuffleDeck(deck), 10452);
  EXPECT_EQ(ShuffleDeck6(deck6), 10453);
}

// Two tables shuffling at once: every shuffle with its hand number is one
// hold of the lock, so replaying the keystream in hand-number order gives
// back exactly the decks each table got.
TEST(Shuffle, ConcurrentShufflesGetHandNumbersInShuffleOrder) {
  const auto key = Bytes("two tables");
  // A known key and the 256-byte discard give a keystream that can be replayed below.
  InitRandomWithKey(key);
  CountFrom source(500);
  ScopedHandNumbers scope(source);

  struct Record {
    std::int64_t hand;
    int table;
    TCardDeck deck;
  };
  constexpr int kRounds = 2000;
  std::array<std::vector<Record>, 2> records;
  std::vector<std::thread> tables;
  for (int t = 0; t < 2; ++t) {
    tables.emplace_back([t, &records] {
      TCardDeck deck = NewDeck();
      for (int k = 0; k < kRounds; ++k) {
        const std::int64_t hand = ShuffleDeck(deck);
        records[t].push_back({hand, t, deck});
      }
    });
  }
  for (auto& th : tables) th.join();

  std::vector<Record> all = records[0];
  all.insert(all.end(), records[1].begin(), records[1].end());
  std::sort(all.begin(), all.end(), [](const Record& a, const Record& b) { return a.hand < b.hand; });
  // The numbers must run from 501 with no gaps or repeats across both threads, 4000 shuffles in
  // all.
  for (std::size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k].hand, 501 + static_cast<std::int64_t>(k));

  RefRc4 ref(key);
  // The reference skips the same 256 bytes that InitRandomWithKey discards.
  for (int k = 0; k < 256; ++k) ref.Next();
  std::array<TCardDeck, 2> replay = {NewDeck(), NewDeck()};
  for (const auto& r : all) {
    // Replaying each table's shuffles in hand-number order rebuilds each deck only if every
    // shuffle and its hand number were taken together under the lock.
    ref.Shuffle(replay[r.table]);
    ASSERT_EQ(replay[r.table], r.deck) << "hand " << r.hand;
  }
}

TEST(Shuffle, ReleasesTheLockWhenTheHandNumberFails) {
  class Failing final : public IHandNumberSource {
   public:
    std::int64_t NextHandNumber() override { throw std::runtime_error("accounts closed"); }
  } failing;
  ScopedHandNumbers scope(failing);
  TCardDeck deck = NewDeck();
  EXPECT_THROW(ShuffleDeck(deck), std::runtime_error);
  // If try_lock succeeds, the lock was released while the exception left ShuffleDeck.
  ASSERT_TRUE(RandomLock().try_lock());
  RandomLock().unlock();
  // The generator still works after the failed shuffle.
  EXPECT_EQ(RandomHex(2).size(), 4u);
}

TEST(RandomHex, UpperCaseDigitsTwoPerByte) {
  InitRandomWithKey(Bytes("Key"));
  // The first bytes after the 256 discarded ones, from the second implementation.
  RefRc4 ref(Bytes("Key"));
  for (int k = 0; k < 256; ++k) ref.Next();
  std::string expected;
  for (int k = 0; k < 10; ++k) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int b = ref.Next();
    // Each byte becomes two upper-case hex digits, high nibble first.
    expected += {kHex[b >> 4], kHex[b & 15]};
  }
  EXPECT_EQ(RandomHex(10), expected);

  const std::string salt = RandomHex(4);
  EXPECT_EQ(salt.size(), 8u);
  EXPECT_EQ(salt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // A count of zero or below gives an empty string.
  EXPECT_EQ(RandomHex(0), "");
  EXPECT_EQ(RandomHex(-3), "");
}

TEST(RandomInt, StaysInRangeAndRefusesBadRanges) {
  // A range of one can only give 0.
  EXPECT_EQ(RandomInt(1), 0);
  std::map<int, int> seen;
  // 2000 draws over nine values are expected to hit each value from 0 to 8 at least once.
  for (int k = 0; k < 2000; ++k) ++seen[RandomInt(9)];
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen.begin()->first, 0);
  EXPECT_EQ(seen.rbegin()->first, 8);
  EXPECT_LT(RandomInt(65535), 65535);
  // Ranges below 1 or above 65535 throw out_of_range.
  for (int bad : {0, -1, 65536}) {
    EXPECT_THROW(RandomInt(bad), std::out_of_range) << bad;
  }
}

TEST(InitRandom, GatheredKeysDiffer) {
  // Two gathered keys are expected to differ.
  const auto first = GatherRandomKey();
  const auto second = GatherRandomKey();
  EXPECT_NE(first, second);
  InitRandom();  // keys once; later calls change nothing and never fail
  InitRandom();
  EXPECT_EQ(RandomHex(4).size(), 8u);
}

}  // namespace
}  // namespace vl
