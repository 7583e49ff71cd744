/*
 * Plays one poker hand as a coroutine on TState: Play places the button and blinds, posts forced
 * bets, deals, runs each betting round, may run the board twice, awards every pot and writes the
 * summary and replay record, suspending whenever it waits for a player or a pause. THandEngine
 * owns the seats (out_), the result and the wait state, and TState works on them by reference.
 * Start launches Play, Tick, Act, SitOut and the other calls feed it time and player input, and
 * Resume continues whichever coroutine last suspended, rethrowing an exception that ended the
 * hand. Everything the hand produces reaches THandListener as history and chat lines, chip moves
 * and TTableMsg messages, whose short fields are written into a JSON buffer as they are added so
 * that WriteFieldJson and AppendEachFieldJson can copy them in runs. Language texts come from
 * per-thread caches, so TakeWords must run at the start of every call that can resume the hand,
 * before any text is read.
 */
#include "engine/hand_engine.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "engine/hand_task.h"
#include "lang/lang_list.h"
#include "rules/hand_mask.h"
#include "rules/hand_text.h"

namespace vl {

using engine_detail::TStep;

// Keeps every byte from 0x20 up except DEL (0x7F), so bytes of multibyte UTF-8 (all 0x80 or above)
// pass through and only control bytes are dropped; names, site and table names are cleaned with it
// before they enter any text.
std::string StripControl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  return out;
}

namespace {

// The bytes a JSON string escapes.
constexpr std::array<bool, 256> kJsonEscaped = [] {
  // The table starts all false; control bytes 0x00 to 0x1F are marked, then the quote, slash and
  // backslash, while bytes 0x7F and above stay unmarked.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = true;
  // Marking '/' means any text containing a slash is treated as needing escapes and takes the
  // general path, not the short one.
  t['"'] = t['/'] = t['\\'] = true;
  return t;
}();

// A text that goes out between quotes as it is (no byte JSON escapes).
bool PlainJsonText(std::string_view text) {
  // Scans every byte through the table; an empty text has nothing to scan and counts as plain.
  for (const char c : text)
    if (kJsonEscaped[static_cast<unsigned char>(c)]) return false;
  return true;
}

// "00" to "99".
constexpr std::array<char, 200> kTwoDigits = [] {
  // Entry 2*i holds the tens digit of i and 2*i+1 its ones digit, so i = 47 gives t[94] = '4' and
  // t[95] = '7'; two digits are copied at once from there.
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Negative values and values of 10^8 or more come here; to_chars needs at most 20 bytes for any
// int64, inside the 24 given, and keeping this call out of line leaves WriteInt's inlined body to
// the table lookups.
[[gnu::noinline]] char* WriteLongInt(char* p, std::int64_t v) { return std::to_chars(p, p + 24, v).ptr; }

// Exactly four digits.
[[gnu::always_inline]] inline char* WriteFourDigits(char* p, std::int64_t v) {
  // v must be 0 to 9999; leading zeros are written, so 305 gives "0305", which is what the low
  // half of an eight-digit number needs.
  p = std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * (v / 100))], 2, p);
  return std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * (v % 100))], 2, p);
}

// Writes v in decimal with no leading zeros and returns the end; the caller's buffer must hold up
// to 24 bytes for the out-of-line case.
[[gnu::always_inline]] inline char* WriteInt(char* p, std::int64_t v) {
  // Seats, cards, counts and chip counts: mostly below 10000; hand values
  // below 10^8.
  if (v < 0 || v >= 100'000'000) return WriteLongInt(p, v);
  // Five to eight digits: the high part (v / 10000) is written without leading zeros, then the low
  // four digits with them; 1234567 writes "123" as '1' plus "23", then "4567".
  if (v >= 10000) {
    const std::int64_t high = v / 10000;
    if (high >= 1000) p = WriteFourDigits(p, high);
    else if (high >= 100) {
      *p++ = static_cast<char>('0' + high / 100);
      p = std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * (high % 100))], 2, p);
    } else if (high >= 10) {
      p = std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * high)], 2, p);
    } else {
      *p++ = static_cast<char>('0' + high);
    }
    return WriteFourDigits(p, v % 10000);
  }
  // One digit has no table entry to copy from, so it is written directly.
  if (v < 10) {
    *p++ = static_cast<char>('0' + v);
    return p;
  }
  // Three or four digits: the top one or two digits first, then the last two from the table; 305
  // writes '3' and then "05".
  if (v >= 100) {
    const std::int64_t high = v / 100;
    v %= 100;
    if (high >= 10) p = std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * high)], 2, p);
    else *p++ = static_cast<char>('0' + high);
  }
  // Here v is 0 to 99, either the whole number (10 to 99) or the remainder after the leading
  // digits, so the table's leading zero is wanted.
  return std::copy_n(&kTwoDigits[static_cast<std::size_t>(2 * v)], 2, p);
}

// Copies a short text (a field name) without a call: two overlapping
// moves, so no byte beyond the text is read.
[[gnu::always_inline]] inline char* CopyShort(char* p, const char* s, std::size_t n) {
  // For 8 to 16 bytes the first and last eight are copied, and for n = 10 they overlap on bytes 2
  // to 7, which are simply written twice with the same values; 4 to 7 uses two four-byte moves the
  // same way, under 4 goes byte by byte (nothing for 0), and over 16 falls back to memcpy.
  if (n >= 8 && n <= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(p, &a, 8);
    std::memcpy(p + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &b, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
  } else {
    std::memcpy(p, s, n);
  }
  return p + n;
}

// The longest name and text a field is written with in one go.
constexpr std::size_t kShortName = 48, kShortText = 64;
// Room a number, amount or yes/no value takes at most.
constexpr std::size_t kNumberRoom = 24;

// Writes `,"name":`, four bytes plus the name, with no bound check: callers reserve name size plus
// 4 plus room for the value; every field begins with the comma, so a message body is a run of such
// fields.
[[gnu::always_inline]] inline char* WriteKey(char* p, std::string_view name) {
  *p++ = ',';
  *p++ = '"';
  p = CopyShort(p, name.data(), name.size());
  *p++ = '"';
  *p++ = ':';
  return p;
}

// Writes a field's value into room the caller reserved (kNumberRoom).
[[gnu::always_inline]] inline char* WriteNumber(char* p, TFieldKind kind, std::int64_t v) {
  switch (kind) {
    // Whole chips (most bets and stacks, and every zero) read as their count.
    case TFieldKind::fkAmount: {
      // An amount that is non-negative and an exact multiple of kChip is written as its whole-chip
      // count through WriteInt; any negative or fractional amount goes to WriteAmount.
      const std::int64_t chips = v / kChip;
      return v >= 0 && chips * kChip == v ? WriteInt(p, chips) : WriteAmount(p, v);
    }
    // Yes/no is written as a quoted JSON string, five or four bytes including the quotes, not as a
    // JSON boolean.
    case TFieldKind::fkYesNo: return v ? std::copy_n("\"Yes\"", 5, p) : std::copy_n("\"No\"", 4, p);
    default: return WriteInt(p, v);
  }
}

// fkRaw and fkLangJson are already JSON and are copied as they are; only fkText and fkLang values
// get quotes around them.
bool Quoted(TFieldKind kind) { return kind == TFieldKind::fkText || kind == TFieldKind::fkLang; }

// A text field's value that needs no escape and fits the short buffer.
bool ShortText(TFieldKind kind, std::string_view name, std::string_view text) {
  // The escape check matters only for quoted kinds, since a raw or JSON value is written byte for
  // byte anyway; both limits keep the key and value inside WriteFieldJson's 120-byte buffer.
  return name.size() <= kShortName && text.size() <= kShortText && (!Quoted(kind) || PlainJsonText(text));
}

// Callers must have checked ShortText first: nothing is escaped here, and the bytes written are
// the value plus two quotes when quoted.
[[gnu::always_inline]] inline char* WriteShortText(char* p, TFieldKind kind, std::string_view text) {
  // Raw and JSON values are written unquoted.
  if (!Quoted(kind)) return std::copy(text.begin(), text.end(), p);
  *p++ = '"';
  p = text.size() <= 16 ? CopyShort(p, text.data(), text.size()) : std::copy(text.begin(), text.end(), p);
  *p++ = '"';
  return p;
}

}  // namespace

// Writes one field as `,"Name":value` for the given language; used for fields that were not
// written into the message's JSON when added, such as texts that differ by language.
void engine_detail::WriteFieldJson(std::string& out, const TTableMsg& msg, const TMsgField& f, int language) {
  // A message is mostly short fields: ,"Name":value is written in one buffer
  // and appended at once; a long name or text takes the general path.
  std::string_view text;
  // Text values come from the message's own store, or, for per-language fields, from the TLangText
  // the field's number indexes in msg.texts, taken in the requested language.
  switch (f.kind) {
    case TFieldKind::fkText:
    case TFieldKind::fkRaw: text = msg.Text(f); break;
    case TFieldKind::fkLang:
    case TFieldKind::fkLangJson: text = (*msg.texts[f.number])[language]; break;
    default: break;
  }
  // Integers, amounts and yes/no values need no text and always fit kNumberRoom bytes.
  const bool number = f.kind == TFieldKind::fkInt || f.kind == TFieldKind::fkAmount || f.kind == TFieldKind::fkYesNo;
  // 48 name bytes plus 64 text bytes plus 8 covers the four key bytes and two quotes the short
  // path writes.
  char buf[kShortName + kShortText + 8];
  // A number needs only a short enough name; a text also needs to be short and, when quoted, free
  // of bytes JSON escapes.
  if (number ? f.name.size() <= kShortName : ShortText(f.kind, f.name, text)) {
    char* p = WriteKey(buf, f.name);
    p = number ? WriteNumber(p, f.kind, f.number) : WriteShortText(p, f.kind, text);
    out.append(buf, static_cast<std::size_t>(p - buf));
    return;
  }
  // General path: the name is appended as it is, with no escaping, and the value is written
  // separately.
  out += ",\"";
  out += f.name;
  out += "\":";
  // The number still goes through the stack buffer, written from its start since no key is in it.
  if (number) out.append(buf, static_cast<std::size_t>(WriteNumber(buf, f.kind, f.number) - buf));
  else if (Quoted(f.kind)) AppendJsonQuote(out, text);
  else out += text;
}

// Walks the fields in order; a field written ahead has its span in msg.json, and consecutive
// fields whose spans touch are copied in one append, so three fields at offsets 0 (10 bytes), 10
// (12 bytes) and 22 (8 bytes) become one 30-byte copy.
void engine_detail::AppendEachFieldJson(std::string& out, const TTableMsg& msg, int language) {
  const std::vector<TMsgField>& fields = msg.fields;
  std::size_t i = 0;
  while (i < fields.size()) {
    const TMsgField& f = fields[i++];
    // A field with no span, such as a per-language text or a long or escaped text, is written now
    // in the requested language.
    if (f.jsonLength == 0) {
      engine_detail::WriteFieldJson(out, msg, f, language);
      continue;
    }
    std::size_t end = std::size_t{f.jsonOffset} + f.jsonLength;
    // The run stops at the first field without a span or whose span does not start where the last
    // one ended.
    for (; i < fields.size() && fields[i].jsonLength > 0 && fields[i].jsonOffset == end; ++i) end += fields[i].jsonLength;
    out.append(msg.json.data() + f.jsonOffset, end - f.jsonOffset);
  }
}

// Seats are numbered from 1, and 0 means the player is not seated; the name is compared with ASCII
// case folding, and empty seats are skipped so an empty name never matches one.
int FindSeat(const std::vector<TEngineSeat>& seats, std::string_view player) {
  for (std::size_t i = 0; i < seats.size(); ++i)
    if (!seats[i].player.empty() && AsciiEqualsNoCase(seats[i].player, player)) return static_cast<int>(i) + 1;
  return 0;
}

namespace {

// Per-seat state that lives only for one hand.
struct TSeatHand {
  // Chips put in during the current betting round, still in front of the seat; Collect moves them
  // into the pots.
  TAmount bet = 0;
  // Subtracted from the stack change when EndOfHand works out the seat's net result for the hand.
  TAmount added = 0;
  int ncards = 0;
  bool inHand = false;  // holds cards
  // The highest pot number the seat can win; a dead blind sets it to the current pot, Collect
  // updates it, and a seat that no longer holds cards has it cleared after each betting round.
  int pots = 0;
  bool hadTurn = false;
  bool sitOut = false;  // sat out during the hand (timed out)
  bool shown = false;
  bool showdown = false;
  bool mucked = false;
  bool folded = false;
  bool capBanner = false;
  // What the seat did, in each language, for the summary and replay lines: the street it folded
  // on, its showdown hand, or the word for winning without a showdown.
  TLangText summaryAction;
  // The seat's high hand value on each run's board, worked out in Award before the pots are paid;
  // in razz this holds the razz value.
  std::array<HandValue, 2> hi{0, 0};
  // The seat's low value per run, kNoLow when there is none or the game has no low.
  std::array<HandValue, 2> lo{kNoLow, kNoLow};
  // Set once a seat's hand has been described at showdown on a run, so a seat eligible for several
  // pots is described only once.
  std::array<bool, 2> described{false, false};
  // Total paid to the seat from all pots and runs; a positive value counts the hand as a win in
  // EndOfHand.
  TAmount won = 0;
};

// Which clock a deciding seat's seconds are drawn from: the turn clock (none), the player's time
// bank, or the disconnect bank.
enum class TBank { bkNone, bkTime, bkDisconnect };

// The language texts the hands read, kept from hand to hand on each thread
// for each set of languages in use, and read again once any text changed:
// reading a text takes a lock and a copy. Each call into an engine takes its
// thread's words and holds on to none of them after it, so a hand may go on
// on another thread, and the words starting over between two calls costs a
// hand only a new reading.
//
// A text's %n% are found once, for the count of values it is filled with
// (ReplaceVars' rules depend on that count): the line is then put together
// from its pieces.
struct TTemplate {
  // One part of a read text: either bytes copied as they are, or the index of the value that goes
  // in their place.
  struct TPiece {
    // Points into the TWord's text for its language, so that text must not change while the
    // template is in use; WordEntry marks templates unread whenever it reloads a word.
    const char* text = nullptr;  // bytes of the text (kept as long as the text)
    std::uint32_t size = 0;
    int value = -1;              // else the value's index
  };
  std::vector<TPiece> pieces;
  // The value count the pieces were split for: a %n% above this count stays literal text.
  std::size_t values = 0;
  bool read = false;
};

// Splits text into literal pieces and value pieces for a given value count; with values = 2, "%1%
// bets %2%" becomes value 0, " bets ", value 1.
void ReadTemplate(TTemplate& t, std::string_view text, std::size_t values) {
  t.pieces.clear();
  t.values = values;
  t.read = true;
  std::size_t i = 0, plain = 0;
  // Adds the literal bytes from `plain` up to `to`, skipping an empty stretch, so two values side
  // by side leave no empty piece.
  auto literal = [&](std::size_t to) {
    if (to > plain) t.pieces.push_back({text.data() + plain, static_cast<std::uint32_t>(to - plain), -1});
  };
  // Only '%' starts a placeholder; every other byte is left to the literal run.
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    // Reads at most four digits after the '%'; "%12345%" is never a placeholder, because the fifth
    // digit is where the closing '%' is looked for.
    std::size_t j = i + 1, n = 0;
    while (j < text.size() && j - i <= 4 && text[j] >= '0' && text[j] <= '9') n = n * 10 + static_cast<std::size_t>(text[j++] - '0');
    // A placeholder needs at least one digit, a closing '%' and a number from 1 to values; "%%",
    // "%0%" and "%3%" with two values stay text.
    if (j > i + 1 && j < text.size() && text[j] == '%' && n >= 1 && n <= values) {
      literal(i);
      t.pieces.push_back({nullptr, 0, static_cast<int>(n) - 1});
      i = plain = j + 1;
      continue;
    }
    ++i;
  }
  // A '%' that starts no placeholder stays in the text and scanning resumes at the next byte, so
  // "50%%1%" with one value gives the literal "50%" then value 0.
  literal(text.size());
}

// One word's text in each language in use, with a template per language for Fill.
struct TWord {
  TLangText text;
  // Each template is read lazily and again whenever a different value count is used with the same
  // word.
  std::array<TTemplate, kEngineLanguages> templates;
};

struct TWords {
  // Words are kept in blocks of 32 so a TWord never moves once made.
  static constexpr std::size_t kBlock = 32;
  std::uint64_t version = 0;
  bool read = false;
  // Indexed by LangKey; 0 means the key has not been read since the last version reset, otherwise
  // the word's place plus one.
  std::array<std::uint16_t, kLangKeyCount> slot{};  // by LangKey: place + 1, 0 not read yet
  // Blocks are kept through a version reset and filled again from place 0, so only new places
  // beyond the existing blocks allocate.
  std::vector<std::unique_ptr<std::array<TWord, kBlock>>> blocks;  // blocks never move
  std::size_t count = 0;
  // Place i lives in block i / 32 at index i % 32.
  TWord& At(std::size_t i) { return (*blocks[i / kBlock])[i % kBlock]; }
};

// Returns this thread's cache for a language mask, making it on first use, and starts it over when
// the language texts' version has changed.
TWords& WordsFor(unsigned languages) {
  // One cache per thread for each value of the mask's low six bits; each lives until the thread
  // ends.
  thread_local std::array<std::unique_ptr<TWords>, 64> words;
  auto& w = words[languages & 63u];
  if (!w) w = std::make_unique<TWords>();
  const std::uint64_t version = LanguageTextsVersion();
  // A reset clears every slot and the count, so each key is read again on its next use while the
  // blocks already made are reused.
  if (!w->read || w->version != version) {
    w->slot.fill(0);
    w->count = 0;
    w->version = version;
    w->read = true;
  }
  return *w;
}

// Writes JSON already quoted as the JSON string it travels in, so that it is
// not escaped again byte by byte when sent.
struct TQuotedJson {
  // The string the escaped JSON is appended to; TQuotedJson holds only this reference.
  std::string& out;
  // Structure: only its quotes need escaping.
  void Lit(std::string_view raw) {
    // Each quote doubles, so `raw` must be at most 32 bytes to fit the 64-byte buffer; the
    // literals passed in EndOfHand are well under that.
    char buf[64];
    char* p = buf;
    for (const char ch : raw) {
      if (ch == '"') *p++ = '\\';
      *p++ = ch;
    }
    out.append(buf, static_cast<std::size_t>(p - buf));
  }
  // What needs no escape at all (numbers, true and false, this writer's own output).
  void Plain(std::string_view v) { out += v; }
  // A string value: quoted inside the JSON, and quoted again with it.
  void Str(std::string_view v) {
    // A value with no byte to escape is written as \"value\" directly, so the common case quotes
    // nothing twice.
    if (PlainJsonText(v)) {
      out += "\\\"";
      out += v;
      out += "\\\"";
      return;
    }
    // Otherwise the value is quoted once as JSON, and that result quoted again, which escapes the
    // first quoting's quotes and backslashes a second time.
    std::string once, twice;
    AppendJsonQuote(once, v);
    AppendJsonQuote(twice, once);
    // The second quoting's own outer quotes are dropped, since the whole record already travels
    // inside one JSON string.
    out.append(twice, 1, twice.size() - 2);
  }
};

// Seats in an order (a table has at most ten), without the heap.
struct TSeatList {
  // Up to ten seats in the order they were pushed; push_back does not check the count, and
  // THandEngine's constructor refuses tables over ten seats, so a list of distinct seats fits.
  std::array<int, 10> seats{};
  std::size_t count = 0;
  void push_back(int s) { seats[count++] = s; }
  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  int operator[](std::size_t i) const { return seats[i]; }
  const int* begin() const { return seats.data(); }
  const int* end() const { return seats.data() + count; }
};

}  // namespace

// All state of one hand, shared by every step of the Play coroutine: table settings, references
// into THandEngine's seats, result and wait state, the deck, hand and betting state, the decision
// clock and the message and text buffers.
struct THandEngine::TState {
  // The engine's own copy of the table settings; the constructor turns on language 0 in it.
  TEngineTable t;
  // THandEngine's seat vector (out_), indexed from 0; S() turns a 1-based seat number into its
  // entry, and the hand writes stacks, statuses and counters straight into it.
  std::vector<TEngineSeat>& seats;
  THandListener& L;
  THandResult& result;
  TWaitState& wait;
  // The deck is dealt in order from cardPtr, the index of the next card to deal.
  std::vector<Card> deck;
  std::size_t cardPtr = 0;

  // What the game is.
  bool stud = false, razz = false, hilo = false, sixPlus = false, courchevel = false, omaha = false;
  // Hole cards per player before the board: three for stud (two down, one up), the Omaha count for
  // Omaha games, else two.
  int holeCards = 2;
  TLimitKind limit = TLimitKind::lkNo;
  // Amounts are in the engine's units: chip is the smallest chip bets are rounded to, and bb, sb
  // and ante are the current stakes.
  TAmount chip = kChip, bb = 0, sb = 0, ante = 0;

  // Hand state.
  std::vector<TSeatHand> h;
  // Seat count (2 to 10); seat numbers run 1 to n and wrap through Next.
  int n = 0;
  // Seat numbers, 0 for none; dealer stays 0 in stud, and bringInPos is set at stud's first
  // betting round.
  int dealer = 0, bbPos = 0, sbPos = 0, bringInPos = 0, straddlePos = 0;
  bool straddleLive = false;
  // One five-card board per run; board[1] is filled only when the hand is run twice.
  std::array<std::array<Card, 5>, 2> board{};
  int boardDealt = 0;   // board 1 positions dealt
  int board2New = 0;    // first new position of board 2 (0 = no second board)
  int board2Dealt = 0;  // board 2 positions out
  // Stud's shared seventh-street card, dealt face up to all when the deck holds too few cards for
  // one each; kNoCard otherwise.
  Card com7 = kNoCard;
  // Pots per run; pots[1] is made from halves of pots[0] when the board is run twice.
  std::array<std::vector<TPotState>, 2> pots;
  int npot = 0;         // current pot index (from 0)
  // currentBet is the highest total bet this round; lastRaise is the size of the last full raise,
  // the base for the next minimum raise.
  TAmount currentBet = 0, lastRaise = 0;
  int nRaises = 0;
  // Set by a raise too small to reopen the betting, so seats that have already acted may only call
  // or fold.
  bool partialRaise = false;
  bool preFlop = false;
  int round = 0;        // betting round from 0
  bool isBringIn = false;
  bool canDoubleBet = false, doubleBet = false;
  // True once every seat in the hand voted to run the board twice.
  bool twice = false;
  // Set when the run-twice question has been considered, so it is raised at most once per hand.
  bool runTwiceAsked = false;
  // Number of seats dealt in; it picks the rake percent and cap and sets the deal pause.
  int dealtCount = 0;
  // Kept here for the hand; the rake actually taken is held per pot in its rake field.
  TAmount handRake = 0;
  // The hand's last street, or showdown, for the summary line.
  TLangText handEnds;
  // Sum of all stacks at the start, compared with the end total to check no chip was made or lost.
  TAmount startTotal = 0;
  // True while the antes are collected, so Collect takes no rake for them.
  bool collectingAntes = false;
  // Set when chat was paused for an all-in, so the pause is lifted at the end of the hand.
  bool chatSuspended = false;
  TAmount totalSent = -1;  // the pot total the clients were last told (-1 none)

  // Waits.
  TEngineTime now = 0;
  // The innermost suspended coroutine, which Resume continues; cleared before each resume.
  std::coroutine_handle<> resumeAt;
  // Play's coroutine, whose frame holds the whole hand; Resume checks it for completion and for a
  // stored exception.
  TStep top;
  // Decision clock.
  int secondsLeft = 0;
  // The bank drawing down seconds, if any.
  TBank bank = TBank::bkNone;
  // pinged: the seat was pinged at three seconds; heardSincePing: the seat was heard from after
  // that; reconnectReset: this decision's clock was already reset on reconnect.
  bool pinged = false, heardSincePing = true, reconnectReset = false;
  // The seat whose decision is awaited, 0 otherwise; Heard, Reconnected and View read it.
  int deciding = 0;          // seat deciding
  std::string pendingButton; // the click taken at the wait
  // The amount taken with pendingButton; -1 means the minimum for a bet or raise.
  TAmount pendingAmount = -1;
  // Set by the decision clock when the seat's time has run out.
  bool timedOut = false;
  // Run twice.
  std::vector<int> twiceVotes;  // 0 none, 1 twice, -1 once
  // Show / muck.
  int showChoice = 0;  // 1 show, -1 muck

  // Takes the table by value, the deck by move, and the seats, listener, result and wait state by
  // reference; the referenced objects must outlive the state.
  TState(TEngineTable table, std::vector<TEngineSeat>& s, std::vector<Card> d, THandListener& l, THandResult& r,
         TWaitState& w)
      : t(std::move(table)), seats(s), L(l), result(r), wait(w), deck(std::move(d)) {
    // Positions and per-hand seat state follow the seat vector's size, which THandEngine has
    // already checked to be 2 to 10.
    n = static_cast<int>(seats.size());
    h.resize(n);
    stud = IsStudGame(t.game);
    razz = IsRazzGame(t.game);
    hilo = IsHiLoGame(t.game);
    sixPlus = IsSixPlusGame(t.game);
    courchevel = IsCourchevelGame(t.game);
    omaha = IsOmahaGame(t.game);
    // Omaha games take their count from OmahaHoleCards; Values and the hand masks use only that
    // many cards.
    holeCards = stud ? 3 : omaha ? OmahaHoleCards(t.game) : 2;
    limit = IsFixedLimitGame(t.game) ? TLimitKind::lkFixed
            : IsPotLimitGame(t.game) ? TLimitKind::lkPot
            : IsCapLimitGame(t.game) ? TLimitKind::lkCap
                                     : TLimitKind::lkNo;
    // Bets and splits round to this chip size.
    chip = EffectiveSmallestChip(t.stakes.smallestChip);
    msg_.fields.reserve(24);
    msg_.texts.reserve(4);
    // msg_.json is room, not text: it starts at 1024 bytes and only grows, and jsonUsed tracks how
    // much of it a message has written.
    msg_.json.resize(1024);
    bb = CurrentBigBlind(t.game, t.stakes);
    sb = CurrentSmallBlind(t.game, t.stakes);
    ante = CurrentAnte(t.game, t.stakes);
    // Language 0 is always built, since handText, the summary and chat-to-history lines are read
    // in language 0.
    t.languages |= 1u;
    names.reserve(seats.size());
    // Names are cleaned once per hand, so a name change during the hand does not show in its
    // texts.
    for (const auto& seat : seats) names.push_back(StripControl(seat.player));
    result.handText.reserve(64);
    // The line buffers grow once, not line by line.
    for (int l = 0; l < kEngineLanguages; ++l)
      if (Lang(l)) {
        line[l].reserve(160);
        historyLine.text[l].reserve(160);
        chatLine.text[l].reserve(160);
      }
  }

  // ------------------------------------------------------------ helpers
  bool Lang(int l) const { return (t.languages >> l) & 1u; }
  // Seat numbers are 1-based; S(0) or a seat above n indexes outside the vector.
  TEngineSeat& S(int seat) { return seats[seat - 1]; }
  // Same numbering as S.
  TSeatHand& H(int seat) { return h[seat - 1]; }
  // Wraps after the last seat: with n = 6, Next(6) is 1.
  int Next(int seat) const { return seat % n + 1; }
  // A seated player, whatever the status, except an empty or reserved seat.
  bool Occupied(int seat) { return !S(seat).player.empty() && S(seat).status != ssEmpty && S(seat).status != ssReserved; }
  // Only the ssPlaying status counts; skipped or sitting-out seats do not play this hand.
  bool Playing(int seat) { return !S(seat).player.empty() && S(seat).status == ssPlaying; }
  // Counts seats still holding cards, whether or not they have chips.
  int InHand() const {
    int c = 0;
    for (const auto& x : h) c += x.inHand;
    return c;
  }
  // Seats holding cards that can still bet; when at most one such seat remains among two or more
  // holding cards, no more betting can happen.
  int InHandWithChips() {
    int c = 0;
    for (int s = 1; s <= n; ++s) c += H(s).inHand && S(s).chips > 0;
    return c;
  }
  // Names as they enter texts, read once at the start of the hand.
  std::vector<std::string> names;
  // Refers into the names vector filled by the constructor.
  const std::string& Name(int seat) const { return names[seat - 1]; }

  // ------------------------------------------------------------ texts
  // Each language text is read once per hand (an edit shows from the next
  // hand on), and the lines are built in buffers that are reused, so that a
  // line costs no allocation beyond the hand text's own copy.
  // The calling thread's words, taken at each call into the engine: a hand
  // may go on on another thread, and holds no word from one call to the next.
  TWords* words = nullptr;
  // Must be called before any text is read in a call into the engine, since another thread may
  // have run the previous call.
  void TakeWords() { words = &WordsFor(t.languages); }
  // Returns the cached word for a key, reading its text in each language in use on first use since
  // the last reset.
  TWord& WordEntry(LangKey key) {
    TWords& words = *this->words;
    std::uint16_t& slot = words.slot[static_cast<std::size_t>(key)];
    // First use of the key: the word takes the next place in the blocks.
    if (slot == 0) {
      // A new block is added only when the count reaches a block boundary with no block made yet
      // there; blocks kept from an earlier version are reused.
      if (words.count % TWords::kBlock == 0 && words.count / TWords::kBlock == words.blocks.size())
        words.blocks.push_back(std::make_unique<std::array<TWord, TWords::kBlock>>());
      TWord& w = words.At(words.count++);
      for (int l = 0; l < kEngineLanguages; ++l) {
        if (Lang(l)) w.text[l] = LangText(key, l);
        w.templates[l].read = false;
      }
      // The place plus one, so 0 keeps meaning unread.
      slot = static_cast<std::uint16_t>(words.count);
    }
    // Slot minus one is the place.
    return words.At(slot - 1);
  }
  // The returned text lives in the thread's cache and is valid until the cache is reset by a
  // version change on a later call.
  const TLangText& Word(LangKey key) { return WordEntry(key).text; }
  // A number as text without the heap.
  struct TNum {
    // Sized for the longest amount text plus one byte, room for Signed's '+'.
    char buf[kMaxAmountText + 1];
    std::uint8_t size = 0;
    std::string_view View() const { return {buf, size}; }
  };
  // Writes any integer with to_chars, with no chip conversion; used for seat numbers and counts.
  static TNum Num(long long v) {
    TNum t;
    t.size = static_cast<std::uint8_t>(std::to_chars(t.buf, t.buf + sizeof t.buf, v).ptr - t.buf);
    return t;
  }
  // Writes an amount as WriteNumber does for a field: whole chips as their count, others through
  // WriteAmount.
  static TNum Amt(TAmount a) {
    TNum t;
    t.size = static_cast<std::uint8_t>(WriteNumber(t.buf, TFieldKind::fkAmount, a) - t.buf);
    return t;
  }
  // Puts '+' before zero and positive amounts; a negative amount keeps the sign WriteNumber
  // writes, so a net of 60 whole chips reads "+60".
  static TNum Signed(TAmount a) {
    TNum t;
    char* p = t.buf;
    // The '+' is counted because the size is taken from t.buf, not from p.
    if (a >= 0) *p++ = '+';
    t.size = static_cast<std::uint8_t>(WriteNumber(p, TFieldKind::fkAmount, a) - t.buf);
    return t;
  }
  // One value of a text's %n%: the same in every language, or its own per language.
  struct TArg {
    // Holds only a view: a temporary passed in the braces lives until the end of the full
    // expression, so "[" + CardText(c) + "]" stays valid for the whole History or Text call.
    TArg(std::string_view v) : same(v) {}
    TArg(const std::string& v) : same(v) {}
    TArg(const char* v) : same(v) {}
    TArg(const TNum& v) : same(v.View()) {}
    TArg(const TLangText& v) : per(&v) {}
    // A per-language value gives the text in the language being built; a plain value is the same
    // in every language.
    std::string_view In(int l) const { return per ? std::string_view((*per)[l]) : same; }
    std::string_view same;
    const TLangText* per = nullptr;
  };
  // The text of `key` with its %n% replaced, in every language in use.
  void Fill(TLangText& out, LangKey key, std::initializer_list<TArg> args) {
    // One lookup per key, shared by all languages.
    TWord& word = WordEntry(key);
    const std::size_t count = args.size();
    // Visits each language in use once, lowest first, by clearing the lowest set bit each pass;
    // bits at kEngineLanguages or above are masked off.
    for (unsigned in = t.languages & ((1u << kEngineLanguages) - 1); in != 0; in &= in - 1) {
      // The index of the lowest set bit is the language.
      const int l = std::countr_zero(in);
      const std::string_view text = word.text[l];
      // Inside this loop `t` names the template, hiding the table member of the same name.
      TTemplate& t = word.templates[l];
      // A different value count changes which %n% count as placeholders, so the template is read
      // again for it.
      if (!t.read || t.values != count) ReadTemplate(t, text, count);
      // Pieced together in a local buffer, appended at once.
      std::string& o = out[l];
      // Each language's output is rebuilt from empty, so the buffer's old text never leaks into
      // the new line.
      o.clear();
      char buf[256];
      std::size_t used = 0;
      for (const TTemplate::TPiece& piece : t.pieces) {
        const std::string_view v =
            piece.value < 0 ? std::string_view(piece.text, piece.size) : args.begin()[piece.value].In(l);
        // When the next piece would not fit the 256-byte buffer, what is buffered is appended
        // first: a 200-byte piece then a 100-byte piece flush the 200 bytes, then buffer the 100.
        if (used + v.size() > sizeof buf) {
          o.append(buf, used);
          used = 0;
          // A piece longer than the whole buffer is appended directly and never buffered.
          if (v.size() > sizeof buf) {
            o.append(v);
            continue;
          }
        }
        // Pieces of up to 16 bytes are copied inline without a library call.
        if (v.size() <= 16) CopyShort(buf + used, v.data(), v.size());
        else std::memcpy(buf + used, v.data(), v.size());
        used += v.size();
      }
      // The buffered tail goes out at the end; every piece was appended in order, so the line
      // reads as the template does.
      o.append(buf, used);
    }
  }
  // A value made in each language in use.
  template <class F>
  TLangText PerLanguage(F f) {
    // Languages not in use stay empty.
    TLangText out;
    for (int l = 0; l < kEngineLanguages; ++l)
      if (Lang(l)) out[l] = f(l);
    return out;
  }
  // Reused by each Collect so the per-seat vector is not made again.
  std::vector<TCollectSeat> collectSeats;  // Collect's, kept for its buffer
  // Text and the summary lines build into this one buffer, so the reference Text returns is
  // overwritten by the next Text or Fill(line, ...) and must be used before then.
  TLangText line;  // the last text Text() built
  const TLangText& Text(LangKey key, std::initializer_list<TArg> args) {
    Fill(line, key, args);
    return line;
  }
  // Reused line objects: History and Chat fill them and hand them to the listener.
  THistoryLine historyLine;
  TChatLine chatLine;
  // Copies the languages in use: the others stay empty in every text.
  void CopyText(TLangText& to, const TLangText& from) {
    // Only languages in use are copied; the other entries keep what they had, which is empty since
    // only used languages are ever written.
    for (int l = 0; l < kEngineLanguages; ++l)
      if (Lang(l)) to[l] = from[l];
  }
  // toClients false keeps a line, such as a summary line, out of what the clients are sent, while
  // it is still recorded in the hand text.
  void History(const TLangText& text, bool toClients = true) {
    // Copies the text into the reusable history line.
    CopyText(historyLine.text, text);
    SendHistory(toClients);
  }
  // A line built straight into the history line.
  void History(LangKey key, std::initializer_list<TArg> args) {
    Fill(historyLine.text, key, args);
    SendHistory(true);
  }
  // Sends the line already built in historyLine.
  void SendHistory(bool toClients) {
    historyLine.toClients = toClients;
    // The hand's record keeps language 0 only.
    result.handText.push_back(historyLine.text[0]);
    L.OnHistory(historyLine);
  }
  // Dealer chat by default; the start, cancel and rebuy notices use the system kind.
  void Chat(const TLangText& text, TChatKind kind = TChatKind::ckDealer) {
    chatLine.kind = kind;
    CopyText(chatLine.text, text);
    L.OnChat(chatLine);
  }
  // Lets the listener send the history lines it has gathered.
  void Flush() { L.OnFlushHistory(); }
  // A line for chat and history both.
  void Both(const TLangText& text) {
    // Chat first, then the history line, with the same text.
    Chat(text);
    History(text);
  }

  // Message fields, built without touching the heap for short values.
  using TF = TMsgField;
  // A text or raw field for Put: a view for Q, or a string owned by the field for R.
  struct TFS {  // a text or raw value, copied into the message's store
    std::string_view name;
    TFieldKind kind;
    std::string_view view;
    std::string owned;
  };
  // A per-language field: the message keeps a pointer to the texts, so they must stay alive until
  // the message is sent.
  struct TFL {
    std::string_view name;
    const TLangText* texts;  // lives at least as long as the message call
    TFieldKind kind = TFieldKind::fkLang;
  };
  // The builders fill a field's name, kind and number with zeros for the remaining members; a
  // yes/no is stored as 1 or 0.
  static TF I(std::string_view name, long long v) { return {name, TFieldKind::fkInt, v, 0, 0}; }
  static TF A(std::string_view name, TAmount v) { return {name, TFieldKind::fkAmount, v, 0, 0}; }
  // The view must stay valid until Put copies it into the message.
  static TFS Q(std::string_view name, std::string_view v) { return {name, TFieldKind::fkText, v, {}}; }
  static TF Y(std::string_view name, bool v) { return {name, TFieldKind::fkYesNo, v ? 1 : 0, 0, 0}; }
  // The raw text is moved into the field; Put uses it when non-empty and the view otherwise, which
  // for R is empty either way.
  static TFS R(std::string_view name, std::string v) { return {name, TFieldKind::fkRaw, {}, std::move(v)}; }
  // fkLang: the text is quoted and escaped when written.
  static TFL LF(std::string_view name, const TLangText& v) { return {name, &v}; }
  // fkLangJson: each language's text is already JSON and is written as it is.
  static TFL LJ(std::string_view name, const TLangText& v) { return {name, &v, TFieldKind::fkLangJson}; }
  // The one message being built; BeginMsg resets it, so a message must be sent before the next is
  // begun.
  TTableMsg msg_;
  // The message's JSON written so far; msg_.json is kept at least this long
  // (its size is the room, not the text).
  std::size_t jsonUsed = 0;
  // When it equals the field count at send time, the message's whole JSON was written as fields
  // were added.
  std::size_t fieldsAhead = 0;  // of the message's fields, those written ahead
  // Returns room for n more bytes after what is written; the pointer is valid only until the next
  // growth.
  [[gnu::always_inline]] char* JsonRoom(std::size_t n) {
    // Grows only when needed; the size is kept between messages, so most messages never grow it.
    if (jsonUsed + n > msg_.json.size()) GrowJson(n);
    return msg_.json.data() + jsonUsed;
  }
  // Doubles the room, or grows to exactly what is needed if more: 1024 bytes with 1000 used and 80
  // asked become 2048.
  [[gnu::noinline]] void GrowJson(std::size_t n) { msg_.json.resize(std::max(2 * msg_.json.size(), jsonUsed + n)); }
  // Records where the field's JSON starts and how long it is, then moves the written mark past it.
  void JsonWritten(TMsgField& f, const char* from, const char* to) {
    f.jsonOffset = static_cast<std::uint32_t>(jsonUsed);
    f.jsonLength = static_cast<std::uint32_t>(to - from);
    jsonUsed += f.jsonLength;
    ++fieldsAhead;
  }
  // The field adders; inline where a message's names are known (the
  // buttons, the action chips) so their keys are written as constants.
  [[gnu::always_inline]] void PutNumber(std::string_view name, TFieldKind kind, std::int64_t v) {
    // Room for the name, the four key bytes and the longest number.
    char* const at = JsonRoom(name.size() + 4 + kNumberRoom);
    // The key and value are written straight into the message's JSON.
    char* const end = WriteNumber(WriteKey(at, name), kind, v);
    JsonWritten(msg_.fields.emplace_back(TMsgField{name, kind, v, 0, 0, 0, 0}), at, end);
  }
  // A short plain text is kept only in its JSON, which Text() reads.
  [[gnu::always_inline]] void PutText(std::string_view name, TFieldKind kind, std::string_view v) {
    // A long text, or a quoted one needing escapes, is stored in the message instead and written
    // when the message is sent, with no span.
    if (!ShortText(kind, name, v)) {
      msg_.AddText(name, v, kind);
      return;
    }
    // Name plus value plus the four key bytes and two quotes.
    char* const at = JsonRoom(name.size() + v.size() + 6);
    char* const value = WriteKey(at, name);
    // The field's text position points at the value's bytes in the JSON, past the key and, for a
    // quoted kind, the opening quote, so the text is read back from there.
    const auto offset = static_cast<std::uint32_t>(jsonUsed + static_cast<std::size_t>(value - at) + Quoted(kind));
    char* const end = WriteShortText(value, kind, v);
    // The text size is the value's size, not the field's JSON length.
    JsonWritten(msg_.fields.emplace_back(TMsgField{name, kind, 0, offset, static_cast<std::uint32_t>(v.size()), 0, 0}),
                at, end);
  }
  // Integer, amount and yes/no fields are all written ahead.
  void Put(TF&& f) { PutNumber(f.name, f.kind, f.number); }
  // Card1 to Card<count>.
  void PutCards(const std::array<Card, 7>& c, int count) {
    // Six card fields always, so a hold'em hand's unused cards go out as 0.
    PutNumber("Card1", TFieldKind::fkInt, c[0]);
    PutNumber("Card2", TFieldKind::fkInt, c[1]);
    PutNumber("Card3", TFieldKind::fkInt, c[2]);
    PutNumber("Card4", TFieldKind::fkInt, c[3]);
    PutNumber("Card5", TFieldKind::fkInt, c[4]);
    PutNumber("Card6", TFieldKind::fkInt, c[5]);
    // Only stud's hole-card message carries the seventh card.
    if (count == 7) PutNumber("Card7", TFieldKind::fkInt, c[6]);
  }
  // An owned string is used when there is one, otherwise the view.
  void Put(TFS&& f) { PutText(f.name, f.kind, f.owned.empty() ? f.view : std::string_view(f.owned)); }
  // The field's number is its index into the message's text pointers.
  void Put(TFL&& f) {
    // The pointer is stored, not the texts, so they must outlive the message's sending.
    msg_.texts.push_back(f.texts);
    msg_.fields.push_back(
        TMsgField{f.name, f.kind, static_cast<std::int64_t>(msg_.texts.size()) - 1, 0, 0, 0, 0});
    // A text that reads the same in every language (none at all, often)
    // is written ahead like any other.
    const TLangText& text = *f.texts;
    // Compares every language slot, used or not, with language 0; any difference leaves the field
    // to be written per language at send time.
    for (int l = 1; l < kEngineLanguages; ++l)
      if (text[l] != text[0]) return;
    // Same limits as any short text.
    if (!ShortText(f.kind, f.name, text[0])) return;
    char* const at = JsonRoom(f.name.size() + text[0].size() + 6);
    JsonWritten(msg_.fields.back(), at, WriteShortText(WriteKey(at, f.name), f.kind, text[0]));
  }
  // Field names made of a word and a seat number ("Seat3", "Mask3").
  static std::string_view SeatField(int seat) {
    // Seat 0 to 10 only; a higher seat would index past the table.
    static constexpr std::string_view k[] = {"Seat0", "Seat1", "Seat2", "Seat3", "Seat4", "Seat5",
                                             "Seat6", "Seat7", "Seat8", "Seat9", "Seat10"};
    return k[seat];
  }
  // Names of the per-seat hand highlight fields in a pot award.
  static std::string_view MaskField(int seat) {
    // Same bounds as SeatField.
    static constexpr std::string_view k[] = {"Mask0", "Mask1", "Mask2", "Mask3", "Mask4", "Mask5",
                                             "Mask6", "Mask7", "Mask8", "Mask9", "Mask10"};
    return k[seat];
  }
  // A message whose fields are added one by one, then sent.
  void BeginMsg(std::string_view command, int seat) {
    // Starts the shared message over; the JSON room keeps its size, only the written mark is
    // reset.
    msg_.command = command;
    msg_.seat = seat;
    // Fields, text pointers and stored texts of the previous message are dropped here.
    msg_.fields.clear();
    msg_.texts.clear();
    msg_.store.clear();
    jsonUsed = 0;
    fieldsAhead = 0;
  }
  // Hands the message to the listener, which gets the one reused msg_ object.
  void SendMsg() {
    // jsonAll is the written length when every field was written ahead, else 0.
    msg_.jsonAll = fieldsAhead == msg_.fields.size() ? static_cast<std::uint32_t>(jsonUsed) : 0;
    L.OnMessage(msg_);
  }
  // Begins, adds each field in order and sends.
  template <class... F>
  void Msg(std::string_view command, int seat, F&&... fields) {
    // Fields are added in argument order, so the JSON has them in that order.
    BeginMsg(command, seat);
    (Put(std::forward<F>(fields)), ...);
    SendMsg();
  }
  // A chip movement event; seat 0 is the house (rake), pot and run are numbered from 1.
  void Chips(TChipKind kind, int seat, TAmount amount, int pot = 0, int run = 1) {
    L.OnChips(TChipMove{kind, seat, run, pot, amount});
  }

  // The shown action word for a player action, or empty texts for paNone.
  const TLangText& ActionText(TPlayerAction a) {
    // Indexed by the action's value, so the order must follow TPlayerAction's order; two of the
    // actions share the all-in word.
    static constexpr LangKey kKeys[] = {
        LangKey::PlayerActionAllIn, LangKey::PlayerActionAddOn, LangKey::PlayerActionAllIn,
        LangKey::PlayerActionAnte,  LangKey::PlayerActionBB,    LangKey::PlayerActionBet,
        LangKey::PlayerActionBlind, LangKey::PlayerActionBringIn, LangKey::PlayerActionCall,
        LangKey::PlayerActionCheck, LangKey::PlayerActionFold,  LangKey::PlayerActionRaise,
        LangKey::PlayerActionRebuy, LangKey::PlayerActionReserved, LangKey::PlayerActionSB,
        LangKey::PlayerActionSBBB,  LangKey::PlayerActionSit,   LangKey::PlayerActionStraddle,
        LangKey::PlayerActionWait};
    // A static empty text for paNone, so a reference to it can be returned.
    static const TLangText kNone{};
    return a == paNone ? kNone : Word(kKeys[a]);
  }
  // Tells the clients a seat's stack and shown action; Action2 is always the empty text.
  [[gnu::flatten]] void ActionChips(int seat, TPlayerAction shown) {
    BeginMsg("ActionChips", 0);
    PutText("Sound", TFieldKind::fkText, "");
    PutNumber("Time", TFieldKind::fkInt, 0);
    PutNumber("Chips", TFieldKind::fkAmount, S(seat).chips);
    PutNumber("Seat", TFieldKind::fkInt, seat);
    Put(LF("Action1", ActionText(shown)));
    Put(LF("Action2", ActionText(paNone)));
    SendMsg();
  }

  // A check or a fold leaves the total as it was: the clients already show it.
  [[gnu::flatten]] void SendTotal() {
    // The pot total counts pots of run 0 and the bets still in front of seats.
    const TAmount total = PotTotal();
    // Sent only when it changed since the last Total message; totalSent starts at -1, so the first
    // total is always sent.
    if (total == totalSent) return;
    totalSent = total;
    BeginMsg("Total", 0);
    PutNumber("Total", TFieldKind::fkAmount, total);
    SendMsg();
  }

  // Run 0's pots plus every seat's current bet; pots of a second run are not counted.
  TAmount PotTotal() {
    TAmount total = 0;
    for (const auto& p : pots[0]) total += p.amount;
    for (int s = 1; s <= n; ++s) total += H(s).bet;
    return total;
  }

  // ------------------------------------------------------------ waits
  struct TWaitAwaiter {
    // The awaiter stores the suspended handle in the state, which Resume later continues.
    TState* s;
    // Never ready, so awaiting it always suspends.
    bool await_ready() const noexcept { return false; }
    // The handle stored is the coroutine that awaited, which may be a nested step.
    void await_suspend(std::coroutine_handle<> h) noexcept { s->resumeAt = h; }
    void await_resume() const noexcept {}
  };
  // Sets the wait the caller of the engine sees and returns an awaiter that suspends.
  TWaitAwaiter WaitFor(TWaitKind kind, TEngineTime deadline) {
    // The serial changes with the wait's kind or deadline, so a repeated wait for the same thing
    // keeps its serial.
    if (wait.kind != kind || wait.deadline != deadline) ++wait.serial;
    wait.kind = kind;
    wait.deadline = deadline;
    return TWaitAwaiter{this};
  }
  // A pause of `ms` on the caller's clock, awaited without a frame of its
  // own: the engine resumes a pause only once its deadline has come.
  struct TPause {
    // The state whose clock and wait state the pause uses.
    TState* s;
    TEngineTime until;
    // A pause whose deadline has already come does not suspend at all: Pause(0) or a negative
    // pause returns at once.
    bool await_ready() const noexcept {
      // now only moves on when the engine is called, so the check uses the time of the last call.
      if (s->now < until) return false;
      s->wait.kind = TWaitKind::wkNone;
      return true;
    }
    // Suspends as a pause wait with the deadline; Tick resumes it once the time passed in reaches
    // it.
    void await_suspend(std::coroutine_handle<> h) noexcept { s->WaitFor(TWaitKind::wkPause, until).await_suspend(h); }
    // Clears the wait kind once resumed.
    void await_resume() const noexcept { s->wait.kind = TWaitKind::wkNone; }
  };
  // With now = 1000, Pause(500) ends at 1500: a Tick at 1400 leaves it suspended, one at 1500
  // resumes it.
  TPause Pause(int ms) { return TPause{this, now + std::max(ms, 0)}; }

  // ------------------------------------------------------------ cards
  Card DealCard() {
    // Throws when the deck is used up; the hand's coroutine stores the exception and Resume
    // rethrows it.
    if (cardPtr >= deck.size())
      throw std::runtime_error("CardPtr out of range (" + std::to_string(cardPtr + 1) + ") in DealCard function");
    return deck[cardPtr++];
  }
  // CardText(c) at p: without a string of its own.
  static char* WriteCard(char* p, Card c) {
    if (c == kHiddenCard) {
      *p++ = '?';
      *p++ = '?';
    } else if (IsRealCard(c)) {
      *p++ = kCardRankChar[c];
      *p++ = kCardSuitChar[c];
    }
    return p;
  }
  // 16 bytes hold five two-character cards and four spaces.
  std::string BoardText(int run, int count) {
    // Stack buffer; the text is copied into the returned string once.
    char buf[16];
    char* p = buf;
    for (int i = 0; i < count; ++i) {
      if (i) *p++ = ' ';
      p = WriteCard(p, board[run][i]);
    }
    return std::string(buf, p);
  }
  // Seven two-character cards, six spaces and the brackets make 22 bytes, inside 32.
  std::string SeatCardsText(int seat, bool masked) {
    // Stack buffer for the whole bracketed list.
    char buf[32];
    char* p = buf;
    *p++ = '[';
    const auto& c = S(seat).cards;
    bool first = true;
    // Empty card slots (0) are skipped, so a hold'em seat shows only its dealt cards.
    for (int i = 0; i < 7; ++i) {
      if (!c[i]) continue;
      if (!first) *p++ = ' ';
      first = false;
      // In stud the cards at indexes 2 to 5 are dealt face up and stay visible when masked.
      const bool faceUp = stud && i >= 2 && i <= 5;
      p = WriteCard(p, (masked && !faceUp) ? kHiddenCard : c[i]);
    }
    *p++ = ']';
    return std::string(buf, p);
  }
  // All seven card values, comma separated, 0 included for cards not dealt.
  std::string CardsField(int seat) {
    std::string out;
    for (int i = 0; i < 7; ++i) {
      if (i) out += ',';
      out += std::to_string(S(seat).cards[i]);
    }
    return out;
  }
  // The seat's cards face up to everyone; a "d" in the mask keeps that card down.
  [[gnu::flatten]] void SendCards(int seat, std::string_view mask = {}) {
    // A copy, so the mask hides cards only in this message.
    std::array<Card, 7> c = S(seat).cards;
    // The mask may be shorter than seven; positions past its end are shown, and a 'd' over an
    // empty slot leaves it 0.
    for (std::size_t i = 0; i < c.size() && i < mask.size(); ++i)
      if (mask[i] == 'd' && c[i]) c[i] = kHiddenCard;
    BeginMsg("Cards", 0);
    PutCards(c, 7);
    PutNumber("Seat", TFieldKind::fkInt, seat);
    SendMsg();
  }
  // What the other players and the watchers may see of a stud seat's cards:
  // the face-up ones. The first, second and seventh stay down until shown.
  void SendUpCards(int seat) { SendCards(seat, "dd....d"); }
  // Sends a seat its own hole cards, addressed to that seat.
  [[gnu::flatten]] void SendHoleCards(int seat) {
    const auto& c = S(seat).cards;
    // The deliverer masks the cards with the session's seed. Stud's seventh
    // card is a down card too, so a stud hand carries it as a seventh field.
    BeginMsg("ECards", seat);
    PutText("Hand", TFieldKind::fkText, t.handNumber);
    PutCards(c, stud ? 7 : 6);
    PutNumber("Show", TFieldKind::fkYesNo, false);
    SendMsg();
  }

  // Values of a seat's hand on a run's board (any part of it dealt).
  std::pair<HandValue, HandValue> Values(int seat, int run) {
    // The seat's cards; only hold'em's first two and Omaha's first holeCards are used from them.
    const auto& c = S(seat).cards;
    if (stud) {
      std::array<Card, 7> cards = c;
      // The shared seventh-street card stands in for a seat's missing seventh card.
      if (com7 && !cards[6]) cards[6] = com7;
      // Razz has only one value, returned for both high and low.
      if (razz) return {RazzValue(cards, true), RazzValue(cards, true)};
      return {StudValue(cards, true), hilo ? StudLowValue(cards) : kNoLow};
    }
    // The board may be partly dealt; the value functions get all five positions.
    const std::span<const Card, 5> b(board[run]);
    if (omaha) {
      std::span<const Card> hole(c.data(), static_cast<std::size_t>(holeCards));
      return {OmahaValue(b, hole), hilo ? OmahaLowValue(b, hole) : kNoLow};
    }
    // Hold'em (and six plus) have no low.
    return {HoldemValue(b, std::span<const Card, 2>(c.data(), 2), sixPlus), kNoLow};
  }
  // The seat's hand values on a run's board as far as it is dealt; sent
  // after every card that changes them.
  [[gnu::flatten]] void HandHelper(int s, int run) {
    // The hand's high and low values on this run's board as far as it is dealt.
    auto [hi, lo] = Values(s, run);
    const int onBoard = run == 0 ? boardDealt : board2Dealt;
    // Razz always shows its value as a low; hi-lo shows one from five stud cards or three board
    // cards, before that the low is sent as 0.
    const bool showLow = razz || (hilo && (stud ? H(s).ncards >= 5 : onBoard >= 3));
    BeginMsg("HandHelper", s);
    PutNumber("HRank", TFieldKind::fkInt, razz ? 0 : hi);
    PutNumber("LRank", TFieldKind::fkInt, showLow ? (lo == kNoLow ? 0 : lo) : 0);
    PutNumber("SixPlus", TFieldKind::fkYesNo, sixPlus);
    SendMsg();
  }
  // Sends the hand helper to each seat still holding cards.
  void HandHelpers(int run) {
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand) HandHelper(s, run);
  }
  // Stud: the card each of seats 1 to 8 (a stud table's most) got on a
  // street, by its index in the seat's cards (2 = third street's up card,
  // 6 = seventh street); face-down cards as the hidden card, 0 for none.
  void SendStreet(int index) {
    // Always eight entries whatever the table size; seats beyond n are sent as 0.
    std::string cards = "[";
    for (int s = 1; s <= 8; ++s) {
      // A seat out of the hand, or beyond n, sends kNoCard.
      Card c = s <= n && H(s).inHand ? S(s).cards[index] : kNoCard;
      // Cards dealt face down (indexes 0, 1 and 6) go out hidden.
      if (c && (index < 2 || index == 6)) c = kHiddenCard;
      if (s > 1) cards += ',';
      cards += std::to_string(c);
    }
    // Streets are numbered from 1 in the message, so index 2 is street 3.
    Msg("Street", 0, I("Street", index + 1), R("Cards", cards + "]"));
  }

  // ------------------------------------------------------------ pot names
  TLangText PotName(int pot, int side /*0 plain, 1 hi, 2 lo*/) {
    // Indexed by side: 0 plain, 1 high, 2 low.
    static constexpr LangKey kSingle[] = {LangKey::DealerPot, LangKey::DealerPotHi, LangKey::DealerPotLo};
    static constexpr LangKey kMain[] = {LangKey::DealerMainPot, LangKey::DealerMainPotHi, LangKey::DealerMainPotLo};
    static constexpr LangKey kSide[] = {LangKey::DealerSidePot, LangKey::DealerSidePotHi, LangKey::DealerSidePotLo};
    // With one pot (npot 0) the plain pot word is used.
    if (npot == 0) return Word(kSingle[side]);
    // Pot 1 is the main pot once there are side pots.
    if (pot == 1) return Word(kMain[side]);
    // Pot 3 becomes the side-pot word followed by " 2"; languages not in use stay empty.
    TLangText out = Word(kSide[side]);
    for (auto& x : out)
      if (!x.empty()) x += " " + std::to_string(pot - 1);
    return out;
  }
  // The game's display name in a language.
  TLangText gameText;  // read at the start of the hand
  // Read once per hand for each language in use; the game name appears in texts and in the replay.
  void ReadGameText() {
    for (int l = 0; l < kEngineLanguages; ++l)
      if (Lang(l))
        gameText[l] =
            GameDisplayName(t.game, l, [](std::string_view key, int language) { return LangText(key, language); });
  }
  // The street the betting is on, for the fold summary and the hand's end.
  const TLangText& StreetName() {
    if (stud) {
      static constexpr LangKey k[] = {LangKey::HHEndStreet3, LangKey::HHEndStreet4, LangKey::HHEndStreet5,
                                      LangKey::HHEndStreet6, LangKey::HHEndRiver};
      // Rounds beyond the last street are clamped to the river.
      return Word(k[std::min(round, 4)]);
    }
    static constexpr LangKey k[] = {LangKey::HHEndPreFlop, LangKey::HHEndFlop, LangKey::HHEndTurn,
                                    LangKey::HHEndRiver};
    return Word(k[std::min(round, 3)]);
  }

  // ------------------------------------------------------------ the hand
  TStep Play();
  bool PlaceButtonAndBlinds();
  bool PlaceSixPlusButton();
  void SeatLines();
  void PostAntes();
  void PostButtonBlinds();
  TStep PostBlinds();
  TAmount Post(int seat, TAmount amount, bool dead);
  void Deal();
  void DealStudStreet(int street);
  TStep DealBoard(int cards);
  TStep BettingRound();
  void SetupDecision(int seat);
  // What a seat that still acts in the round would call now.
  [[gnu::flatten]] void SendNextMove(int s, TAmount call) {
    BeginMsg("NextMove", s);
    PutNumber("Call", TFieldKind::fkAmount, call);
    SendMsg();
  }
  [[gnu::flatten]] void SendBet(int seat) {
    BeginMsg("Bet", 0);
    PutNumber("Bet", TFieldKind::fkAmount, H(seat).bet);
    PutNumber("Seat", TFieldKind::fkInt, seat);
    SendMsg();
  }
  [[gnu::flatten]] void SendHotSeat(int seat) {
    BeginMsg("HotSeat", 0);
    PutNumber("Seat", TFieldKind::fkInt, seat);
    SendMsg();
  }
  // The acting player's choices (again at the turn warning).
  [[gnu::flatten]] void SendButtons(int seat) {
    const TDecision& d = wait.decision;
    BeginMsg("Buttons", seat);
    PutText("Button1", TFieldKind::fkText, d.buttons[0]);
    PutText("Button2", TFieldKind::fkText, d.buttons[1]);
    PutText("Button3", TFieldKind::fkText, d.buttons[2]);
    PutText("Button4", TFieldKind::fkText, d.buttons[3]);
    PutNumber("Preflop", TFieldKind::fkYesNo, preFlop);
    PutNumber("BringIn", TFieldKind::fkAmount, d.bringIn);
    PutNumber("Call", TFieldKind::fkAmount, d.call);
    PutNumber("MinRaise", TFieldKind::fkAmount, d.minTo);
    PutNumber("MaxRaise", TFieldKind::fkAmount, d.maxTo);
    PutNumber("IncRaise", TFieldKind::fkAmount, limit == TLimitKind::lkFixed ? d.maxTo - d.minTo : (sixPlus ? ante : bb));
    PutNumber("Multiple", TFieldKind::fkAmount, chip);
    if (limit != TLimitKind::lkFixed) {
      PutNumber("BB", TFieldKind::fkAmount, bb);
      PutNumber("Bet", TFieldKind::fkAmount, H(seat).bet);
      PutNumber("Pot", TFieldKind::fkAmount, PotTotal());
    }
    PutNumber("TimeBank", TFieldKind::fkInt, t.bankSync ? 0 : S(seat).timeBank);
    SendMsg();
  }
  void ApplyDecision(int seat, std::string_view button, TAmount amount);
  void Fold(int seat, bool timedOutFold);
  void Collect();
  void RakePot(int run, int pot);
  TStep RunTwicePrompt(int startPosition);
  TStep Award();
  TStep AwardPot(int run, int pot);
  void EndOfHand();
  TStep RebuyWait();
  int FirstToAct();
  int StudBringInSeat();
  TRaiseInput RaiseInput(int seat);
};

// ================================================================ button and blinds

bool THandEngine::TState::PlaceButtonAndBlinds() {
  // Finds the button, small blind and big blind for a blind game and marks which seats owe blinds,
  // play, wait or sit out; returns false when the hand cannot start (fewer than two playing, or no
  // seat for a blind).
  int playing = 0;
  for (int s = 1; s <= n; ++s) playing += Playing(s);
  if (playing < 2) return false;
  // A previous button outside 1 to n counts as seat n, so the search starts at seat 1.
  const int prev = (t.previousButton >= 1 && t.previousButton <= n) ? t.previousButton : n;
  // With the button held, it stays on the previous seat if that seat still plays.
  if (t.holdButton && Playing(prev)) {
    dealer = prev;
  } else {
    dealer = 0;
    // The button goes to the next playing seat that has played a hand here and owes no blind and
    // is not waiting for the big blind.
    for (int k = 1, s = Next(prev); k <= n; ++k, s = Next(s))
      if (Playing(s) && S(s).hands > 0 && !S(s).oweSB && !S(s).oweBB && !S(s).waitForBigBlind) {
        dealer = s;
        break;
      }
    // A table of newcomers (or of seats all owing blinds): the next playing seat.
    if (!dealer)
      for (int k = 1, s = Next(prev); k <= n; ++k, s = Next(s))
        if (Playing(s)) {
          dealer = s;
          break;
        }
  }
  // Heads-up: the button takes the small blind and the other playing seat the big blind.
  if (playing == 2) {
    sbPos = dealer;
    bbPos = 0;
    for (int s = Next(dealer); s != dealer; s = Next(s))
      if (Playing(s)) {
        bbPos = s;
        break;
      }
    // Seated players not playing this hand owe the big blind on return.
    for (int s = 1; s <= n; ++s)
      if (Occupied(s) && !Playing(s)) S(s).oweBB = true;
    S(sbPos).oweSB = true;
    S(sbPos).oweBB = false;
    S(bbPos).oweBB = true;
    S(bbPos).oweSB = false;
  } else {
    // Each seat's small-blind debt as it stood before the search, restored if the blinds are
    // swapped below.
    std::vector<bool> owedSB(n + 1);
    for (int s = 1; s <= n; ++s) owedSB[s] = S(s).oweSB;
    sbPos = 0;
    // Looks at up to n - 1 seats after the button; the first playing seat not sitting out at the
    // blind and not owing or waiting for the big blind takes the small blind.
    for (int k = 1, s = Next(dealer); k < n; ++k, s = Next(s)) {
      if (Playing(s) && !S(s).sitoutNextBlind && !S(s).oweBB && !S(s).waitForBigBlind) {
        sbPos = s;
        break;
      }
      // Empty seats are passed over without any debt.
      if (!Occupied(s)) continue;
      // A seated player passed over owes the small blind.
      S(s).oweSB = true;
      // A playing seat that owes or waits for the big blind is skipped this hand and told it will
      // play later.
      if (Playing(s) && (S(s).oweBB || S(s).waitForBigBlind)) {
        S(s).status = ssSkip;
        Chat(Text(LangKey::DealerWillPlay, {Name(s)}));
      }
    }
    // No seat can take the small blind: the hand does not start.
    if (!sbPos) return false;
    bbPos = 0;
    // The big blind goes to the next playing seat after the small blind that is not sitting out at
    // the blind; seated players passed on the way owe it.
    for (int k = 1, s = Next(sbPos); k < n; ++k, s = Next(s)) {
      if (Playing(s) && !S(s).sitoutNextBlind) {
        bbPos = s;
        break;
      }
      // Any seated player passed here, playing or not, owes the big blind.
      if (Occupied(s)) S(s).oweBB = true;
    }
    if (!bbPos) return false;
    // The blinds' seats owe exactly their own blind now, which PostBlinds then collects.
    S(sbPos).oweSB = true;
    S(bbPos).oweBB = true;
    S(bbPos).oweSB = false;
    S(bbPos).waitForBigBlind = false;
    if (bbPos == dealer) {
      // Every seat between the small blind and the button was passed over:
      // the hand is heads-up after all, so the roles swap and the button
      // takes the small blind. The passed seats owe the big blind only.
      bbPos = sbPos;
      sbPos = dealer;
      S(sbPos).oweSB = true;
      S(sbPos).oweBB = false;
      S(bbPos).oweBB = true;
      S(bbPos).oweSB = false;
      for (int s = 1; s <= n; ++s)
        if (Occupied(s) && s != sbPos && s != bbPos) {
          S(s).oweSB = owedSB[s];
          S(s).oweBB = true;
        }
    }
  }
  // Settles the remaining playing seats once the button and blinds are fixed.
  for (int s = 1; s <= n; ++s) {
    if (!Playing(s)) continue;
    if (s == dealer || s == sbPos || s == bbPos) {
      S(s).waitForBigBlind = false;  // the seats taking the button and blinds play now
      continue;
    }
    // A seat still waiting for the big blind sits this hand out as skipped.
    if (S(s).waitForBigBlind) S(s).status = ssSkip;
    // A seat that asked to sit out at its next blind and owes one sits out now.
    if (S(s).sitoutNextBlind && (S(s).oweSB || S(s).oweBB)) {
      S(s).status = ssSitOut;
      S(s).action = paSit;
    }
  }
  // Seats may have dropped out above, so the count is taken again.
  playing = 0;
  for (int s = 1; s <= n; ++s) playing += Playing(s);
  if (playing < 2 || !Playing(bbPos)) return false;
  // Straddle: the first playing seat after the big blind.
  if (playing > 3 && t.allowStraddle && StraddleOk(true, t.game)) {
    // Only the first playing seat after the big blind may straddle; the loop stops there whether
    // or not it straddles.
    for (int k = 1, s = Next(bbPos); k < n; ++k, s = Next(s)) {
      if (!Playing(s)) continue;
      // It straddles only if it asked to and owes no blind.
      if (S(s).straddle && !S(s).oweSB && !S(s).oweBB) S(s).oweStraddle = true;
      break;
    }
  }
  return true;
}

bool THandEngine::TState::PlaceSixPlusButton() {
  // Six plus places only a button: the next seat that played the previous hand takes it; returns
  // false unless a button is found and at least two play.
  int playing = 0;
  for (int s = 1; s <= n; ++s) playing += Playing(s);
  if (playing < 2) return false;
  const int prev = (t.previousButton >= 1 && t.previousButton <= n) ? t.previousButton : n;
  dealer = 0;
  if (t.holdButton && Playing(prev)) dealer = prev;
  // Stops as soon as the held button or a found seat sets dealer.
  for (int k = 1, s = Next(prev); !dealer && k <= n; ++k, s = Next(s)) {
    // A seat that played the previous hand (prev6) takes the button.
    if (Playing(s) && S(s).prev6) {
      dealer = s;
      break;
    }
    // Empty seats passed over owe nothing.
    if (!Occupied(s)) continue;
    // A seated player passed over sits out if it asked to at its next blind; otherwise it owes the
    // button blind.
    if (S(s).sitoutNextBlind) {
      S(s).status = ssSitOut;
      S(s).action = paSit;
    } else {
      S(s).oweB6 = true;
    }
  }
  if (!dealer) {
    // Nobody played the previous hand here: the next playing seat.
    for (int s = 1; s <= n; ++s) S(s).oweB6 = false;
    // Falls back to the next playing seat after the previous button.
    for (int k = 1, s = Next(prev); k <= n; ++k, s = Next(s))
      if (Playing(s)) {
        dealer = s;
        break;
      }
  }
  playing = 0;
  for (int s = 1; s <= n; ++s) playing += Playing(s);
  return playing >= 2 && dealer;
}

void THandEngine::TState::SeatLines() {
  for (int s = 1; s <= n; ++s) {
    const auto st = S(s).status;
    // Only seated players that play, are skipped, are leaving or sit out get a seat line.
    if (S(s).player.empty() || !(st == ssSkip || st == ssPlaying || st == ssRemove || st == ssSitOut)) continue;
    // Sitting-out seats and skipped seats waiting for the big blind get their own line wording.
    const LangKey key = st == ssSitOut ? LangKey::HHSeatOut
                        : (st == ssSkip && (S(s).waitForBigBlind || S(s).oweBB)) ? LangKey::HHSeatWait
                                                                                  : LangKey::HHSeat;
    History(key, {Num(s), Name(s), Amt(S(s).chips)});
  }
  // Stud has no button, so no button line.
  if (!stud) History(LangKey::HHHasButton, {Name(dealer)});
}

// Moves chips from a stack: into the bet, or straight into the current pot
// when dead. Returns what was taken (at most the stack).
TAmount THandEngine::TState::Post(int seat, TAmount amount, bool dead) {
  // Takes at most the stack, so a short stack posts what it has and is all-in.
  const TAmount take = std::min(amount, S(seat).chips);
  // A zero or negative amount, or an empty stack, moves nothing and sends nothing.
  if (take <= 0) return 0;
  S(seat).chips -= take;
  if (dead) {
    // A dead blind goes into the current pot at once and is recorded against the seat.
    auto& pot = pots[0][npot];
    pot.amount += take;
    pot.chips[seat - 1] += take;
    // Dead money makes the seat eligible for the current pot.
    H(seat).pots = npot + 1;
    Chips(TChipKind::ckDeadBlind, seat, take, npot + 1);
  } else {
    H(seat).bet += take;
    Chips(TChipKind::ckPost, seat, take);
    SendBet(seat);
  }
  return take;
}

void THandEngine::TState::PostAntes() {
  // No ante set: nothing to post or collect.
  if (ante <= 0) return;
  for (int s = 1; s <= n; ++s) {
    if (!Playing(s)) continue;
    // Each playing seat posts the ante as a bet; a short stack posts what it has.
    const TAmount a = Post(s, ante, false);
    const bool allIn = S(s).chips == 0;
    History(allIn ? LangKey::HHPostsAnteAllIn : LangKey::HHPostsAnte, {Name(s), Amt(a)});
    S(s).action = allIn ? paAllIn : paAnte;
    // The chips show as an ante even when it put the seat all-in.
    ActionChips(s, paAnte);
  }
  // The antes' rake is taken with the first betting round's collection, so a
  // hand that ends before the flop takes none.
  collectingAntes = true;
  // The antes move into the pot before the blinds are posted.
  Collect();
  collectingAntes = false;
}

void THandEngine::TState::PostButtonBlinds() {
  // Starting at the button, it and each seat owing the button blind post the ante amount as a live
  // bet.
  for (int k = 0, s = dealer; k < n; ++k, s = Next(s)) {
    // Only the button and seats passed over since the last hand post.
    if (!Playing(s) || !(s == dealer || S(s).oweB6)) continue;
    const TAmount a = Post(s, ante, false);
    const bool allIn = S(s).chips == 0;
    History(allIn ? LangKey::HHPostsBB6AllIn : LangKey::HHPostsBB6, {Name(s), Amt(a)});
    S(s).action = allIn ? paAllIn : paNone;
    S(s).oweB6 = false;
    ActionChips(s, paBlind);
  }
  // Seats playing this hand are marked, so the next hand's button search can find them.
  for (int s = 1; s <= n; ++s) S(s).prev6 = Playing(s);
}

TStep THandEngine::TState::PostBlinds() {
  // Heads-up the button is the small blind.
  const bool headsUp = sbPos == dealer;
  // The posting loop starts after the big blind heads-up and after the button otherwise; either
  // way the small blind posts before the big blind.
  const int start = headsUp ? Next(bbPos) : Next(dealer);
  for (int k = 0, s = start; k < n; ++k, s = Next(s)) {
    if (!Playing(s)) continue;
    auto& seat = S(s);
    if (seat.oweSB || seat.oweBB) {
      TPlayerAction shown;
      LangKey key, keyAllIn;
      TAmount posted = 0;
      // A seat owing the small blind away from the small-blind position posts it dead, into the
      // pot; owing the big blind too, it posts that live, so with sb 1 and bb 2 it puts 1 in the
      // pot and 2 in front of it.
      if (seat.oweSB && (seat.oweBB || s != sbPos)) {
        posted += Post(s, sb, true);
        if (seat.oweBB) {
          posted += Post(s, bb, false);
          shown = paSBBB, key = LangKey::HHPostsSBBB, keyAllIn = LangKey::HHPostsSBBBAllIn;
        } else {
          shown = paSB, key = LangKey::HHPostsSB, keyAllIn = LangKey::HHPostsSBAllIn;
        }
      } else if (seat.oweSB) {
        // The small blind at its own position is a live bet.
        posted = Post(s, sb, false);
        shown = paSB, key = LangKey::HHPostsSB, keyAllIn = LangKey::HHPostsSBAllIn;
      } else {
        // Every other seat owing a blind here owes the big blind, posted live.
        posted = Post(s, bb, false);
        shown = paBB, key = LangKey::HHPostsBB, keyAllIn = LangKey::HHPostsBBAllIn;
      }
      // Debts are cleared even when a short stack posted less than owed.
      seat.oweSB = seat.oweBB = false;
      seat.waitForBigBlind = false;
      History(seat.chips == 0 ? keyAllIn : key, {Name(s), Amt(posted)});
      seat.action = seat.chips == 0 ? paAllIn : paNone;
      ActionChips(s, shown);
      // A blind changes the pot total, so the clients are told.
      SendTotal();
      // Half a second between blinds so clients can show each post.
      co_await Pause(500);
    }
  }
  // The straddle comes after all blinds, in the same seat order.
  for (int k = 0, s = start; k < n; ++k, s = Next(s)) {
    if (!Playing(s) || !S(s).oweStraddle) continue;
    S(s).oweStraddle = false;
    // Needs the full double big blind; a shorter stack just loses the straddle for this hand.
    if (S(s).chips < 2 * bb) continue;  // a short stack cannot straddle
    // Posted live, so it counts as the round's opening bet.
    Post(s, 2 * bb, false);
    straddlePos = s;
    straddleLive = true;
    Msg("StraddleLive", 0, Y("Live", true));
    History(S(s).chips == 0 ? LangKey::HHPostsStraddleAllIn : LangKey::HHPostsStraddle,
            {Name(s), Amt(2 * bb)});
    S(s).action = S(s).chips == 0 ? paAllIn : paNone;
    ActionChips(s, paStraddle);
    SendTotal();
    co_await Pause(500);
  }
}

// ================================================================ dealing

void THandEngine::TState::Deal() {
  // Seat numbers dealt in, comma separated, for the Deal message.
  std::string dealtSeats;
  // Counts a seat as dealt in on its first card only: its hand counters, dealtCount and its place
  // in the hand.
  auto mark = [&](int s) {
    if (H(s).ncards == 0) {
      S(s).dealtIn = true;
      ++S(s).hands;
      if (!stud) ++S(s).flopHands;
      ++dealtCount;
      H(s).inHand = true;
      if (!dealtSeats.empty()) dealtSeats += ',';
      dealtSeats += std::to_string(s);
    }
  };
  // Stud deals three cards to each playing seat, from seat 1 round the table.
  if (stud) {
    for (int c = 0; c < 3; ++c)
      for (int s = 1; s <= n; ++s) {
        if (!Playing(s)) continue;
        mark(s);
        S(s).cards[c] = DealCard();
        ++H(s).ncards;
        HandHelper(s, 0);
      }
  } else {
    // Flop games deal from the seat after the button, one card per round of dealing.
    for (int c = 0; c < holeCards; ++c)
      for (int k = 0, s = Next(dealer); k < n; ++k, s = Next(s)) {
        if (!Playing(s)) continue;
        mark(s);
        S(s).cards[c] = DealCard();
        ++H(s).ncards;
        HandHelper(s, 0);
      }
  }
  // The dealt seats list is a quoted text.
  Msg("Deal", 0, Q("Seats", dealtSeats));
  // Each seat is sent its own cards after all have been dealt.
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand) SendHoleCards(s);
  History(LangKey::HHHoleCards, {Num(dealtCount)});
  Flush();
  // Stud's third street: each seat's door card is recorded and shown to all.
  if (stud) {
    History(Word(LangKey::HH3rdStreet));
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand) History(LangKey::HHDealt, {Name(s), "[" + CardText(S(s).cards[2]) + "]"});
    // Everybody sees the door cards, which decide the bring-in.
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand) SendUpCards(s);
    Flush();
    // Index 2 is the door card.
    SendStreet(2);
  }
}

void THandEngine::TState::DealStudStreet(int street /*3..6 -> index of the card*/) {
  // street 3 = fourth street (card index 3) ... 6 = seventh street.
  int holding = 0;
  // Seats still holding cards, each needing a card on seventh street.
  for (int s = 1; s <= n; ++s) holding += H(s).inHand;
  // Seventh street with fewer cards left than seats holding: one card is dealt face up as a shared
  // card, so with 8 seats holding and 4 cards left every seat shares it.
  if (street == 6 && deck.size() - cardPtr < static_cast<std::size_t>(holding)) {
    // Every seat holding cards counts the shared card as its seventh.
    com7 = DealCard();
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand) ++H(s).ncards;
    board[0][4] = com7;
    HandHelpers(0);
    History(LangKey::HHRiver, {CardText(com7)});
    Msg("River", 0, I("Stage", 1), I("Board5", com7));
  } else {
    static constexpr LangKey kStreet[] = {LangKey::HH4thStreet, LangKey::HH5thStreet, LangKey::HH6thStreet};
    // Streets 3 to 5 (fourth to sixth) have their own heading; seventh street uses the river
    // heading with an empty card.
    if (street <= 5) History(Word(kStreet[street - 3]));
    else History(LangKey::HHRiver, {""});
    for (int s = 1; s <= n; ++s) {
      if (!H(s).inHand) continue;
      // Fourth to seventh street is dealt from seat 1 round the table to each seat holding cards.
      S(s).cards[street] = DealCard();
      ++H(s).ncards;
      HandHelper(s, 0);
      if (street <= 5) History(LangKey::HHDealt, {Name(s), "[" + CardText(S(s).cards[street]) + "]"});
      // Seventh street is face down, so it goes only to its seat with the hole cards.
      if (street == 6) SendHoleCards(s);
    }
  }
  // The street's cards to all, then each seat's face-up cards.
  SendStreet(street);
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand) SendUpCards(s);
  Flush();
}

TStep THandEngine::TState::DealBoard(int cards) {
  // The board position the deal starts at.
  const int from = boardDealt;
  for (int i = 0; i < cards; ++i) {
    board[0][boardDealt++] = DealCard();
    HandHelpers(0);
  }
  // Courchevel's first board card comes alone before the flop betting.
  if (courchevel && from == 0) {
    History(LangKey::HHPreFlop, {CardText(board[0][0])});
    Msg("PreFlop", 0, I("Board1", board[0][0]));
  } else if (boardDealt == 3) {
    // Each seat holding cards at the flop counts it as a flop seen.
    for (int s = 1; s <= n; ++s) S(s).flops += H(s).inHand;
    History(LangKey::HHFlop, {BoardText(0, 3)});
    Msg("Flop", 0,
        I("Stage", 1), Y("Courchevel", courchevel), I("Board1", board[0][0]), I("Board2", board[0][1]),
         I("Board3", board[0][2]));
  } else if (boardDealt == 4) {
    History(LangKey::HHTurn, {CardText(board[0][3])});
    Msg("Turn", 0, I("Stage", 1), I("Board4", board[0][3]));
  } else {
    History(LangKey::HHRiver, {CardText(board[0][4])});
    Msg("River", 0, I("Stage", 1), I("Board5", board[0][4]));
  }
  Flush();
  co_return;
}

// ================================================================ betting

int THandEngine::TState::StudBringInSeat() {
  // Stud's door cards decide who brings in: the lowest rank, lower suit on ties; in razz the
  // highest rank counting aces low, higher suit on ties.
  int best = 0;
  for (int s = 1; s <= n; ++s) {
    if (!H(s).inHand) continue;
    const Card c = S(s).cards[2];
    if (!best) {
      best = s;
      continue;
    }
    const Card b = S(best).cards[2];
    int rc = CardRank(c), rb = CardRank(b);
    // CardRank gives the ace as 14; razz counts it as 1 here.
    if (razz) {
      // Highest card with aces low; higher suit on ties.
      rc = rc == 14 ? 1 : rc;
      rb = rb == 14 ? 1 : rb;
      // A razz card beats the best so far when higher, or equal in rank and higher in suit.
      if (rc > rb || (rc == rb && CardSuit(c) > CardSuit(b))) best = s;
    } else if (rc < rb || (rc == rb && CardSuit(c) < CardSuit(b))) {
      best = s;
    }
  }
  // A seat without chips passes the duty on.
  for (int k = 0, s = best; best && k < n; ++k, s = Next(s))
    if (H(s).inHand && S(s).chips > 0) return s;
  // With no seat that has chips, the first choice stands.
  return best;
}

int THandEngine::TState::FirstToAct() {
  // Stud's first round opens with the bring-in; later rounds with the seat whose StudValue
  // computed with false is highest, or whose RazzValue is lowest in razz.
  if (stud) {
    // The bring-in seat chosen for the round, or a new search.
    if (round == 0) return bringInPos ? bringInPos : StudBringInSeat();
    int best = 0;
    HandValue bestValue = 0;
    for (int s = 1; s <= n; ++s) {
      if (!H(s).inHand) continue;
      // Ties keep the earlier seat, as only a strictly better value replaces it.
      const HandValue v = razz ? RazzValue(S(s).cards, false) : StudValue(S(s).cards, false);
      if (!best || (razz ? v < bestValue : v > bestValue)) best = s, bestValue = v;
    }
    return best;
  }
  // Six plus has no blinds: the seat after the button opens every round.
  if (sixPlus) return Next(dealer);
  // Before the flop the seat after the big blind, or after the straddle when one is live, acts
  // first.
  if (preFlop) return Next(straddleLive ? straddlePos : bbPos);
  return Next(dealer);
}

TRaiseInput THandEngine::TState::RaiseInput(int seat) {
  // Gathers what RaiseBounds needs for the seat.
  TRaiseInput in;
  in.kind = limit;
  in.currentBet = currentBet;
  in.bet = H(seat).bet;
  in.stack = S(seat).chips;
  in.lastRaise = lastRaise;
  in.bigBlind = sixPlus ? ante : bb;
  in.pot = PotTotal();
  // Whether any other seat holding cards could still call a raise.
  bool othersHaveChips = false;
  TAmount othersBet = 0;
  for (int s = 1; s <= n; ++s) {
    if (s == seat || !H(s).inHand) continue;
    if (S(s).chips > 0) othersHaveChips = true;
    othersBet = std::max(othersBet, H(s).bet);
  }
  // -1 when another seat has chips; otherwise the highest bet among the others, which is all the
  // seat can be called for.
  in.othersCanMatch = othersHaveChips ? -1 : othersBet;
  if (limit == TLimitKind::lkFixed) {
    const int r = stud ? round : round;
    // The fixed-limit bet unit for this round.
    TAmount unit = FixedLimitBet(t.game, r, t.stakes);
    // In stud's fourth round the big bet applies once a double bet was made.
    if (stud && round == 1 && doubleBet) unit = t.stakes.bigBet;
    in.unit = unit;
    // Stud's first round with a bring-in below the unit and no raise yet: the next bet completes
    // to the unit.
    if (stud && round == 0 && isBringIn && currentBet <= t.stakes.bringIn && nRaises == 0 && currentBet < unit)
      in.completing = true;
    // The big bet is offered while the double bet is allowed and not yet made.
    if (canDoubleBet && !doubleBet) in.doubleUnit = t.stakes.bigBet;
  }
  // In cap limit, the room is what the seat may still put in: the cap minus what it has in the
  // pots and in front of it, never below 0.
  if (limit == TLimitKind::lkCap && t.capLimit > 0) {
    TAmount inPots = 0;
    for (const auto& p : pots[0]) inPots += p.chips[seat - 1];
    in.capRoom = std::max<TAmount>(0, t.capLimit - inPots - H(seat).bet);
  }
  return in;
}

void THandEngine::TState::SetupDecision(int seat) {
  // Builds the decision the seat is offered, kept in the wait state for Act and SendButtons.
  TDecision& d = wait.decision;
  d = TDecision{};
  // A new decision gets a new serial.
  ++wait.serial;
  d.seat = seat;
  const TRaiseInput in = RaiseInput(seat);
  // The call is what closes the gap to currentBet, but no more than the stack: currentBet 40, bet
  // 10 and chips 20 give a call of 20.
  TAmount call = std::max<TAmount>(0, std::min(currentBet - H(seat).bet, S(seat).chips));
  // A cap also limits the call; capRoom of -1 means no cap.
  if (in.capRoom >= 0) call = std::min(call, in.capRoom);
  const TRaiseBounds rb = RaiseBounds(in);
  d.call = call;
  d.minTo = rb.minTo;
  d.maxTo = rb.maxTo;
  // The bring-in seat acting before any bet has the choice to bring in or complete instead of to
  // fold.
  d.bringInRound = stud && round == 0 && isBringIn && seat == bringInPos && currentBet == 0;
  d.bringIn = d.bringInRound ? std::min(t.stakes.bringIn, S(seat).chips) : 0;
  // A raise must go beyond the call, and a seat that already acted may not reraise after a raise
  // too small to reopen the betting.
  bool canRaise = rb.minTo - H(seat).bet > call && !(partialRaise && H(seat).hadTurn);
  // Fixed limit stops raising after three raises, unless only two seats are left and the limit cap
  // is not strict.
  if (limit == TLimitKind::lkFixed && nRaises >= 3 && !(InHand() == 2 && !t.strictLimitCap)) canRaise = false;
  d.canRaise = canRaise;
  d.buttons[0] = d.bringInRound ? "Bring" : "Fold";
  d.buttons[1] = d.bringInRound ? "" : (call > 0 ? "Call" : "Check");
  if (canRaise) {
    // Before the flop in flop games the blinds are a bet, so it is a raise even with nothing to
    // call.
    d.buttons[2] = (call > 0 || (preFlop && !stud)) ? "Raise" : "Bet";
    if (stud && round == 0 && currentBet > 0) d.buttons[2] = "Raise";
    // With a double bet on offer and room between minimum and maximum, a fourth button repeats the
    // bet or raise.
    if (in.doubleUnit > 0 && rb.maxTo > rb.minTo) d.buttons[3] = d.buttons[2];
  }
}

void THandEngine::TState::Fold(int seat, bool timedOutFold) {
  (void)timedOutFold;
  auto& sh = H(seat);
  // Counts other seats holding cards that could still act.
  int othersWithChips = 0;
  for (int s = 1; s <= n; ++s) othersWithChips += s != seat && H(s).inHand && S(s).chips > 0;
  // Showing on a fold is for when no other player can still act.
  if (S(seat).showOnFold && (InHand() <= 2 || othersWithChips == 0)) {
    Both(Text(LangKey::DealerShowsFold, {Name(seat), CardListText(S(seat).cards, S(seat).showMask)}));
    SendCards(seat, S(seat).showMask);
  } else {
    History(LangKey::HHFolds, {Name(seat)});
  }
  // The seat leaves the hand; its bet stays in front of it until Collect.
  sh.inHand = false;
  sh.folded = true;
  S(seat).action = paFold;
  // The summary records the street of the fold.
  Fill(sh.summaryAction, LangKey::HHFolded, {StreetName()});
  // Tells the folding seat to clear its cards.
  Msg("FoldCards", seat, Y("Ghost", false));
  ActionChips(seat, paFold);
}

void THandEngine::TState::ApplyDecision(int seat, std::string_view button, TAmount amount) {
  // A copy, since Post and the text calls change shared state while the decision is applied.
  const TDecision d = wait.decision;
  auto& sh = H(seat);
  auto& st = S(seat);
  TPlayerAction shown = paNone;
  // A bet or raise of amount 0 counts as a fold.
  if (button == "Fold" || ((button == "Bet" || button == "Raise") && amount == 0)) {
    Fold(seat, false);
    sh.hadTurn = true;
    return;
  }
  // The bring-in amount was set when the decision was made, at most the stack.
  if (button == "Bring") {
    const TAmount put = Post(seat, d.bringIn, false);
    currentBet = std::max(currentBet, sh.bet);
    History(st.chips == 0 ? LangKey::HHBringsInAllIn : LangKey::HHBringsIn, {Name(seat), Amt(put)});
    shown = paBringIn;
  } else if (button == "Check" || button == "Call") {
    // A call of 0 is recorded as a check.
    if (d.call > 0) {
      const TAmount put = Post(seat, d.call, false);
      History(st.chips == 0 ? LangKey::HHCallsAllIn : LangKey::HHCalls, {Name(seat), Amt(put)});
      shown = paCall;
    } else {
      History(LangKey::HHChecks, {Name(seat)});
      shown = paCheck;
    }
  } else {
    // Bet / Raise to a total.
    TAmount to = amount < 0 ? d.minTo : amount;
    // With the double-bet button, any amount at or above the maximum is the big bet and makes the
    // double bet; anything less is the normal bet.
    if (d.buttons[3].size()) {
      if (to >= d.maxTo) {
        to = d.maxTo;
        doubleBet = true;
        canDoubleBet = false;
      } else {
        to = d.minTo;
      }
    }
    // Only whole smallest chips are bet: a fraction is dropped (all-in,
    // the maximum, may be any stack).
    if (chip > 0 && to < d.maxTo) to -= to % chip;
    // The rounded amount is pulled back into the offered range.
    to = std::clamp(to, d.minTo, d.maxTo);
    // Never beyond what the seat has: its stack plus what it already bet.
    to = std::min(to, st.chips + sh.bet);
    const TAmount before = currentBet;
    // Completing the bring-in to the small bet does not count as a raise.
    const bool completing = stud && round == 0 && isBringIn && before > 0 && before < t.stakes.smallBet && nRaises == 0;
    // Posts only the difference: a raise to 60 over a bet of 20 takes 40 from the stack.
    Post(seat, to - sh.bet, false);
    // How far the bet grows the round's bet, which decides whether it is a full raise.
    const TAmount increment = to - before;
    // A bet over an existing bet is a raise, otherwise the round's first bet.
    if (before > 0) {
      History(st.chips == 0 ? LangKey::HHRaisesAllIn : LangKey::HHRaises, {Name(seat), Amt(to)});
      shown = paRaise;
    } else {
      History(st.chips == 0 ? LangKey::HHBetsAllIn : LangKey::HHBets, {Name(seat), Amt(to)});
      shown = paBet;
    }
    // Going all-in for less than the bet does not change currentBet.
    if (to > before) {
      currentBet = to;
      // A raise that IsPartialRaise judges too small does not reopen the betting for seats that
      // already acted.
      if (before > 0 && IsPartialRaise(limit, increment, lastRaise)) {
        partialRaise = true;
      } else {
        // A full raise gives every seat another turn.
        for (auto& x : h) x.hadTurn = false;
        partialRaise = false;
        // In fixed limit a raise counts as at least one unit.
        lastRaise = limit == TLimitKind::lkFixed ? std::max(increment, RaiseInput(seat).unit) : increment;
        // The round's opening bet and a completion do not add to the raise count.
        if (before > 0 && !completing) ++nRaises;
      }
    }
  }
  // Even an all-in call below the bet leaves currentBet at least the seat's own bet.
  currentBet = std::max(currentBet, sh.bet);
  sh.hadTurn = true;
  SendTotal();
  // An all-in seat shows as all-in; others show the action just made.
  st.action = st.chips == 0 ? paAllIn : paNone;
  ActionChips(seat, st.chips == 0 ? paAllIn : shown);
  // Table chat pauses while a player is all-in, until the hand ends.
  if (st.chips == 0 && t.suspendChatAllIn && !chatSuspended) {
    chatSuspended = true;
    Msg("SuspendChat", 0, Y("Suspend", true));
  }
}

TStep THandEngine::TState::BettingRound() {
  // The minimum raise starts at the big blind, the ante in six plus, and 0 in stud.
  lastRaise = stud ? 0 : sixPlus ? ante : bb;
  nRaises = 0;
  partialRaise = false;
  for (auto& x : h) x.hadTurn = false;
  // In stud's fourth street an open pair showing may allow the big bet.
  if (stud && round == 1) {
    bool pair = false;
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand && CardRank(S(s).cards[2]) == CardRank(S(s).cards[3])) pair = true;
    if (BigBetAllowedOnFourth(t.game, round, pair)) {
      canDoubleBet = true;
      Chat(Word(LangKey::DealerStudPair));
    }
  }
  // A seat at the table's cap can no longer put chips in.
  auto capped = [&](int s) {
    if (limit != TLimitKind::lkCap || t.capLimit <= 0) return false;
    TAmount inPots = 0;
    for (const auto& p : pots[0]) inPots += p.chips[s - 1];
    return inPots + H(s).bet >= t.capLimit;
  };
  // A seat acts when it holds cards, has chips and is under the cap.
  auto canAct = [&](int s) { return H(s).inHand && S(s).chips > 0 && !capped(s); };
  // The round is over when at most one seat holds cards, when every seat that can act has matched
  // currentBet and acted, or when fewer than two seats can act.
  auto over = [&] {
    if (InHand() <= 1) return true;
    int withChips = 0;
    bool allActed = true;
    for (int s = 1; s <= n; ++s) {
      if (!canAct(s)) continue;
      ++withChips;
      if (H(s).bet < currentBet) return false;
      if (!H(s).hadTurn) allActed = false;
    }
    // One seat able to act with the bet matched also ends it.
    return allActed || withChips < 2;
  };
  // The first seat to look at; seats that cannot act are passed over in the loop.
  int seat = FirstToAct();
  // Counts seats passed in a row; n + 1 of them in a row ends the round.
  int idle = 0;
  while (!over() && idle <= n) {
    // A seat that sat out or left while holding cards is folded when its turn comes.
    if (H(seat).inHand && S(seat).chips > 0 && S(seat).status != ssPlaying) {
      // It sat out or left during the hand.
      Fold(seat, false);
      H(seat).hadTurn = true;
      Flush();
      seat = Next(seat);
      idle = 0;
      continue;
    }
    // A seat that cannot act, or has acted and matched the bet, is passed over.
    if (!canAct(seat) || (H(seat).hadTurn && H(seat).bet >= currentBet)) {
      seat = Next(seat);
      ++idle;
      continue;
    }
    // A seat acts, so the count of passed seats starts over.
    idle = 0;
    // Seats owing the same call get the same message: it is built once.
    TAmount sentCall = -1;
    // Each other seat that can still act is told what it would call now.
    for (int s = 1; s <= n; ++s) {
      if (s == seat || !canAct(s)) continue;
      const TAmount call = std::max<TAmount>(0, std::min(currentBet - H(s).bet, S(s).chips));
      // Equal to the last call sent, the NextMove message still in msg_ is re-sent with only the
      // seat changed; only the call just before is remembered.
      if (call == sentCall) {
        msg_.seat = s;
        L.OnMessage(msg_);
      } else {
        SendNextMove(s, call);
        sentCall = call;
      }
    }
    // The turn is the seat's from the moment the watchers are told.
    deciding = seat;
    // Tells everyone whose turn it is.
    SendHotSeat(seat);
    // Fills wait.decision, which d refers to below.
    SetupDecision(seat);
    const TDecision& d = wait.decision;
    SendButtons(seat);
    // The turn clock starts full for each decision, with no bank running.
    secondsLeft = t.turnClock;
    bank = TBank::bkNone;
    pinged = false;
    heardSincePing = true;
    reconnectReset = false;
    timedOut = false;
    pendingButton.clear();
    pendingAmount = -1;
    // Seconds are counted against the caller's time, starting one second from now.
    TEngineTime nextSecond = now + 1000;
    // Waits until a button is taken or the seat's time runs out; Act resumes with the choice, Tick
    // with the time.
    while (pendingButton.empty() && !timedOut) {
      // A decision wait with the next second as its deadline; set directly, so the wait serial
      // stays as SetupDecision made it.
      wait.kind = TWaitKind::wkDecision;
      wait.deadline = nextSecond;
      // Resumed by a choice in Act, by SitOut, or by Tick once the next second has come.
      co_await TWaitAwaiter{this};
      // Catches up every whole second passed, so a late Tick counts several seconds at once.
      while (pendingButton.empty() && !timedOut && now >= nextSecond) {
        nextSecond += 1000;
        // One second passes: from the running bank first, then the clock.
        if (bank == TBank::bkTime && S(seat).timeBank > 0) {
          // The time bank drains first; when it is empty the turn clock goes on from where it was.
          if (--S(seat).timeBank == 0) bank = TBank::bkNone;
        } else if (bank == TBank::bkDisconnect) {
          // A disconnected seat draws on its disconnect bank; when it is empty the seat has timed
          // out.
          if (S(seat).disTimeBank > 0) --S(seat).disTimeBank;
          if (S(seat).disTimeBank == 0) timedOut = true;
        } else if (secondsLeft > 0) {
          // Otherwise the turn clock drains.
          --secondsLeft;
          // At the warning second, with no bank running, the buttons and a beep go out again.
          if (secondsLeft == t.turnWarning && bank == TBank::bkNone) {
            SendButtons(seat);
            Msg("TimeLeft", 0, I("Seat", seat), I("Time", secondsLeft), Y("Beep", true));
            Chat(Text(LangKey::DealerSecondsAct, {Name(seat), Num(secondsLeft)}));
          }
          // At three seconds the seat is pinged, to tell whether it still answers.
          if (secondsLeft == 3) {
            Msg("Ping", seat);
            pinged = true;
            heardSincePing = false;
          }
          // At zero, a seat that had a disconnect bank and did not answer the ping goes on the
          // disconnect bank; otherwise it has timed out.
          if (secondsLeft == 0) {
            if (S(seat).disTimeBank > 0 && pinged && !heardSincePing) {
              bank = TBank::bkDisconnect;
              Msg("TimeLeft", 0, I("Seat", seat), I("Time", S(seat).disTimeBank), Y("Beep", false));
              Chat(Text(LangKey::DealerDisconnect, {Name(seat)}));
            } else {
              timedOut = true;
            }
          }
        } else {
          // A clock already at zero with no bank running times the seat out, as happens with a
          // turn clock of 0.
          timedOut = true;
        }
      }
    }
    // The decision wait ends here, whatever ended it.
    wait.kind = TWaitKind::wkNone;
    deciding = 0;
    // A timed-out seat brings in when that is its choice, checks when it has nothing to call and
    // auto-check is on, and otherwise sits out and folds.
    if (timedOut) {
      if (d.bringInRound) {
        ApplyDecision(seat, "Bring", -1);
      } else if (d.call == 0 && t.autoCheck) {
        ApplyDecision(seat, "Check", -1);
      } else {
        // Sits out from the next hand on too.
        S(seat).status = ssSitOut;
        H(seat).sitOut = true;
        Both(Text(LangKey::DealerHasTimedOut, {Name(seat)}));
        Msg("SitOut", seat, Y("Show", true));
        Fold(seat, true);
        H(seat).hadTurn = true;
        S(seat).action = paSit;
      }
    } else {
      // The choice taken at the wait; SitOut supplies Fold or Bring here for a seat that left.
      ApplyDecision(seat, pendingButton, pendingAmount);
    }
    // A seat that reached the cap is told once per hand.
    if (capped(seat) && !H(seat).capBanner) {
      H(seat).capBanner = true;
      Msg("TableCapBanner", seat, Q("Cap", FormatAmount(t.capLimit)));
    }
    Flush();
    // Play goes on at the next seat.
    seat = Next(seat);
  }
  // Bets of the round go into the pots.
  Collect();
  // Seats without cards lose their entitlement.
  for (int s = 1; s <= n; ++s)
    if (!H(s).inHand) H(s).pots = 0;
  // Two or more holding cards but at most one with chips: no more betting, so every hand still
  // held is turned up.
  if (InHand() >= 2 && InHandWithChips() <= 1)
    for (int s = 1; s <= n; ++s)
      if (H(s).inHand) SendCards(s);
}

void THandEngine::TState::Collect() {
  // Reuses the kept vector for the seats' bets, places, all-in states and entitlements.
  std::vector<TCollectSeat>& cs = collectSeats;
  // One entry per seat, indexed from 0.
  cs.resize(n);
  bool any = false;
  for (int s = 1; s <= n; ++s) {
    // A seat with no chips left is all-in, which decides side pots.
    cs[s - 1] = TCollectSeat{H(s).bet, H(s).inHand, S(s).chips == 0, H(s).pots};
    any |= H(s).bet > 0;
  }
  // No bet out: nothing to collect and no message.
  if (!any) return;
  // CollectBets moves the bets into the pots, may open side pots (npot changes), and may return an
  // uncalled part to one seat.
  TCollectResult r = CollectBets(cs, pots[0], npot);
  BeginMsg("BetCollection", 0);
  Put(I("Pot", npot + 1));
  for (int s = 1; s <= n; ++s) {
    H(s).bet = cs[s - 1].bet;
    H(s).pots = cs[s - 1].pots;
    if (r.collected[s - 1] > 0) {
      Chips(TChipKind::ckCollect, s, r.collected[s - 1], npot + 1);
      Put(A(SeatField(s), r.collected[s - 1]));
    }
  }
  SendMsg();
  // The uncalled part of a bet goes back to its seat's stack.
  if (r.refundSeat >= 0) {
    const int s = r.refundSeat + 1;
    S(s).chips += r.refund;
    Chips(TChipKind::ckRefund, s, r.refund);
    History(LangKey::HHRefunded, {Name(s), Amt(r.refund)});
    ActionChips(s, S(s).action);
  }
  // No rake before the flop when the first round leaves one player.
  const bool noDrop = preFlop && InHand() < 2;
  // Collecting the antes takes no rake, and neither does a hand that ends before the flop;
  // otherwise every pot of run 0 is raked again.
  if (!noDrop && !collectingAntes)
    for (int p = 0; p < static_cast<int>(pots[0].size()); ++p) RakePot(0, p);
}

void THandEngine::TState::RakePot(int run, int p) {
  // Raking is per pot and per run.
  auto& pot = pots[run][p];
  // An empty pot is left alone.
  if (pot.amount + pot.rake <= 0) return;
  // The rake tables are indexed by players dealt in, 2 to 10.
  if (dealtCount < 2 || dealtCount > 10) return;
  // Index 0 is two players dealt in.
  const TAmount pct = t.rakePercent[dealtCount - 2];
  if (pct <= 0) return;
  const TAmount cap = t.rakeCap[dealtCount - 2];
  TAmount others = 0;
  // Rake already taken by all other pots, in both runs, so the cap can weigh the hand's total
  // rake.
  for (int r = 0; r < 2; ++r)
    for (std::size_t i = 0; i < pots[r].size(); ++i)
      if (!(r == run && static_cast<int>(i) == p)) others += pots[r][i].rake;
  // The rake is worked out on what the pot would hold with no rake taken yet, so calling this
  // again for the same pot only adjusts it.
  const TAmount rake = PotRake(pot.amount + pot.rake, pct, chip, cap, others);
  // Only the change since the last raking moves: a pot raked 3 that now comes to 5 moves 2 more.
  const TAmount diff = rake - pot.rake;
  if (diff == 0) return;
  // The pot holds what is left after rake.
  pot.amount -= diff;
  pot.rake = rake;
  Chips(TChipKind::ckRake, 0, diff, p + 1, run + 1);
  TAmount total = 0, totalRake = 0;
  for (const auto& x : pots[run]) total += x.amount, totalRake += x.rake;
  // Reports the pot and the run's totals after the change.
  Msg("PotRake", 0, I("Pot", p + 1), A("Value", pot.amount), A("Total", total), A("Rake", totalRake));
}

// ================================================================ run it twice

TStep THandEngine::TState::RunTwicePrompt(int startPosition) {
  // Marked first, so the question is not raised again this hand even when it is not asked.
  runTwiceAsked = true;
  // Only when the table allows it, in pot limit or no limit, and not in stud.
  if (!t.runItTwice || !(limit == TLimitKind::lkPot || limit == TLimitKind::lkNo) || stud) co_return;
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand && !S(s).runTwice) co_return;
  // Cards needed for the rest of both boards.
  const int needed = 2 * (5 - (startPosition - 1));
  // Each board needs its own undealt positions: starting at the turn (position 4) that is 2 * (5 -
  // 3) = 4 cards, before the flop 10.
  if (deck.size() - cardPtr < static_cast<std::size_t>(needed)) {
    Chat(Word(LangKey::DealerRunTwiceCards));
    co_return;
  }
  // Votes by seat number, all unset.
  twiceVotes.assign(n + 1, 0);
  std::string seatsJson;
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand) {
      // Each seat holding cards is offered Twice and Once.
      Msg("Buttons", s,
          Q("Button1", "Twice"), Q("Button2", "Once"), Q("Button3", ""), Q("Button4", ""), Y("Preflop", false),
           A("BringIn", 0), A("Call", 0), A("MinRaise", 0), A("MaxRaise", 0), A("IncRaise", 0), A("Multiple", chip),
           A("BB", bb), A("Bet", 0), A("Pot", PotTotal()), I("TimeBank", 0));
      if (!seatsJson.empty()) seatsJson += ',';
      seatsJson += std::to_string(s);
    }
  // The voting seats go out as a JSON array.
  Msg("RunItTwice", 0, R("Seats", "[" + seatsJson + "]"));
  Chat(Word(LangKey::DealerRunTwiceWait));
  // A second's pause before the votes are counted.
  co_await Pause(1000);
  // The voting time runs from after the pause.
  const TEngineTime until = now + 1000LL * t.runTwiceSeconds;
  // One Once ends the vote at once; otherwise it is decided when every seat holding cards has
  // voted.
  auto decided = [&] {
    bool all = true;
    for (int s = 1; s <= n; ++s) {
      if (!H(s).inHand) continue;
      // A single Once decides it.
      if (twiceVotes[s] < 0) return true;
      if (twiceVotes[s] == 0) all = false;
    }
    return all;
  };
  while (now < until && !decided()) co_await WaitFor(TWaitKind::wkRunTwice, until);
  // The vote wait is cleared even when time ran out.
  wait.kind = TWaitKind::wkNone;
  // Run twice only if every seat holding cards voted Twice; no vote counts as Once.
  bool yes = true;
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand && twiceVotes[s] != 1) yes = false;
  twice = yes;
  Chat(Word(yes ? LangKey::DealerRunTwiceYes : LangKey::DealerRunTwiceNo));
  // The second board starts at the same position; Award deals it.
  if (yes) board2New = startPosition;
}

// ================================================================ awards

TStep THandEngine::TState::Award() {
  // The second board and the halving of every pot.
  if (twice && board2New > 0) {
    // Run twice: the second board, then every pot split in two.
    History(Word(LangKey::HHRunTwice));
    // The second board shares the cards dealt before the vote: with board2New = 4 it copies the
    // flop and leaves the turn and river to deal.
    for (int i = 0; i < 5; ++i) board[1][i] = i < board2New - 1 ? board[0][i] : kNoCard;
    // board2Dealt counts the second board's positions out.
    board2Dealt = board2New - 1;
    // The second board's new cards, each followed by the hand values on it.
    auto deal2 = [&](int upTo) {
      while (board2Dealt < upTo) {
        board[1][board2Dealt++] = DealCard();
        HandHelpers(1);
      }
    };
    // The second board's flop is dealt only when the vote came before it.
    if (board2New - 1 < 3) {
      co_await Pause(t.allInPauseMs);
      deal2(3);
      History(LangKey::HHFlop, {BoardText(1, 3)});
      Msg("Flop", 0,
          I("Stage", 2), Y("Courchevel", courchevel), I("Board1", board[1][0]), I("Board2", board[1][1]),
           I("Board3", board[1][2]));
    }
    // Likewise the turn.
    if (board2New - 1 < 4) {
      co_await Pause(t.allInPauseMs);
      deal2(4);
      History(LangKey::HHTurn, {CardText(board[1][3])});
      Msg("Turn", 0, I("Stage", 2), I("Board4", board[1][3]));
    }
    // The river is always dealt for the second board.
    co_await Pause(t.allInPauseMs);
    deal2(5);
    History(LangKey::HHRiver, {CardText(board[1][4])});
    Msg("River", 0, I("Stage", 2), I("Board5", board[1][4]));
    Flush();
    // Second-run pots start empty with one contribution slot per seat.
    pots[1].assign(pots[0].size(), TPotState{0, 0, std::vector<TAmount>(n, 0)});
    for (std::size_t p = 0; p < pots[0].size(); ++p) {
      auto& a = pots[0][p];
      auto& b = pots[1][p];
      // Each pot's amount, rake and every contribution are halved with RunTwiceHalves, which
      // rounds to the chip; the first half stays on run 0.
      const THalves amt = RunTwiceHalves(a.amount, chip);
      a.amount = amt.first, b.amount = amt.second;
      const THalves rk = RunTwiceHalves(a.rake, chip);
      a.rake = rk.first, b.rake = rk.second;
      for (int s = 0; s < n; ++s) {
        const THalves c = RunTwiceHalves(a.chips[s], chip);
        a.chips[s] = c.first, b.chips[s] = c.second;
      }
    }
  }
  // Hand values are worked out on each run's board for every seat holding cards.
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand) {
      for (int run = 0; run < (twice ? 2 : 1); ++run) {
        auto [hi, lo] = Values(s, run);
        H(s).hi[run] = hi;
        H(s).lo[run] = lo;
      }
    }
  // Each run's pots are awarded from the last side pot down to the main pot.
  for (int run = 0; run < (twice ? 2 : 1); ++run)
    for (int p = static_cast<int>(pots[run].size()) - 1; p >= 0; --p) co_await AwardPot(run, p);
}

TStep THandEngine::TState::AwardPot(int run, int p) {
  // Awards one pot of one run and adds it to the result.
  auto& pot = pots[run][p];
  // An empty pot (a run-twice half of a one-chip pot) has nothing to award or rake.
  if (pot.amount + pot.rake <= 0) co_return;
  const int potNo = p + 1;
  // The result totals what was awarded and raked, pot by pot.
  result.total += pot.amount;
  result.rake += pot.rake;
  // Pot and run are numbered from 1 in the award.
  TPotAward award{potNo, run + 1, pot.amount, pot.rake, {}, {}, {}};
  award.contributions.reserve(static_cast<std::size_t>(n));
  TAmount contributed = 0;
  std::string list;
  list.reserve(160);
  // Lists each dealt-in seat's contribution to the pot; only seats that put chips in appear in the
  // text.
  for (int s = 1; s <= n; ++s) {
    if (!S(s).dealtIn) continue;
    contributed += pot.chips[s - 1];
    award.contributions.push_back({s, pot.chips[s - 1]});
    if (pot.chips[s - 1] > 0) {
      if (!list.empty()) list += ", ";
      list += Name(s);
      list += ": ";
      list += Amt(pot.chips[s - 1]).View();
    }
  }
  // Rake and contributions as text for the history line.
  const TNum rakeText = Amt(pot.rake), contributedText = Amt(contributed);
  // Seats holding cards and entitled to this pot, in order from the seat after the button (or, in
  // stud, from the bring-in seat), the order used for splits.
  TSeatList eligible;
  for (int k = 0, s = stud ? (bringInPos ? bringInPos : 1) : Next(dealer); k < n; ++k, s = Next(s))
    if (H(s).inHand && H(s).pots >= potNo) eligible.push_back(s);
  if (eligible.empty()) {
    // Nobody left to win it (cannot happen with a consistent hand): it goes
    // to the last contributor still holding cards, else the first contributor.
    for (int s = 1; s <= n && eligible.empty(); ++s)
      if (pot.chips[s - 1] > 0) eligible.push_back(s);
  }
  // The pot after rake.
  const TAmount amount = pot.amount;
  // One seat left: it wins without comparing hands.
  if (eligible.size() == 1) {
    const int w = eligible[0];
    const TLangText name = PotName(potNo, 0);
    Both(Text(LangKey::DealerWins, {Name(w), name, Amt(amount)}));
    History(LangKey::HHRakePlayers, {rakeText, contributedText, list});
    // When everyone else folded, the winner may show or muck, unless it has already shown or
    // mucked.
    if (InHand() == 1 && !H(w).shown && !H(w).mucked && !H(w).showdown) {
      showChoice = 0;
      wait.seat = w;
      Msg("Buttons", w,
          Q("Button1", "Show"), Q("Button2", "Muck"), Q("Button3", ""), Q("Button4", ""), Y("Preflop", false),
           A("BringIn", 0), A("Call", 0), A("MinRaise", 0), A("MaxRaise", 0), A("IncRaise", 0), A("Multiple", chip),
           A("BB", bb), A("Bet", 0), A("Pot", 0), I("TimeBank", 0));
      // Four seconds to choose; no choice mucks.
      const TEngineTime until = now + 4000;
      while (now < until && showChoice == 0) co_await WaitFor(TWaitKind::wkShowMuck, until);
      // The show/muck wait ends and its seat is cleared.
      wait.kind = TWaitKind::wkNone;
      wait.seat = 0;
      if (showChoice > 0) {
        H(w).shown = true;
        SendCards(w, S(w).showMask);
        Both(Text(LangKey::DealerShows, {Name(w), CardListText(S(w).cards, S(w).showMask)}));
      } else {
        H(w).mucked = true;
      }
    }
    // A seat with no summary yet won without a showdown.
    if (H(w).summaryAction[0].empty()) H(w).summaryAction = Word(LangKey::HHWithoutShowdown);
    // The award message names the winner and amount.
    Msg("PotAward", 0, I("Pot", potNo), I("Board", run + 1), A(SeatField(w), amount));
    award.high.push_back({w, amount});
    // Half a second before the chips move.
    co_await Pause(500);
    // The chips move after the message and pause, then the pot is emptied.
    S(w).chips += amount;
    H(w).won += amount;
    Chips(TChipKind::ckAward, w, amount, potNo, run + 1);
    pot.amount = 0;
    ActionChips(w, S(w).action);
    Flush();
    // The award is recorded after payment.
    result.awards.push_back(std::move(award));
    co_return;
  }
  // Showdown.
  handEnds = Word(LangKey::HHEndShowdown);
  // Showdown for this pot.
  const TLangText potName = PotName(potNo, 0);
  if (stud)
    History(LangKey::HHShowDown7, {potName});
  else
    History(LangKey::HHShowDown, {potName, BoardText(run, 5)});
  // Every hand still held is turned up; the pot's contenders are described.
  for (int s = 1; s <= n; ++s)
    if (H(s).inHand && !H(s).shown) {
      H(s).shown = true;
      SendCards(s);
    }
  // Each contender is described once per run; later pots reuse the description.
  for (int s : eligible) {
    H(s).showdown = true;
    if (H(s).described[run]) continue;
    H(s).described[run] = true;
    const HandValue hi = H(s).hi[run], lo = H(s).lo[run];
    TLangText desc, high, low;
    for (int l = 0; l < kEngineLanguages; ++l) {
      if (!Lang(l)) continue;
      if (razz) {
        desc[l] = LowText(hi & 0xFFFFF, l);
      } else if (hilo) {
        high[l] = HandDescription(hi, true, sixPlus, l);
        low[l] = LowText(lo, l);
      } else {
        desc[l] = HandDescription(hi, true, sixPlus, l);
      }
    }
    // A hi-lo description combines the high and low texts.
    if (!razz && hilo) Fill(desc, LangKey::HHShowdownHiLo, {high, low});
    for (int l = 0; l < kEngineLanguages; ++l) {
      if (!Lang(l)) continue;
      // The second run's description is added to the first run's summary; the first run replaces
      // it.
      if (run == 1) H(s).summaryAction[l] += " | " + desc[l];
      else H(s).summaryAction[l] = desc[l];
    }
    // The seat's full cards, unmasked.
    const std::string cards = SeatCardsText(s, false);
    if (razz) Both(Text(LangKey::DealerShowsHandRazz, {Name(s), cards, desc}));
    else if (hilo) Both(Text(LangKey::DealerShowsHandHiLo, {Name(s), cards, high, low}));
    else Both(Text(LangKey::DealerShowsHand, {Name(s), cards, desc}));
  }
  // Razz wants the lowest value, others the highest high; hi-lo also the lowest low, kNoLow when
  // none qualifies.
  HandValue bestHi = 0, bestLo = kNoLow;
  for (int s : eligible) {
    if (razz) {
      if (bestHi == 0 || H(s).hi[run] < bestHi) bestHi = H(s).hi[run];
    } else {
      bestHi = std::max(bestHi, H(s).hi[run]);
      if (hilo) bestLo = std::min(bestLo, H(s).lo[run]);
    }
  }
  // With a low, HiLoHalves splits the pot to the chip; without one the high side takes it all.
  TAmount hiSide = amount, loSide = 0;
  const bool hasLow = hilo && bestLo != kNoLow;
  if (hasLow) {
    const THalves halves = HiLoHalves(amount, chip);
    hiSide = halves.first;
    loSide = halves.second;
  }
  // Every seat matching the best value shares its side.
  TSeatList hiWinners, loWinners;
  for (int s : eligible) {
    if (H(s).hi[run] == bestHi) hiWinners.push_back(s);
    if (hasLow && H(s).lo[run] == bestLo) loWinners.push_back(s);
  }
  // SplitAmong gives each winner its share in the order the winners were found.
  const std::vector<TAmount> hiShares = SplitAmong(hiSide, chip, hiWinners.size());
  const std::vector<TAmount> loShares = SplitAmong(loSide, chip, loWinners.size());
  // Indexed by seat number 1 to 10; index 0 is not used.
  std::array<TAmount, 11> share{};
  // Pot names say high and low only when a low exists.
  const int side = hasLow ? 1 : 0;
  const TLangText hiName = PotName(potNo, side), loName = PotName(potNo, hasLow ? 2 : 0);
  // A winner whose share rounds to nothing (a one-chip side) wins nothing.
  for (std::size_t i = 0; i < hiWinners.size(); ++i) {
    // A share of 0 gets no line, no award entry and no chips.
    if (hiShares[i] <= 0) continue;
    const int s = hiWinners[i];
    share[s] += hiShares[i];
    award.high.push_back({s, hiShares[i]});
    const HandValue v = H(s).hi[run];
    const LangKey key = hiWinners.size() == 1 ? LangKey::DealerWinsHand : LangKey::DealerSplits;
    const TLangText hand = PerLanguage([&](int l) { return razz ? LowText(v & 0xFFFFF, l) : HandName(v, l, sixPlus); });
    Both(Text(key, {Name(s), hiName, Amt(hiShares[i]), hand}));
  }
  for (std::size_t i = 0; i < loWinners.size(); ++i) {
    if (loShares[i] <= 0) continue;
    const int s = loWinners[i];
    share[s] += loShares[i];
    award.low.push_back({s, loShares[i]});
    const LangKey key = loWinners.size() == 1 ? LangKey::DealerWinsHand : LangKey::DealerSplits;
    const TLangText hand = PerLanguage([&](int l) { return LowText(H(s).lo[run], l); });
    Both(Text(key, {Name(s), loName, Amt(loShares[i]), hand}));
  }
  // A hi-lo pot with no qualifying low says so.
  if (hilo && !hasLow) Both(Word(LangKey::DealerNoLow));
  History(LangKey::HHRakePlayers, {rakeText, contributedText, list});
  // One PotAward message for all winners of the pot.
  BeginMsg("PotAward", 0);
  Put(I("Pot", potNo));
  Put(I("Board", run + 1));
  for (int s = 1; s <= n; ++s)
    if (share[s] > 0) Put(A(SeatField(s), share[s]));
  // With hand highlight on, each paid high winner's cards that made the hand are sent as a mask.
  if (t.handHighlight) {
    for (std::size_t i = 0; i < hiWinners.size(); ++i) {
      if (hiShares[i] <= 0) continue;
      const int s = hiWinners[i];
      std::string mask;
      const auto& c = S(s).cards;
      // Stud has no board; the shared seventh-street card, if any, is put in the last position.
      if (stud) {
        std::array<Card, 5> b{};
        b[4] = com7;
        mask = razz ? RazzHandMask(b, c, H(s).hi[run]) : StudHandMask(b, c, H(s).hi[run]);
      } else if (omaha) {
        mask = OmahaHandMask(board[run], std::span<const Card>(c.data(), holeCards), H(s).hi[run]);
      } else {
        mask = HoldemHandMask(board[run], std::span<const Card, 2>(c.data(), 2), H(s).hi[run], sixPlus);
      }
      Put(Q(MaskField(s), mask));
    }
  }
  // The award is sent before the pause, and chips move after.
  SendMsg();
  Flush();
  co_await Pause(500);
  // The pot is emptied before the winners are paid, keeping chip totals consistent.
  pot.amount = 0;
  for (int s = 1; s <= n; ++s) {
    if (share[s] <= 0) continue;
    S(s).chips += share[s];
    H(s).won += share[s];
    Chips(TChipKind::ckAward, s, share[s], potNo, run + 1);
    ActionChips(s, S(s).action);
  }
  result.awards.push_back(std::move(award));
  // Time to show the showdown before the next pot.
  co_await Pause(t.showdownMs);
}

// ================================================================ end of hand

void THandEngine::TState::EndOfHand() {
  // Sends what history is gathered before the summary.
  Flush();
  result.pots = npot + 1;
  result.dealt = dealtCount;
  // Stud hands report no button.
  result.button = stud ? 0 : dealer;
  result.runTwice = twice;
  for (int s = 1; s <= n; ++s) {
    auto& st = S(s);
    if (H(s).won > 0) ++st.wins;
    // Each dealt-in seat's net is its stack change less what was added.
    if (st.dealtIn) st.net = st.chips - st.lastChips - H(s).added;
  }
  // Summary, language 0 only.
  History(Word(LangKey::HHSummary), false);
  // The first board as far as dealt (nothing for stud), and the second board in full when run
  // twice.
  std::string boards = "[" + BoardText(0, stud ? 0 : boardDealt) + "]";
  if (twice) boards += "[" + BoardText(1, 5) + "]";
  // The cards that would have come, for the summary: the next deck cards up to a full board.
  std::string rabbit = "[";
  if (!stud) {
    // Reads ahead from the next undealt card without dealing.
    std::size_t ptr = cardPtr;
    for (int i = boardDealt; i < 5 && ptr < deck.size(); ++i) {
      if (i > boardDealt) rabbit += ' ';
      rabbit += CardText(deck[ptr++]);
    }
  }
  rabbit += "]";
  // The summary's total is the sum of the awarded amounts.
  TAmount total = 0;
  for (const auto& a : result.awards) total += a.amount;
  // The summary stats line, in language 0 for the last field.
  History(Text(LangKey::HHSummaryStats, {boards, rabbit, Num(dealtCount), Num(npot + 1), Amt(total), Amt(result.rake),
                                         std::string_view(handEnds[0])}),
          false);
  for (int s = 1; s <= n; ++s) {
    auto& st = S(s);
    if (!st.dealtIn) continue;
    // Builds the seat line in every language, then extends only language 0.
    Fill(line, LangKey::HHSeat, {Num(s), Name(s), Signed(st.net)});
    // Language 0 gets the cards and the summary action appended.
    std::string& first = line[0];
    first += ' ';
    first += SeatCardsText(s, false);
    first += ' ';
    // Language 0 only.
    if (H(s).showdown) first += "Showdown with ";
    first += H(s).summaryAction[0];
    History(line, false);
  }
  // Replay record, per language in use: all but the game's name and the
  // seats' actions is the same in every language, so it is written once.
  std::string b1, b2, rabbitFlags;
  // Board text without spaces.
  if (!stud) {
    for (int i = 0; i < boardDealt; ++i) b1 += CardText(board[0][i]);
    if (twice)
      for (int i = 0; i < 5; ++i) b2 += CardText(board[1][i]);
  }
  // With rabbit hunting the board goes on with the cards that would have come.
  std::size_t ptr = cardPtr;
  for (int i = 0; i < 5; ++i) {
    // With rabbit hunting, in a non-stud hand run once, the undealt board positions are filled
    // from the deck.
    const bool rabbitCard = t.rabbitHunt && !stud && !twice && i >= boardDealt && ptr < deck.size();
    if (rabbitCard) b1 += CardText(deck[ptr++]);
    // One flag per position, true for a rabbit card.
    rabbitFlags += i ? (rabbitCard ? ",true" : ",false") : (rabbitCard ? "true" : "false");
  }
  // The record travels as a JSON string: it is written quoted as it goes.
  std::string common;
  // Room for the shared part.
  common.reserve(1024);
  // The shared part is written already escaped, for the replay string.
  TQuotedJson c{common};
  // Structure written as literal.
  c.Lit(",\"Board\":");
  c.Str(b1);
  c.Lit(",\"Board2\":");
  c.Str(b2);
  c.Lit(",\"Rabbit\":[");
  c.Plain(rabbitFlags);
  c.Lit("],\"Dealer\":");
  c.Plain(Num(stud ? 0 : dealer).View());
  c.Lit(",\"BringIn\":");
  c.Plain(Num(stud ? bringInPos : 0).View());
  c.Lit(",\"Pots\":");
  c.Plain(Num(npot + 1).View());
  c.Lit(",\"Total\":");
  c.Plain(Amt(total).View());
  c.Lit(",\"Rake\":");
  c.Plain(Amt(result.rake).View());
  // A seat exists in the replay when it is within the table and has a player.
  auto has = [&](int s) { return s <= n && !S(s).player.empty(); };
  // One array of ten seats.
  auto array = [&](std::string_view name, auto&& value) {
    // Writes a ten-entry array for any table size.
    c.Lit(",\"");
    c.Plain(name);
    c.Lit("\":[");
    // Seats beyond n get empty or zero values.
    for (int s = 1; s <= 10; ++s) {
      if (s > 1) c.Plain(",");
      value(s);
    }
    c.Plain("]");
  };
  // Seat numbers, 0 for positions beyond the table.
  array("Seat", [&](int s) { c.Plain(Num(s <= n ? s : 0).View()); });
  array("Name", [&](int s) { c.Str(has(s) ? std::string_view(Name(s)) : std::string_view()); });
  array("Stack", [&](int s) { c.Plain(Amt(has(s) ? S(s).lastChips : 0).View()); });
  array("Avatar", [&](int s) { c.Plain(Num(has(s) ? S(s).avatar : 0).View()); });
  array("AvatarCrc", [&](int s) { c.Str(has(s) ? std::string_view(S(s).avatarCrc) : std::string_view()); });
  // Cards as a string without brackets or spaces, with cards masked unless shown.
  array("Cards", [&](int s) {
    std::string cards;
    if (has(s) && S(s).dealtIn) {
      // A seat's down cards stay hidden unless shown.
      cards = SeatCardsText(s, !H(s).shown);
      // Brackets and spaces are removed.
      std::erase_if(cards, [](char ch) { return ch == '[' || ch == ']' || ch == ' '; });
    }
    c.Str(cards);
  });
  // One replay string per language.
  TLangText replay;
  std::string action;
  for (int l = 0; l < kEngineLanguages; ++l) {
    std::string& j = replay[l];
    if (!Lang(l)) {
      // Still a valid JSON string.
      j = "\"\"";  // the empty text every language not in use gets
      continue;
    }
    // The common part plus the language's name and actions.
    j.reserve(common.size() + 256);
    TQuotedJson w{j};
    // The record starts and ends with a quote so it is a JSON string, written raw by the
    // fkLangJson field.
    w.Plain("\"");
    w.Lit("{\"Hand\":");
    w.Str(t.handNumber);
    w.Lit(",\"Game\":");
    w.Str(gameText[l]);
    // Already escaped, so it goes as is.
    w.Plain(common);
    w.Lit(",\"Action\":[");
    for (int s = 1; s <= 10; ++s) {
      if (s > 1) w.Plain(",");
      action.clear();
      if (has(s) && S(s).dealtIn) {
        action += '(';
        action += Signed(S(s).net).View();
        action += ") ";
        action += H(s).summaryAction[l];
      }
      w.Str(action);
    }
    // Closes the array, the object and the string.
    w.Plain("]}\"");
  }
  // The replay texts differ per language, so the field is written at send time in each language.
  Msg("Replay", 0, LJ("Data", replay));
}

TStep THandEngine::TState::RebuyWait() {
  // No rebuy time: nothing to wait for.
  if (t.rebuySeconds <= 0) co_return;
  bool any = false;
  for (int s = 1; s <= n; ++s)
    if (S(s).dealtIn && S(s).status == ssPlaying && S(s).chips == 0) {
      // Each busted, dealt-in, playing seat is offered to add chips, sit out or leave.
      S(s).bustWait = true;
      any = true;
      Msg("Buttons", s,
          Q("Button1", "Add Chips"), Q("Button2", "Sitout"), Q("Button3", "Leave"), Q("Button4", ""),
           Y("Preflop", false), A("BringIn", 0), A("Call", 0), A("MinRaise", 0), A("MaxRaise", 0), A("IncRaise", 0),
           A("Multiple", chip), A("BB", bb), A("Bet", 0), A("Pot", 0), I("TimeBank", 0));
    }
  // Nobody busted: no wait.
  if (!any) co_return;
  Chat(Word(LangKey::DealerBustedRebuy), TChatKind::ckSystem);
  // The rebuy time, from now.
  const TEngineTime until = now + 1000LL * t.rebuySeconds;
  // True while any seat has yet to choose.
  auto waiting = [&] {
    for (int s = 1; s <= n; ++s)
      if (S(s).bustWait) return true;
    return false;
  };
  while (now < until && waiting()) co_await WaitFor(TWaitKind::wkRebuy, until);
  // The rebuy wait is cleared even when time ran out.
  wait.kind = TWaitKind::wkNone;
}

// ================================================================ the hand routine

TStep THandEngine::TState::Play() {
  // Seat reset.
  for (int s = 1; s <= n; ++s) {
    // Every seat is reset for the new hand.
    auto& st = S(s);
    // An empty seat is marked empty.
    if (st.player.empty()) st.status = ssEmpty;
    // The stack at the start, for the net result and the replay.
    st.lastChips = st.chips;
    st.cards = {};
    st.dealtIn = false;
    st.bustWait = false;
    st.net = 0;
    // A new game clears blind debts.
    if (t.newGame) st.oweSB = st.oweBB = st.oweB6 = false;
    st.oweStraddle = false;
    // Summed for the end-of-hand chip check.
    startTotal += st.chips;
  }
  // One empty pot to start, with a contribution slot per seat.
  pots[0].assign(1, TPotState{0, 0, std::vector<TAmount>(n, 0)});
  result.handNumber = t.handNumber;
  // The game name, read once per hand.
  ReadGameText();
  if (t.newGame) Chat(Word(LangKey::DealerStartingNewGame), TChatKind::ckSystem);
  Msg("TableHeader", 0, Q("Hand", t.handNumber));
  Chat(Text(LangKey::DealerStartingHand, {t.handNumber}));
  // Mixed games announce their position in the mix.
  if (t.mixCap > 0)
    Chat(Text(LangKey::DealerMixedCount, {gameText, Num(t.mixedPosition), Num(t.mixCap)}));
  History(LangKey::HHHand, {t.handNumber, t.startTime});
  std::string stakes;
  {
    // The stakes text in each language in use.
    TLangText st;
    for (int l = 0; l < kEngineLanguages; ++l) {
      if (!Lang(l)) continue;
      // Fixed limit shows bets; others show blinds, 0/0 for six plus.
      if (limit == TLimitKind::lkFixed)
        st[l] = LangText(LangKey::HHStakes, l) + " " + FormatAmount(t.stakes.smallBet) + "/" + FormatAmount(t.stakes.bigBet);
      else
        st[l] = LangText(LangKey::HHBlinds, l) + " " + (sixPlus ? std::string("0/0")
                                                               : FormatAmount(t.stakes.smallBlind) + "/" +
                                                                     FormatAmount(t.stakes.bigBlind));
      // The ante, when there is one.
      if (ante > 0) st[l] += " " + LangText(LangKey::HHAnte, l) + " " + FormatAmount(ante);
    }
    // Cap limit states the cap.
    if (limit == TLimitKind::lkCap)
      History(LangKey::HHGameCL, {gameText, t.buyInText, Amt(t.capLimit), st});
    else
      History(LangKey::HHGame, {gameText, t.buyInText, st});
  }
  History(LangKey::HHSite, {StripControl(t.siteName)});
  History(LangKey::HHTable, {StripControl(t.name)});

  // Places the button and blinds for the game: stud needs only two playing seats, six plus a
  // button, other games a button and both blinds.
  bool placed;
  // Stud has no button.
  if (stud) {
    int playing = 0;
    for (int s = 1; s <= n; ++s) playing += Playing(s);
    placed = playing >= 2;
    dealer = 0;
  } else if (sixPlus) {
    placed = PlaceSixPlusButton();
  } else {
    placed = PlaceButtonAndBlinds();
  }
  // A hand that cannot start is cancelled and reported.
  if (!placed) {
    Chat(Word(LangKey::DealerHandCancelled), TChatKind::ckSystem);
    History(Word(LangKey::DealerHandCancelled));
    Flush();
    result.cancelled = true;
    result.button = dealer;
    co_return;
  }
  // A flop game's button must play.
  if (!stud) {
    if (!Playing(dealer)) throw std::runtime_error("Status error for button position");
    Msg("Dealer", 0, I("Dealer", dealer));
  }
  // Seat lines first, then forced bets.
  SeatLines();
  // Every playing seat is in the hand from its first forced bet on.
  for (int s = 1; s <= n; ++s) H(s).inHand = Playing(s);
  // Antes first, then the button blind in six plus or the blinds in other flop games.
  PostAntes();
  // Six plus posts button blinds; flop games blinds; stud neither.
  if (sixPlus) PostButtonBlinds();
  else if (!stud) co_await PostBlinds();
  Flush();
  Deal();
  // The deal pause grows with the cards: 6 seats of hold'em pause 6 * 50 + 1000 = 1300 ms.
  co_await Pause(dealtCount * (IsHoldemGame(t.game) ? 50 : stud ? 75 : 100) + 1000);

  // True when betting cannot continue though two or more still hold cards.
  auto noMoreBetting = [&] { return InHand() >= 2 && InHandWithChips() <= 1; };
  const int rounds = stud ? 5 : 4;
  // Betting rounds: five for stud, four for flop games.
  for (round = 0; round < rounds; ++round) {
    // One seat left: the hand goes to the awards.
    if (InHand() <= 1) break;
    preFlop = round == 0;
    // The last street reached, for the summary.
    handEnds = StreetName();
    // Later rounds start with no bet.
    if (round > 0) {
      currentBet = 0;
      // When no more betting can happen, run twice may be asked, and the deal pauses.
      if (noMoreBetting()) {
        // The board position the run-twice second board would start at: the flop at 1 (2 in
        // Courchevel), the turn at 4, the river at 5.
        const int start = stud ? 0 : (round == 1 ? (courchevel ? 2 : 1) : round == 2 ? 4 : 5);
        // Asked once per hand, and not in stud.
        if (!runTwiceAsked && start > 0) co_await RunTwicePrompt(start);
        // A pause before each card of an all-in run-out.
        co_await Pause(t.allInPauseMs);
      }
      if (stud) {
        DealStudStreet(round + 2);
      } else {
        co_await DealBoard(round == 1 ? (courchevel ? 2 : 3) : 1);
      }
    } else {
      if (courchevel) co_await DealBoard(1);
      if (stud) {
        bringInPos = StudBringInSeat();
        isBringIn = t.stakes.bringIn > 0;
        currentBet = 0;
      } else {
        // The opening bet before the flop.
        currentBet = sixPlus ? ante : bb;
        // A live straddle doubles it.
        if (straddleLive) currentBet = 2 * bb;
        // A short blind leaves the table's opening bet in place.
        for (int s = 1; s <= n; ++s) currentBet = std::max(currentBet, H(s).bet);
      }
    }
    // Betting happens only while two or more can bet; otherwise the bets out are collected.
    if (!noMoreBetting()) {
      co_await BettingRound();
    } else {
      Collect();
    }
    // The bring-in applies only to the first round.
    isBringIn = false;
  }
  // Collects any bet still out; returns at once when none is.
  Collect();
  // Pots filled only by antes get their rake here.
  if (InHand() >= 2)
    for (int p = 0; p < static_cast<int>(pots[0].size()); ++p) RakePot(0, p);
  // Pots are awarded, then the summary is written.
  co_await Award();
  Flush();
  co_await Pause(1000);
  // Summary and replay.
  EndOfHand();
  // Then any rebuy wait.
  co_await RebuyWait();
  // Seats for the next hand; each is told to clear its cards (one message
  // built once, sent to each seat).
  BeginMsg("FoldCards", 0);
  // The one message is sent to each seat.
  Put(Y("Ghost", false));
  for (int s = 1; s <= n; ++s) {
    auto& st = S(s);
    // Playing seats' shown action is cleared.
    if (st.status == ssPlaying) st.action = paNone;
    // Skipped seats play again next hand.
    if (st.status == ssSkip) st.status = ssPlaying;
    // The time bank is refilled every bankReset hands.
    if (t.bankReset > 0 && st.dealtIn && st.hands % t.bankReset == 0) st.timeBank = t.bankClock;
    // Only the seat changes between sends.
    msg_.seat = s;
    SendMsg();
  }
  // Chat comes back if it was paused.
  if (chatSuspended) Msg("SuspendChat", 0, Y("Suspend", false));
  if (straddleLive) Msg("StraddleLive", 0, Y("Live", false));
  // Chips are never made or lost.
  TAmount endTotal = result.rake;
  // End total: stacks, pots left and rake.
  for (int s = 1; s <= n; ++s) endTotal += S(s).chips;
  for (const auto& run : pots)
    for (const auto& p : run) endTotal += p.amount;
  // Any difference from the start throws, ending the hand with an error.
  if (endTotal != startTotal)
    throw std::logic_error("Chip total changed in hand " + t.handNumber + ": " + FormatAmount(startTotal) + " -> " +
                           FormatAmount(endTotal));
}

// ================================================================ THandEngine

THandEngine::THandEngine(TEngineTable table, std::vector<TEngineSeat> seats, std::vector<Card> deck,
                         THandListener& listener)
    : out_(std::move(seats)) {
  // A table has 2 to 10 seats.
  if (out_.size() < 2 || out_.size() > 10) throw std::invalid_argument("a table has 2 to 10 seats");
  // The seat count follows the seats given.
  table.seatCount = static_cast<int>(out_.size());
  // The state works on out_, result_ and wait_ by reference.
  s_ = std::make_unique<TState>(std::move(table), out_, std::move(deck), listener, result_, wait_);
}

// The state and its coroutines are destroyed with the engine.
THandEngine::~THandEngine() = default;

// A snapshot of the table: button, turn, bets, board and pots, without hand values or hidden
// cards.
THandView THandEngine::View() const {
  const TState& st = *s_;
  THandView v;
  v.dealer = st.dealer;
  v.turn = st.deciding;
  v.straddleLive = st.straddleLive;
  // One entry per seat, indexed from 0.
  v.bets.resize(static_cast<std::size_t>(st.n));
  v.shown.resize(static_cast<std::size_t>(st.n));
  v.inHand.resize(static_cast<std::size_t>(st.n));
  for (int i = 0; i < st.n; ++i) {
    const auto& h = st.h[static_cast<std::size_t>(i)];
    v.bets[static_cast<std::size_t>(i)] = h.bet;
    // A seat counts as shown after showing or reaching showdown.
    v.shown[static_cast<std::size_t>(i)] = h.shown || h.showdown;
    v.inHand[static_cast<std::size_t>(i)] = h.inHand;
    v.total += h.bet;
  }
  v.board = st.board;
  v.boardDealt = st.boardDealt;
  // Only run 0's pots, up to the view's room.
  for (std::size_t p = 0; p < st.pots[0].size() && p < v.pots.size(); ++p) {
    v.pots[p] = st.pots[0][p].amount;
    v.total += st.pots[0][p].amount;
  }
  return v;
}

void THandEngine::Resume() {
  // Every call that may resume the hand takes this thread's words first.
  s_->TakeWords();
  // The coroutine that last suspended.
  auto h = s_->resumeAt;
  // Cleared before resuming, so a finished hand leaves none.
  s_->resumeAt = {};
  // The wait is cleared; the coroutine sets a new one before suspending.
  wait_.kind = TWaitKind::wkNone;
  // Runs until the next wait or the end of the hand.
  h.resume();
  // Play's coroutine, checked after each resume.
  auto top = s_->top.Handle();
  // A finished hand is marked done.
  if (top.done()) {
    // An exception that ended the hand is rethrown once, then cleared.
    if (top.promise().error) {
      auto e = top.promise().error;
      // Cleared so it is rethrown only once.
      top.promise().error = nullptr;
      wait_.kind = TWaitKind::wkDone;
      std::rethrow_exception(e);
    }
    wait_.kind = TWaitKind::wkDone;
  }
}

void THandEngine::Start(TEngineTime now) {
  // The clock starts at the given time.
  s_->now = now;
  // Play starts suspended; Resume runs it.
  s_->top = s_->Play();
  // The first resume starts Play.
  s_->resumeAt = s_->top.Handle();
  Resume();
}

void THandEngine::Tick(TEngineTime now) {
  // Nothing to do when the hand is over or nothing waits.
  if (Done() || !s_->resumeAt) return;
  // Time never goes back.
  s_->now = std::max(s_->now, now);
  // Resumes only once the wait's deadline has come.
  if (s_->now >= wait_.deadline) Resume();
}

void THandEngine::Heard(int seat, TEngineTime now) {
  // Time never goes back.
  s_->now = std::max(s_->now, now);
  // Hearing from the deciding seat answers its ping.
  if (seat == s_->deciding) s_->heardSincePing = true;
}

void THandEngine::Reconnected(int seat, TEngineTime now) {
  // Time never goes back.
  s_->now = std::max(s_->now, now);
  // Only the deciding seat's clock is touched.
  if (seat != s_->deciding) return;
  s_->heardSincePing = true;
  // Back from a disconnect: the disconnect bank stops.
  if (s_->bank == TBank::bkDisconnect) s_->bank = TBank::bkNone;
  // The clock is reset once per decision to the warning time if lower: with a warning of 10 and 4
  // seconds left it goes back to 10.
  if (!s_->reconnectReset && s_->secondsLeft < s_->t.turnWarning) {
    s_->secondsLeft = s_->t.turnWarning;
    s_->reconnectReset = true;
  }
}

void THandEngine::Resend(int seat) {
  // Only a seat holding cards is sent its cards again.
  if (seat < 1 || seat > s_->n || !s_->H(seat).inHand) return;
  s_->SendHoleCards(seat);
  // The buttons again if it is the seat's decision.
  if (wait_.kind == TWaitKind::wkDecision && wait_.decision.seat == seat) s_->SendButtons(seat);
}

void THandEngine::SitOut(int seat, bool leave, TEngineTime now) {
  // Only a seated player.
  if (seat < 1 || seat > static_cast<int>(out_.size()) || out_[seat - 1].player.empty()) return;
  s_->now = std::max(s_->now, now);
  out_[seat - 1].status = leave ? ssRemove : ssSitOut;
  out_[seat - 1].action = paSit;
  // Sitting out during its decision folds the seat, or brings in when that is its choice, and the
  // hand goes on.
  if (!Done() && wait_.kind == TWaitKind::wkDecision && wait_.decision.seat == seat) {
    // Bring-in seats cannot fold, so they bring in.
    s_->pendingButton = wait_.decision.buttons[0] == "Bring" ? "Bring" : "Fold";
    s_->pendingAmount = -1;
    Resume();
  }
}

std::vector<TAmount> THandEngine::Committed() const {
  // Each seat's chips in the hand: its bet plus its share in each pot not yet paid out.
  std::vector<TAmount> out(out_.size(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The current bet first.
    out[i] = s_->h[i].bet;
    // Both runs' pots; paid-out pots have amount 0 and are left out.
    for (const auto& run : s_->pots)
      for (const auto& p : run)
        if (i < p.chips.size() && p.amount > 0) out[i] += p.chips[i];
  }
  return out;
}

void THandEngine::ChatToHistory(std::string_view speaker, std::string_view text) {
  // Speaker and text are cleaned of control bytes.
  std::string line = StripControl(speaker) + ": \"" + StripControl(text) + "\"";
  result_.handText.push_back(line);
  TLangText all;
  all[0] = std::move(line);
  // The chat line goes in language 0 only, not to clients.
  s_->L.OnHistory(THistoryLine{std::move(all), false});
}

TStatus THandEngine::Act(int seat, std::string_view button, TAmount amount, TEngineTime now) {
  // The thread's words first, as in Resume.
  s_->TakeWords();
  // Refused when the hand is over.
  if (Done()) return TStatus::Refused("the hand is over");
  if (seat < 1 || seat > static_cast<int>(out_.size())) return TStatus::Refused("no such seat");
  TState& s = *s_;
  s.now = std::max(s.now, now);
  // What is accepted depends on what the hand waits for.
  switch (wait_.kind) {
    case TWaitKind::wkDecision: {
      const TDecision& d = wait_.decision;
      if (seat != d.seat) return TStatus::Refused("not this seat's turn");
      // Time starts the time bank, once per decision and only with time left in it.
      if (button == "Time") {
        // Refused when a bank already runs or the time bank is empty.
        if (s.bank != TBank::bkNone || s.S(seat).timeBank <= 0) return TStatus::Refused("no time bank");
        s.bank = TBank::bkTime;
        s.Msg("TimeLeft", 0, TState::I("Seat", seat), TState::I("Time", s.S(seat).timeBank + s.secondsLeft),
                              TState::Y("Beep", false));
        s.Chat(s.Text(LangKey::DealerHasActivated, {s.Name(seat)}));
        return {};
      }
      // Bet and Raise may be sent for each other's button.
      const bool raise = button == "Bet" || button == "Raise";
      // The choice must be among the buttons offered; a raise only when raising is allowed, except
      // a raise of 0, taken as a fold where folding is offered.
      const bool offered = button == d.buttons[0] || (!d.buttons[1].empty() && button == d.buttons[1]) ||
                           (raise && d.canRaise) || (raise && amount == 0 && d.buttons[0] == "Fold");
      // Anything else is refused without resuming.
      if (!offered) return TStatus::Refused(std::string(button) + " is not offered");
      s.pendingButton = std::string(button);
      s.pendingAmount = amount;
      Resume();
      return {};
    }
    // A vote from any seat holding cards.
    case TWaitKind::wkRunTwice:
      if (!s.H(seat).inHand) return TStatus::Refused("not in the hand");
      if (button != "Twice" && button != "Once") return TStatus::Refused(std::string(button) + " is not offered");
      // The vote is recorded; the hand checks whether it is decided.
      s.twiceVotes[seat] = button == "Twice" ? 1 : -1;
      Resume();
      return {};
    // Only the seat offered the show/muck choice.
    case TWaitKind::wkShowMuck:
      if (seat != wait_.seat) return TStatus::Refused("not this seat's choice");
      if (button != "Show" && button != "Muck") return TStatus::Refused(std::string(button) + " is not offered");
      s.showChoice = button == "Show" ? 1 : -1;
      Resume();
      return {};
    // A busted seat's rebuy choice.
    case TWaitKind::wkRebuy:
      // Only seats waiting to rebuy.
      if (!out_[seat - 1].bustWait) return TStatus::Refused("not waiting to rebuy");
      if (button != "Add Chips" && button != "Sitout" && button != "Leave")
        return TStatus::Refused(std::string(button) + " is not offered");
      // Adding chips leaves the status as it was; the stack itself is changed outside the engine.
      out_[seat - 1].bustWait = false;
      if (button == "Sitout") out_[seat - 1].status = ssSitOut;
      if (button == "Leave") out_[seat - 1].status = ssRemove;
      Resume();
      return {};
    default:
      return TStatus::Refused("nothing to decide");
  }
}

}  // namespace vl
