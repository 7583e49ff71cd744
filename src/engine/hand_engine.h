#pragma once
// The hand engine: one hand of poker at one table, from the deal decision's
// outcome (who is seated and playing) to the end of the hand, for every game
// of the closed game list and every betting structure.
//
// Use: fill a TEngineTable (the table's definition for this hand) and the
// seats, hand the deck order (the order in which cards leave the deck), then
// Start(now). The engine runs until it must wait: for a player's decision,
// a pause, the run-it-twice agreement, a show/muck choice or the rebuy wait.
// Waiting() says which and until when. Feed decisions with Act() and the
// passing of time with Tick(); both run the hand on to its next wait point.
// Done() is true once the hand has ended; Seats() then holds the stacks and
// flags for the next hand and Result() the pots, rake and nets.
//
// Everything that happens is reported to a THandListener as it happens:
// table messages by Command name (fields after Table and Type, which the
// caller adds), history lines (every language in use), dealer and system
// chat lines, history flushes and chip movements. The listener books chips
// and delivers messages; the engine itself sends nothing. Private values go
// out plain for the deliverer to mask with the session's seed: `ECards`
// carries card codes, `HandHelper` the hand values (`HRank`, `LRank`).
// HandHelper goes to a seat after every card that changes its hand (its own
// cards, each board card, the second board's of a run-twice hand); stud
// deals also report each street's cards per seat (`Street`).
//
// Left to the caller (the table runtime): everything before the deal
// decision (pauses, sit-outs for short stacks, the mixed rotation, the
// shuffle and the hand number), booking the chips and the hand's rake in the
// accounts and house accounts, the hand history file and cache, callbacks,
// and unseating seats left ssRemove.
//
// Time: every wait reads the `now` the caller passes (milliseconds of any
// monotonic clock), so tests play whole hands with their time-outs without
// sleeping.
//
// Failures: a refused decision returns its reason and changes nothing. A
// broken hand (a card beyond the deck, a button seat not playing) throws
// std::runtime_error from Start/Act/Tick; the engine is then unusable and the
// caller handles the chips (the seats' LastChips hold the stacks at hand start).
//
// Threading: none. One engine is used by one thread at a time; it takes no
// lock. The language table and hand texts it reads are safe to read from any
// thread.

#include <array>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/status.h"
#include "engine/hand_math.h"
#include "rules/cards.h"
#include "rules/evaluator.h"
#include "rules/game_types.h"

namespace vl {

inline constexpr int kEngineLanguages = 6;
using TLangText = std::array<std::string, kEngineLanguages>;
using TEngineTime = std::int64_t;  // milliseconds

enum TPlayerAction : int {
  paNone, paAddOn, paAllIn, paAnte, paBB, paBet, paBlind, paBringIn, paCall, paCheck, paFold,
  paRaise, paRebuy, paReserved, paSB, paSBBB, paSit, paStraddle, paWait,
};

enum TRingSeatStatus : int { ssEmpty, ssReserved, ssSkip, ssPlaying, ssRemove, ssSitOut };

// The table's definition for one hand. Plain values, so tournament tables
// fill it from their own settings.
struct TEngineTable {
  std::string name;                 // table name
  std::string game = "No Limit Hold'em";  // the game being played
  TStakes stakes;
  TAmount capLimit = 0;             // cap-limit games
  int seatCount = 10;               // 2..10
  std::array<TAmount, 9> rakePercent{};  // per players dealt in (2..10); an amount, 5 = 5%
  std::array<TAmount, 9> rakeCap{};      // per players dealt in; 0 no cap
  bool allowStraddle = false;
  bool runItTwice = false;
  bool strictLimitCap = false;
  bool autoCheck = true;
  bool handHighlight = true;
  bool suspendChatAllIn = false;
  bool bankSync = false;
  bool newGame = false;             // first hand of a new game: owed blinds forgiven
  bool rabbitHunt = false;          // the replay carries the rabbit cards
  int turnClock = 30;               // seconds
  int turnWarning = 10;
  int bankClock = 60;               // time bank refill
  int bankReset = 0;                // refill every n hands (0 never)
  int runTwiceSeconds = 15;
  int allInPauseMs = 1000;
  int showdownMs = 2000;
  int rebuySeconds = 0;
  int previousButton = 0;           // seat of the last hand's button (0 none)
  bool holdButton = false;          // the last attempt was abandoned: the button stays
  std::string handNumber;           // global number "-" table counter
  std::string startTime;            // local "YYYY-MM-DD HH:MM:SS"
  std::string siteName;
  std::string buyInText;            // the buy-in range, already in the currency mask
  unsigned languages = 1;           // bit per language whose texts are built; bit 0 always
  // A mixed table's hand: its place in the rotation block (from 1) and the
  // block's length, announced after the hand's start; 0 = not mixed.
  int mixedPosition = 0;
  int mixCap = 0;
};

// One seat, in and out of the hand.
struct TEngineSeat {
  std::string player;               // "" = empty seat
  TAmount chips = 0;
  TRingSeatStatus status = ssEmpty;
  int lang = 0;
  int avatar = 0;
  std::string avatarCrc;
  int hands = 0;                    // hands dealt at this table
  int flopHands = 0;                // of them, hands of flop games
  int flops = 0;                    // flops seen (held cards when the flop came)
  int timeBank = 0;                 // seconds
  int disTimeBank = 0;              // seconds of disconnect protection
  bool oweSB = false, oweBB = false, oweB6 = false, oweStraddle = false;
  bool prev6 = false;
  bool waitForBigBlind = false;
  bool sitoutNextBlind = false;
  bool sitoutNextHand = false;
  bool straddle = false;            // wants to straddle
  bool runTwice = false;            // agreed to run it twice
  bool showOnFold = false;          // show cards when folding
  std::string showMask;             // which cards to show ("d" hides a position)
  bool bustWait = false;            // after the hand: waiting to rebuy
  TPlayerAction action = paNone;
  // Filled by the hand.
  bool dealtIn = false;
  TAmount lastChips = 0;            // stack at hand start
  TAmount net = 0;
  int wins = 0;
  std::array<Card, 7> cards{};
};

// ---------------------------------------------------------------- events

enum class TFieldKind : std::uint8_t { fkInt, fkAmount, fkText, fkYesNo, fkRaw, fkLang, fkLangJson };

// One field of a table message, kept as a value; AppendFieldJson writes it
// the way the client expects (ints raw, amounts as FormatAmount, texts
// quoted, yes/no as "Yes"/"No", raw as given, per-language texts quoted in
// the recipient's language, per-language JSON as given in it).
struct TMsgField {
  std::string_view name;
  TFieldKind kind = TFieldKind::fkInt;
  std::int64_t number = 0;  // fkInt, fkAmount, fkYesNo (0/1), fkLang and fkLangJson (index into texts)
  std::uint32_t offset = 0; // fkText, fkRaw: the value's place in the message's text store (or json)
  std::uint32_t length = 0;
  // The engine writes the JSON of a field that reads the same in every
  // language as it adds the field, into the message's json; length 0: not
  // written ahead.
  std::uint32_t jsonOffset = 0;
  std::uint32_t jsonLength = 0;
};

// A table message by Command name. seat 0: every observer; otherwise only
// the player in that seat. Valid only during the listener call (the engine
// reuses it).
struct TTableMsg {
  std::string_view command;
  int seat = 0;
  std::vector<TMsgField> fields;
  std::vector<const TLangText*> texts;
  std::string store;  // the values of text and raw fields, one after another
  std::string json;   // the JSON written ahead (TMsgField::jsonOffset); may hold more
  // Set by the engine as it sends: when every field was written ahead, one
  // after another from the start of json, their length; 0 otherwise.
  std::uint32_t jsonAll = 0;

  // A text written ahead needs no escape: its value is read from its JSON.
  std::string_view Text(const TMsgField& f) const {
    return std::string_view(f.jsonLength > 0 ? json : store).substr(f.offset, f.length);
  }

  // Field adders for messages built outside the engine (names must outlive
  // the message; text values are copied into the store).
  TTableMsg& AddText(std::string_view name, std::string_view value, TFieldKind kind = TFieldKind::fkText) {
    fields.push_back(TMsgField{name, kind, 0, static_cast<std::uint32_t>(store.size()),
                               static_cast<std::uint32_t>(value.size()), 0, 0});
    store.append(value);
    return *this;
  }
  TTableMsg& AddNumber(std::string_view name, std::int64_t value, TFieldKind kind = TFieldKind::fkInt) {
    fields.push_back(TMsgField{name, kind, value, 0, 0, 0, 0});
    return *this;
  }
};

struct THistoryLine {
  TLangText text;          // language 0 always; others when in use
  bool toClients = true;   // false: the summary, file and hand text only
};

enum class TChatKind { ckDealer, ckSystem };
struct TChatLine {
  TChatKind kind = TChatKind::ckDealer;
  TLangText text;
};

enum class TChipKind {
  ckPost,      // stack -> bet (blinds, antes, bets, calls)
  ckDeadBlind, // stack -> pot directly
  ckCollect,   // bet -> pot `pot`
  ckRefund,    // bet -> stack
  ckRake,      // pot -> house (amount may be negative when a cap lowers it)
  ckAward,     // pot -> stack
};
struct TChipMove {
  TChipKind kind;
  int seat = 0;   // 0 for rake
  int run = 1;
  int pot = 0;    // from 1
  TAmount amount = 0;
};

struct TPotAward {
  int pot = 1;
  int run = 1;
  TAmount amount = 0;   // after rake
  TAmount rake = 0;
  std::vector<std::pair<int, TAmount>> high;  // seat, share
  std::vector<std::pair<int, TAmount>> low;
  // Every dealt-in seat's chips in this pot (this run), for crediting each
  // player's share of the rake (RakeShares).
  std::vector<std::pair<int, TAmount>> contributions;
};

struct THandResult {
  std::string handNumber;
  TAmount rake = 0;
  TAmount total = 0;          // all pots awarded
  int pots = 0;
  int dealt = 0;
  std::vector<TPotAward> awards;
  std::vector<std::string> handText;  // language 0 lines (hand cache / file)
  int button = 0;
  bool runTwice = false;
  bool cancelled = false;     // fewer than two players: nothing was dealt
};

class THandListener {
 public:
  virtual ~THandListener() = default;
  virtual void OnMessage(const TTableMsg&) {}
  virtual void OnHistory(const THistoryLine&) {}
  virtual void OnFlushHistory() {}
  virtual void OnChat(const TChatLine&) {}
  virtual void OnChips(const TChipMove&) {}
};

// ---------------------------------------------------------------- waits

enum class TWaitKind { wkNone, wkDecision, wkPause, wkRunTwice, wkShowMuck, wkRebuy, wkDone };

struct TDecision {
  int seat = 0;
  std::array<std::string_view, 4> buttons{};
  TAmount call = 0;
  TAmount bringIn = 0;
  TAmount minTo = 0;
  TAmount maxTo = 0;
  bool canRaise = false;
  bool bringInRound = false;
};

struct TWaitState {
  TWaitKind kind = TWaitKind::wkNone;
  TEngineTime deadline = 0;   // the next moment Tick() has work
  TDecision decision;         // wkDecision
  int seat = 0;               // wkShowMuck: the winner asked
  int serial = 0;             // grows with every new wait
};

// What a table window shows of the hand in progress, for a watcher who
// opens the table (or reconnects) in the middle of it.
struct THandView {
  int dealer = 0;
  int turn = 0;                       // seat deciding, 0 none
  bool straddleLive = false;
  std::vector<TAmount> bets;          // per seat
  std::vector<bool> shown;            // per seat: cards shown face up
  std::vector<bool> inHand;           // per seat: holds cards
  std::array<std::array<Card, 5>, 2> board{};
  int boardDealt = 0;                 // board positions dealt on the first run
  std::array<TAmount, 9> pots{};      // the first run's pots
  TAmount total = 0;                  // bets plus pots
};

class THandEngine {
 public:
  THandEngine(TEngineTable table, std::vector<TEngineSeat> seats, std::vector<Card> deck, THandListener& listener);
  ~THandEngine();
  THandEngine(const THandEngine&) = delete;
  THandEngine& operator=(const THandEngine&) = delete;

  void Start(TEngineTime now);
  // A player's button ("Fold", "Check", "Call", "Bet", "Raise", "Bring",
  // "Time", "Twice", "Once", "Show", "Muck", "Add Chips", "Sitout", "Leave")
  // with the raise-to amount (< 0: none given). Ok when taken, else why not.
  TStatus Act(int seat, std::string_view button, TAmount amount, TEngineTime now);
  // Time passes; runs what fell due.
  void Tick(TEngineTime now);
  // The player's connection answered (disconnect protection) or came back.
  void Heard(int seat, TEngineTime now);
  void Reconnected(int seat, TEngineTime now);
  // Sends the seat's hole cards again, and its buttons when it is deciding
  // (a table window opened again in the middle of the hand).
  void Resend(int seat);
  // The player sat out (or left the table) during the hand. A seat with
  // cards and chips folds at its next turn, at once when it is deciding; an
  // all-in seat keeps its hand. A seat that leaves is marked ssRemove, keeps
  // its name, stack and pot chips until the hand ends (it is listed in the
  // summary) and is unseated by the caller afterwards.
  void SitOut(int seat, bool leave, TEngineTime now);
  // A player's chat line for the hand's text (file and hand cache, not the
  // clients' history), as speaker: "text" with control characters removed.
  void ChatToHistory(std::string_view speaker, std::string_view text);
  // Per seat, the chips it has in pots not yet awarded plus its bet: what a
  // table that closes mid-hand gives back (the rake taken so far included,
  // since the pots' seat shares are counted before rake).
  std::vector<TAmount> Committed() const;

  // The hand as a table window shows it now (seats' stacks and cards are in Seats()).
  THandView View() const;

  const TWaitState& Waiting() const { return wait_; }
  bool Done() const { return wait_.kind == TWaitKind::wkDone; }
  const std::vector<TEngineSeat>& Seats() const { return out_; }
  const THandResult& Result() const { return result_; }

  struct TState;  // the hand's internals

 private:
  void Resume();
  std::unique_ptr<TState> s_;
  std::vector<TEngineSeat> out_;
  THandResult result_;
  TWaitState wait_;
};

namespace engine_detail {
// AppendFieldJson for a field not written ahead.
void WriteFieldJson(std::string& out, const TTableMsg& msg, const TMsgField& field, int language);
// AppendFieldsJson field by field.
void AppendEachFieldJson(std::string& out, const TTableMsg& msg, int language);
}  // namespace engine_detail

// Appends `,"name":value` for one field in a recipient's language. Inline:
// framing a message is mostly copying the JSON its fields were written with.
inline void AppendFieldJson(std::string& out, const TTableMsg& msg, const TMsgField& field, int language) {
  if (field.jsonLength > 0) out.append(msg.json.data() + field.jsonOffset, field.jsonLength);
  else engine_detail::WriteFieldJson(out, msg, field, language);
}
// Appends every field of the message, as AppendFieldJson does one by one:
// fields written ahead next to each other go out in one piece.
inline void AppendFieldsJson(std::string& out, const TTableMsg& msg, int language) {
  if (msg.jsonAll > 0) out.append(msg.json.data(), msg.jsonAll);
  else engine_detail::AppendEachFieldJson(out, msg, language);
}

// Seat of the player's name (case-insensitive), 0 when none.
int FindSeat(const std::vector<TEngineSeat>& seats, std::string_view player);
// The text without control characters (line breaks, tabs, escapes), so a
// name or chat line cannot forge history lines.
std::string StripControl(std::string_view text);

}  // namespace vl
