// The card reader and writers against any text and any codes.

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rules/cards.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view in = fuzz::Text(data, size);
  const Card c = ParseCard(in);
  if (c != kNoCard) {
    FUZZ_CHECK(IsRealCard(c));
    FUZZ_CHECK(ParseCard(CardText(c)) == c);
    FUZZ_CHECK(CardText(MakeCard(CardRank(c), CardSuit(c))) == CardText(c));
  }
  // The bytes as card codes: every real card is written as two characters
  // between brackets, hidden ones as "??".
  std::vector<Card> cards;
  for (std::size_t i = 0; i < size && i < 7; ++i) cards.push_back(static_cast<Card>(data[i] % 54));
  const std::string mask(cards.size(), size > 8 && (data[8] & 1) ? 'd' : 'u');
  const std::string text = CardListText(cards, mask);
  FUZZ_CHECK(text.size() >= 2 && text.front() == '[' && text.back() == ']');
  std::size_t shown = 0;
  for (const Card card : cards) {
    if (card == 0) break;
    ++shown;
  }
  // Two characters a card, one blank between cards.
  FUZZ_CHECK(text.size() == (shown > 0 ? 3 * shown + 1 : 2));
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string_view token = std::string_view(text).substr(1 + 3 * i, 2);
    if (IsRealCard(cards[i]) && mask[i] != 'd') FUZZ_CHECK(ParseCard(token) == cards[i]);
  }
  return 0;
}
