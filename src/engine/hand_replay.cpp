/*
 * Turns a JSON scenario into one replayed hand. Run parses the text, reads the table settings,
 * seats, deck and actions through the typed field readers, then builds a THandEngine and drives it
 * to the end. It answers each wait state either from the next action or by moving time to the
 * wait's deadline. Every bad input becomes a TBadScenario saying what and where. The final stacks,
 * rake, pot awards, sitting-out players and history are written as JSON, and RunHandReplay folds
 * success or any exception into a TReplayOutcome.
 */
#include "engine/hand_replay.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/helpers/json.h"
#include "engine/hand_engine.h"
#include "engine/json_value.h"

namespace vl {
namespace {

// Marks errors in the scenario itself, so Run passes them on unchanged while other exceptions get
// the current action's position appended.
struct TBadScenario : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An absent or null field gives fallback. A number or string is parsed with -1 as ParseAmount's
// failure value, so any negative result is rejected.
TAmount AmountOf(const TJsonValue& root, std::string_view name, TAmount fallback) {
  const TJsonValue* v = root.Get(name);
  if (!v || v->kind == TJsonValue::Kind::kNull) return fallback;
  if (!v->IsNumber() && !v->IsString()) throw TBadScenario(std::string(name) + ": not an amount");
  const TAmount a = ParseAmount(v->text, -1);
  if (a < 0) throw TBadScenario(std::string(name) + ": not an amount (" + v->text + ")");
  return a;
}
// An absent or null field gives fallback, and stoi failures (no digits, out of int range) become
// TBadScenario. stoi stops at the first non-digit, so "3.5" reads as 3.
int IntOf(const TJsonValue& root, std::string_view name, int fallback) {
  const TJsonValue* v = root.Get(name);
  if (!v || v->kind == TJsonValue::Kind::kNull) return fallback;
  if (!v->IsNumber()) throw TBadScenario(std::string(name) + ": not a number");
  try {
    return std::stoi(v->text);
  } catch (...) {
    throw TBadScenario(std::string(name) + ": not a number");
  }
}
// Only a JSON true or false is accepted; a string such as "true" throws.
bool BoolOf(const TJsonValue& root, std::string_view name, bool fallback) {
  const TJsonValue* v = root.Get(name);
  if (!v || v->kind == TJsonValue::Kind::kNull) return fallback;
  if (v->kind != TJsonValue::Kind::kBool) throw TBadScenario(std::string(name) + ": not true or false");
  return v->boolean;
}
std::string TextOf(const TJsonValue& root, std::string_view name, std::string fallback) {
  const TJsonValue* v = root.Get(name);
  if (!v || v->kind == TJsonValue::Kind::kNull) return fallback;
  if (!v->IsString()) throw TBadScenario(std::string(name) + ": not a text");
  return v->text;
}

// Keeps the language-0 history; everything else is built and dropped.
class TCollector : public THandListener {};

// One scripted move: either a button press with an optional amount (-1 when none is given), or,
// with timeout set, letting the acting seat's clock run out.
struct TAction {
  std::string player;
  std::string button;
  TAmount amount = -1;
  bool timeout = false;
};

// Builds the position used in error messages, with a 1-based number: index 2 for player P1
// pressing Call gives "action 3 (P1 Call)".
std::string Where(std::size_t index, const TAction& a) {
  return "action " + std::to_string(index + 1) + " (" + a.player + (a.timeout ? " timeout" : " " + a.button) + ")";
}

std::string Run(std::string_view text) {
  const TJsonValue root = ParseJsonValue(text);
  // Everything below reads members with Get, which only finds members of an object.
  if (root.kind != TJsonValue::Kind::kObject) throw TBadScenario("the scenario is not a JSON object");
  TEngineTable t;
  const std::string game = TextOf(root, "game", "");
  // The index must fall among the playable games; the table then stores the name GameName gives
  // for it, not the scenario's text.
  const int gi = GameIndex(game);
  if (gi < 0 || gi >= kPlayableGameCount) throw TBadScenario("game: unknown game \"" + game + "\"");
  t.game = std::string(GameName(gi));
  t.stakes.smallBlind = AmountOf(root, "smallBlind", 0);
  t.stakes.bigBlind = AmountOf(root, "bigBlind", 0);
  t.stakes.smallBet = AmountOf(root, "smallBet", 0);
  t.stakes.bigBet = AmountOf(root, "bigBet", 0);
  t.stakes.ante = AmountOf(root, "ante", 0);
  t.stakes.bringIn = AmountOf(root, "bringIn", 0);
  t.stakes.smallestChip = AmountOf(root, "smallestChip", kChip);
  // anteAll defaults to true exactly when a positive ante was given.
  t.stakes.anteAll = BoolOf(root, "anteAll", t.stakes.ante > 0);
  // The single rate and cap given are copied into every entry of these arrays.
  t.rakePercent.fill(AmountOf(root, "rakePercent", 0));
  t.rakeCap.fill(AmountOf(root, "rakeCap", 0));
  t.capLimit = AmountOf(root, "capLimit", 0);
  t.allowStraddle = BoolOf(root, "allowStraddle", false);
  t.runItTwice = BoolOf(root, "runItTwice", false);
  t.strictLimitCap = BoolOf(root, "strictLimitCap", false);
  t.autoCheck = BoolOf(root, "autoCheck", true);
  t.newGame = BoolOf(root, "newGame", false);
  t.turnClock = IntOf(root, "turnClock", 30);
  t.turnWarning = IntOf(root, "turnWarning", 10);
  t.handNumber = TextOf(root, "handNumber", "1-1");
  t.startTime = TextOf(root, "startTime", "2026-01-01 00:00:00");
  t.name = TextOf(root, "table", "Replay");
  t.siteName = TextOf(root, "site", "Velloran");
  t.buyInText = TextOf(root, "buyInText", "");
  t.allInPauseMs = 1000;
  // Checked after capLimit is read: a cap-limit game with capLimit absent or 0 is refused.
  if (IsCapLimitGame(t.game) && t.capLimit <= 0) throw TBadScenario("capLimit: a cap-limit game needs a cap");

  const TJsonValue* seatsJson = root.Get("seats");
  if (!seatsJson || seatsJson->kind != TJsonValue::Kind::kArray || seatsJson->items.empty())
    throw TBadScenario("seats: a list of seats is needed");
  // Starting at 2 makes two seats the smallest default; seats numbered 1 and 4 give seatCount 4
  // unless seatCount is given.
  int maxSeat = 2;
  for (const auto& s : seatsJson->items) maxSeat = std::max(maxSeat, IntOf(s, "seat", 0));
  const int seatCount = IntOf(root, "seatCount", maxSeat);
  // seatCount must lie in 2..10 and hold the highest seat used; seat numbers below 1 are caught
  // per seat below.
  if (seatCount < 2 || seatCount > 10 || maxSeat > seatCount) throw TBadScenario("seats: seat numbers run 1 to 10");
  std::vector<TEngineSeat> seats(seatCount);
  // Indexed by the 1-based seat number, hence the extra slot.
  std::vector<bool> disconnected(seatCount + 1, false);
  for (std::size_t i = 0; i < seatsJson->items.size(); ++i) {
    const auto& s = seatsJson->items[i];
    const std::string where = "seats[" + std::to_string(i) + "]: ";
    const int no = IntOf(s, "seat", 0);
    if (no < 1) throw TBadScenario(where + "seat numbers run 1 to 10");
    // Seats are stored 0-based, so seat n lives at index n - 1.
    auto& seat = seats[no - 1];
    // A filled name marks the slot as taken, which catches a seat number listed twice.
    if (!seat.player.empty()) throw TBadScenario(where + "seat " + std::to_string(no) + " given twice");
    seat.player = TextOf(s, "name", "");
    if (seat.player.empty()) throw TBadScenario(where + "a name is needed");
    // Each other filled seat is checked for the same name; since seats are added in list order,
    // the later of two duplicates is the one reported.
    for (int k = 0; k < seatCount; ++k)
      if (k != no - 1 && !seats[k].player.empty() && FindSeat({seats[k]}, seat.player))
        throw TBadScenario(where + "the name " + seat.player + " is taken");
    seat.chips = AmountOf(s, "stack", 0);
    seat.status = BoolOf(s, "sitOut", false) ? ssSitOut : ssPlaying;
    seat.hands = IntOf(s, "hands", 1);
    seat.oweBB = BoolOf(s, "oweBB", false);
    seat.oweSB = BoolOf(s, "oweSB", false);
    seat.waitForBigBlind = BoolOf(s, "waitForBigBlind", false);
    seat.straddle = BoolOf(s, "straddle", false);
    seat.runTwice = BoolOf(s, "runTwice", false);
    seat.timeBank = IntOf(s, "timeBank", 0);
    seat.disTimeBank = IntOf(s, "disconnectBank", 0);
    seat.showOnFold = BoolOf(s, "showOnFold", false);
    seat.showMask = TextOf(s, "showMask", "");
    seat.prev6 = BoolOf(s, "prev6", true);
    disconnected[no] = BoolOf(s, "disconnected", false);
  }
  // 0 means no button was given; holdButton is set only when a button seat is named.
  const int button = IntOf(root, "button", 0);
  if (button < 0 || button > seatCount) throw TBadScenario("button: no such seat");
  t.previousButton = button;
  t.holdButton = button > 0;

  // The deck: the given cards first, then the rest in order.
  const bool six = IsSixPlusGame(t.game);
  std::vector<Card> deck;
  std::set<Card> used;
  // Listed cards come first, in their order. Each must parse, appear once and, in a six-plus game,
  // have a rank of at least 6.
  if (const TJsonValue* d = root.Get("deck")) {
    if (d->kind != TJsonValue::Kind::kArray) throw TBadScenario("deck: a list of cards is needed");
    for (std::size_t i = 0; i < d->items.size(); ++i) {
      // Non-string entries become kNoCard, so they fail the same check as text that does not
      // parse.
      const Card c = d->items[i].IsString() ? ParseCard(d->items[i].text) : kNoCard;
      const std::string where = "deck[" + std::to_string(i) + "]: ";
      if (!c) throw TBadScenario(where + "not a card");
      if (six && CardRank(c) < 6) throw TBadScenario(where + d->items[i].text + " is not in the 36-card deck");
      if (!used.insert(c).second) throw TBadScenario(where + d->items[i].text + " given twice");
      deck.push_back(c);
    }
  }
  // Unless shortDeck is true, every card number up to 52 not yet listed is appended in ascending
  // order, starting higher for six-plus games. With shortDeck the engine gets only the listed
  // cards.
  if (BoolOf(root, "shortDeck", false) == false)
    for (Card c = six ? 17 : 1; c <= 52; ++c)
      if (!used.count(c)) deck.push_back(c);

  std::vector<TAction> actions;
  if (const TJsonValue* a = root.Get("actions")) {
    if (a->kind != TJsonValue::Kind::kArray) throw TBadScenario("actions: a list is needed");
    for (std::size_t i = 0; i < a->items.size(); ++i) {
      TAction x;
      x.player = TextOf(a->items[i], "player", "");
      x.button = TextOf(a->items[i], "button", "");
      x.timeout = BoolOf(a->items[i], "timeout", false);
      x.amount = AmountOf(a->items[i], "amount", -1);
      if (x.player.empty() || (x.button.empty() && !x.timeout))
        throw TBadScenario("action " + std::to_string(i + 1) + ": player and button (or timeout) needed");
      actions.push_back(std::move(x));
    }
  }

  TCollector listener;
  THandEngine engine(t, seats, deck, listener);
  TEngineTime now = 0;
  std::size_t next = 0;
  // Resolves an action's player name to a seat number, 0 meaning not found; errors name the
  // current action through next.
  auto seatOf = [&](const TAction& a) {
    const int s = FindSeat(engine.Seats(), a.player);
    if (!s) throw TBadScenario(Where(next, a) + ": no player of that name");
    return s;
  };
  try {
    engine.Start(now);
    // Each pass answers the wait the engine is in, until the engine reports the hand done.
    while (!engine.Done()) {
      const TWaitState& w = engine.Waiting();
      // null once all actions are used; from then on only the clock answers waits, except a
      // decision, which then errors.
      const TAction* a = next < actions.size() ? &actions[next] : nullptr;
      switch (w.kind) {
        case TWaitKind::wkDecision: {
          if (!a) throw TBadScenario("the actions end while " + engine.Seats()[w.decision.seat - 1].player + " is to act");
          const int seat = seatOf(*a);
          // The action's player must be the seat the engine is waiting on.
          if (seat != w.decision.seat)
            throw TBadScenario(Where(next, *a) + ": out of turn, " + engine.Seats()[w.decision.seat - 1].player +
                               " is to act");
          // A timeout repeats until the decision with this serial is gone, since one Tick need not
          // end it. Heard is sent each round only for seats not marked disconnected.
          if (a->timeout) {
            const int serial = w.serial;
            while (!engine.Done() && engine.Waiting().kind == TWaitKind::wkDecision &&
                   engine.Waiting().serial == serial) {
              if (!disconnected[seat]) engine.Heard(seat, now);
              // max keeps time from moving backwards when a deadline has already passed.
              now = std::max(now, engine.Waiting().deadline);
              engine.Tick(now);
            }
          } else {
            const TStatus r = engine.Act(seat, a->button, a->amount, now);
            if (!r) throw TBadScenario(Where(next, *a) + ": " + r.Error());
          }
          // A press and a timeout each use up exactly one action.
          ++next;
          break;
        }
        case TWaitKind::wkRunTwice:
        case TWaitKind::wkShowMuck:
        case TWaitKind::wkRebuy: {
          // Only these buttons answer the optional prompts. Any other next action is kept for
          // later, and the prompt is left to its deadline without consuming an action.
          static const std::set<std::string, std::less<>> kChoices{"Twice", "Once", "Show", "Muck", "Add Chips", "Sitout", "Leave"};
          if (a && !a->timeout && kChoices.count(a->button)) {
            const TStatus r = engine.Act(seatOf(*a), a->button, a->amount, now);
            if (!r) throw TBadScenario(Where(next, *a) + ": " + r.Error());
            ++next;
          } else {
            now = std::max(now, w.deadline);
            engine.Tick(now);
          }
          break;
        }
        // Every other wait is passed by moving time to its deadline.
        default:
          now = std::max(now, w.deadline);
          engine.Tick(now);
          break;
      }
    }
  } catch (const TBadScenario&) {
    // Scenario errors already name their position, so they are rethrown unchanged.
    throw;
  } catch (const std::exception& e) {
    // Other errors get the current action's position when one remains, e.g. "... at action 4 (P2
    // Raise)".
    throw TBadScenario(std::string(e.what()) + (next < actions.size() ? " at " + Where(next, actions[next]) : ""));
  }
  // Actions left over after the hand ended are an error, so a scenario must use every action it
  // lists.
  if (next < actions.size()) throw TBadScenario(Where(next, actions[next]) + ": the hand is over");

  const THandResult& r = engine.Result();
  // Stacks are written in seat order, keyed by name, with empty seats skipped.
  std::string out = "{\"stacks\":{";
  bool first = true;
  for (const auto& s : engine.Seats()) {
    if (s.player.empty()) continue;
    if (!first) out += ',';
    first = false;
    out += JsonQuote(s.player) + ":" + FormatAmount(s.chips);
  }
  out += "},\"rake\":" + FormatAmount(r.rake) + ",\"pots\":[";
  // Writes one side of a pot as player and share pairs; the seat numbers in v are 1-based.
  auto shares = [&](const std::vector<std::pair<int, TAmount>>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) s += ',';
      s += "{\"player\":" + JsonQuote(engine.Seats()[v[i].first - 1].player) + ",\"share\":" + FormatAmount(v[i].second) + "}";
    }
    return s + "]";
  };
  for (std::size_t i = 0; i < r.awards.size(); ++i) {
    const auto& p = r.awards[i];
    if (i) out += ',';
    out += "{\"pot\":" + std::to_string(p.pot) + ",\"run\":" + std::to_string(p.run) +
           ",\"amount\":" + FormatAmount(p.amount) + ",\"rake\":" + FormatAmount(p.rake) + ",\"high\":" + shares(p.high) +
           ",\"low\":" + shares(p.low) + "}";
  }
  // Lists the seats whose status is ssSitOut once the hand is over.
  out += "],\"sitOut\":[";
  first = true;
  for (const auto& s : engine.Seats()) {
    if (s.player.empty() || s.status != ssSitOut) continue;
    if (!first) out += ',';
    first = false;
    out += JsonQuote(s.player);
  }
  out += "],\"history\":" + JsonArray(std::span<const std::string>(r.handText), true) + "}";
  return out;
}

}  // namespace

// No std::exception leaves here: each one becomes ok = false with its message as one line.
TReplayOutcome RunHandReplay(std::string_view scenarioJson) {
  try {
    return {true, Run(scenarioJson)};
  } catch (const std::exception& e) {
    // The error may quote the scenario's own text (a name, a button): its
    // control characters are written escaped, so the error stays one line.
    std::string line;
    for (const char c : std::string_view(e.what())) {
      const auto b = static_cast<unsigned char>(c);
      // Bytes below 0x20, and 0x7F, become \xHH, so a newline becomes \x0A. Bytes of 0x80 and up
      // pass through, so UTF-8 names stay readable.
      if (b >= 0x20 && b != 0x7F) {
        line += c;
      } else {
        static const char* hex = "0123456789ABCDEF";
        line += "\\x";
        line += hex[b >> 4];
        line += hex[b & 15];
      }
    }
    return {false, line};
  }
}

}  // namespace vl
