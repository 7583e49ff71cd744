/*
 * Runs one tournament table. The seat book holds stacks in kChip units, and the hand runner plays
 * the hands. Per-seat vectors indexed by seat-1 hold the away, resigned, pending-chip and kept
 * flags. The owner's Tick starts a hand when it is due and the table is not held, paused or
 * keeping a seat; otherwise it drives the runner. Drive makes away seats act on their own until a
 * present player's turn, then Follow ends the hand or reports the decision. EndHand credits
 * deferred chips, reports busts to the host, clears busted seats that are not kept and schedules
 * the next hand; Fail undoes the hand and stops the table.
 */
#include "tables/tourney_table.h"

#include <algorithm>
#include <stdexcept>

#include "core/helpers/amount.h"
#include "lang/lang_list.h"
#include "protocol/table_messages.h"
#include "rules/game_types.h"

namespace vl {

// The book's size clamps the option to 2..10, so seats 12 gives 10. The per-seat vectors take the
// book's size, so seat-1 is always a valid index.
TTourneyTable::TTourneyTable(int number, std::string name, TTourneyTableOptions options, ITableOutbox& outbox,
                             IHandHistory& history, ITourneyTableHost& host)
    : number_(number),
      name_(std::move(name)),
      options_(std::move(options)),
      host_(host),
      outbox_(outbox),
      book_(std::clamp(options_.seats, 2, 10)),
      runner_(name_, outbox, history, book_),
      away_(static_cast<std::size_t>(book_.Size())),
      resigned_(static_cast<std::size_t>(book_.Size())),
      adding_(static_cast<std::size_t>(book_.Size())),
      kept_(static_cast<std::size_t>(book_.Size())) {
  // Each engine broadcast first refreshes the published state, so a reader sees what the message
  // shows.
  runner_.OnBroadcast([this] { RefreshState(); });
}

// ---------------------------------------------------------------- seats

TStatus TTourneyTable::Seat(const std::string& player, std::int64_t chips, bool away) {
  if (player.empty() || chips <= 0) return TStatus::Refused("nothing to seat");
  if (book_.Find(player)) return TStatus::Refused("already seated");
  const int seat = book_.FreeSeat();
  if (!seat) return TStatus::Refused("table full");
  if (TStatus s = book_.Reserve(seat, player, "", 0, 0); !s.Ok()) return s;
  // Chips arrive as whole tournament chips and are stored as kChip units.
  if (TStatus s = book_.Take(seat, chips * kChip, 0); !s.Ok()) return s;
  // Blinds in a tournament follow the button alone: an arrival owes none.
  book_.Play(seat).hands = 1;
  // All four flags are reset because a seat can be reused, and Remove leaves resigned_ as it was.
  away_[static_cast<std::size_t>(seat - 1)] = away;
  resigned_[static_cast<std::size_t>(seat - 1)] = false;
  adding_[static_cast<std::size_t>(seat - 1)] = 0;
  kept_[static_cast<std::size_t>(seat - 1)] = false;
  PublishPlayers();
  return {};
}

std::optional<std::int64_t> TTourneyTable::Remove(const std::string& player) {
  const int seat = SeatOf(player);
  // A player in the hand in progress cannot leave until it ends.
  if (!seat || book_[seat].inHand) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(seat - 1);
  const std::int64_t chips = book_[seat].e.chips / kChip + adding_[i];
  book_.Clear(seat);
  away_[i] = false;
  adding_[i] = 0;
  kept_[i] = false;
  PublishPlayers();
  return chips;
}

bool TTourneyTable::AddChips(const std::string& player, std::int64_t chips) {
  const int seat = SeatOf(player);
  if (!seat || chips <= 0) return false;
  ++revision_;
  // During his hand the chips wait in adding_ until EndHand or Fail credits them, so the stack the
  // engine plays with does not change mid-hand.
  if (book_[seat].inHand) {
    adding_[static_cast<std::size_t>(seat - 1)] += chips;
    return true;
  }
  book_.Play(seat).chips += chips * kChip;
  PublishPlayers();
  return true;
}

void TTourneyTable::SetAway(const std::string& player, bool away) {
  const int seat = SeatOf(player);
  // The revision changes even when the player is not seated.
  ++revision_;
  if (!seat) return;
  const std::size_t i = static_cast<std::size_t>(seat - 1);
  // A resigner stays out; anyone else may come back.
  if (away_[i] == away || (!away && resigned_[i])) return;
  // No message is sent when the flag is already as asked.
  away_[i] = away;
  // His window shows (or takes away) the button that brings him back.
  TTableMsg m;
  m.command = "SitOut";
  m.seat = seat;
  m.AddNumber("Show", away ? 1 : 0, TFieldKind::fkYesNo);
  outbox_.PlayerMessage(name_, m, player);
  PublishPlayers();
}

void TTourneyTable::KeepSeat(const std::string& player, bool keep) {
  if (const int seat = SeatOf(player)) kept_[static_cast<std::size_t>(seat - 1)] = keep;
  ++revision_;
}

void TTourneyTable::SetResigned(const std::string& player) {
  if (const int seat = SeatOf(player)) {
    away_[static_cast<std::size_t>(seat - 1)] = true;
    resigned_[static_cast<std::size_t>(seat - 1)] = true;
  }
}

int TTourneyTable::Count() const { return book_.Counts().seated; }

std::vector<std::string> TTourneyTable::Players() const {
  std::vector<std::string> out;
  for (const auto& s : book_.All())
    if (s.Seated()) out.push_back(s.e.player);
  return out;
}

std::int64_t TTourneyTable::Stack(std::string_view player) const {
  const int seat = SeatOf(player);
  if (!seat) return -1;
  const TBookSeat& s = book_[seat];
  // In a hand the stack before the hand is used, plus pending additions. For example, handStart
  // 3000 chips and 1000 added gives 4000.
  return (s.inHand ? s.handStart : s.e.chips) / kChip + adding_[static_cast<std::size_t>(seat - 1)];
}

std::int64_t TTourneyTable::ChipsInPlay() const {
  std::int64_t total = 0;
  // Sums the book's holdings in whole chips plus every pending addition.
  for (const auto& [player, chips] : book_.Holdings()) total += chips / kChip;
  for (const auto a : adding_) total += a;
  return total;
}

void TTourneyTable::PublishPlayers() {
  ++revision_;
  std::string text;
  for (const auto& s : book_.All())
    if (s.Seated()) text += s.e.player + "=" + std::to_string(s.e.chips / kChip) + "\n";
  published_->PublishPlayers(std::move(text));
  published_->PublishState(TableStateFields(BuildState()));
  // The state packet goes to the watchers only between hands, and only when the publisher holds an
  // unsent state.
  if (runner_.Active()) return;
  if (const auto state = published_->TakeUnsentState())
    outbox_.Packet(name_, "", TableStateMessage(name_, TTableKind::tkTournament, *state, std::nullopt));
}

void TTourneyTable::RefreshState() {
  if (runner_.Active()) published_->PublishState(TableStateFields(BuildState()));
}

TTableState TTourneyTable::BuildState() const {
  TTableState st = SeatBookState(book_, runner_, IsStudGame(options_.game), previousButton_, 0);
  st.tournament = true;
  st.password = options_.password;
  st.game = std::string(ShortType(options_.game));
  // Between hands the rebuy offer is shown as the turn only for a valid seat that is kept.
  if (!runner_.Active() && offerTurn_ > 0 && offerTurn_ <= book_.Size() && kept_[static_cast<std::size_t>(offerTurn_ - 1)])
    st.turn = offerTurn_;
  for (std::size_t i = 0; i < st.seats.size(); ++i) {
    TTableSeatState& o = st.seats[i];
    if (!o.occupied) continue;
    o.twice = false;
    // The tournament's marks tell how long; the flag alone says he is away.
    if (away_[i] && o.away.empty()) o.away = FormatMinSec(0);
    if (options_.marks) options_.marks(o.player, o);
  }
  return st;
}

// ---------------------------------------------------------------- the hand

void TTourneyTable::Reconnect(const std::string& player, std::uint64_t now) {
  const int seat = SeatOf(player);
  // Ignored once the table has failed or when no hand is active.
  if (!seat || failed_ || !runner_.Active()) return;
  try {
    runner_.Reconnected(seat, now);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

TStatus TTourneyTable::Act(const std::string& player, TTableButton button, std::int64_t amount,
                           std::uint64_t now) {
  const int seat = SeatOf(player);
  if (!seat) return TStatus::Refused("not at this table");
  if (failed_) return TStatus::Refused("table stopped");
  // Back from sitting out (the window's Ready or Post now): dealt in and
  // asked again from his next turn.
  if (button == TTableButton::tbReady || button == TTableButton::tbStart) {
    SetAway(player, false);
    return {};
  }
  TStatus status;
  TDrive d;
  try {
    // A negative amount passes as -1. Otherwise whole chips are scaled, so 250 becomes 250 *
    // kChip.
    status = runner_.Act(seat, button, amount < 0 ? -1 : amount * kChip, now);
    if (!status.Ok()) return status;
    // A player who acts for himself is no longer sitting out.
    away_[static_cast<std::size_t>(seat - 1)] = false;
    ++revision_;
    d = Drive(now);
  } catch (const std::exception& e) {
    Fail(e.what());
    return TStatus::Refused("hand failed");
  }
  // Follow runs outside the try, so a failure in the host's or decision callbacks does not fail
  // the table.
  Follow(d, now);
  return status;
}

void TTourneyTable::Pause(std::uint64_t now) {
  if (paused_) return;
  paused_ = true;
  if (runner_.Active()) runner_.Pause(now);
}

void TTourneyTable::Resume(std::uint64_t now) {
  if (!paused_) return;
  paused_ = false;
  if (runner_.Active()) runner_.Resume(now);
  else nextHandAt_ = std::max(nextHandAt_, now + static_cast<std::uint64_t>(options_.handGapMs));
}

void TTourneyTable::SystemChat(const std::string& key) {
  TChatLine line{TChatKind::ckSystem, {}};
  // One text per engine language, each looked up from the same key.
  for (int lang = 0; lang < kEngineLanguages; ++lang) line.text[static_cast<std::size_t>(lang)] = LangText(key, lang);
  outbox_.Chat(name_, line);
}

void TTourneyTable::SystemChat(const std::string& key, const std::vector<std::string>& args) {
  TChatLine line{TChatKind::ckSystem, {}};
  for (int lang = 0; lang < kEngineLanguages; ++lang)
    line.text[static_cast<std::size_t>(lang)] = ReplaceVars(LangText(key, lang), args);
  outbox_.Chat(name_, line);
}

void TTourneyTable::Tick(std::uint64_t now) {
  if (failed_ || paused_) return;
  TDrive d;
  // Only the engine's failures are the table's; the tournament's own
  // (called from Follow) go to the tournament.
  try {
    if (runner_.Active()) {
      // Away seats act before the runner's clock runs. The drive after Tick covers a turn that a
      // time-out moved on.
      Drive(now);
      runner_.Tick(now);
      d = Drive(now);
    } else if (!held_ && !Keeping() && now >= nextHandAt_ && StartHand(now)) {
      d = Drive(now);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  Follow(d, now);
}

void TTourneyTable::Follow(const TDrive& d, std::uint64_t now) {
  if (d.done) EndHand(now);
  else if (d.ask && options_.decision) options_.decision(d.ask->first, d.ask->second);
}

std::uint64_t TTourneyTable::Deadline() const {
  if (failed_ || paused_) return 0;
  if (runner_.Active()) return runner_.Deadline();
  // Between hands, 0 means no hand can start until the tournament holds, releases, seats or keeps
  // differently.
  if (held_ || Keeping() || book_.Dealable() < 2) return 0;
  return nextHandAt_;
}

bool TTourneyTable::StartHand(std::uint64_t now) {
  for (const auto& s : book_.All()) {
    if (!s.Seated()) continue;
    TEngineSeat& e = book_.Play(book_.Find(s.e.player));
    // The button and blinds move on every hand whoever missed one.
    e.oweSB = e.oweBB = e.oweB6 = false;
    e.waitForBigBlind = false;
    e.sitoutNextBlind = e.sitoutNextHand = false;
    e.hands = std::max(e.hands, 1);
  }
  int dealable = 0;
  // Only seats with chips count. Three seated players, one with 0 chips, gives 2, so the hand is
  // dealt.
  for (const auto& s : book_.All()) dealable += s.Seated() && s.e.chips > 0;
  if (dealable < 2) return false;

  std::vector<TEngineSeat> seats = book_.DealIn();
  // A seat sitting out is dealt in all the same and acts at once.
  for (auto& e : seats)
    if (!e.player.empty() && e.chips > 0) e.status = ssPlaying;
  TEngineTable t;
  t.name = name_;
  t.game = options_.game;
  t.stakes.smallBlind = level_.smallBlind * kChip;
  t.stakes.bigBlind = level_.bigBlind * kChip;
  // The limit bets come from the big blind. A level of 50/100 gives a small bet of 100 and a big
  // bet of 200.
  t.stakes.smallBet = level_.bigBlind * kChip;
  t.stakes.bigBet = 2 * level_.bigBlind * kChip;
  t.stakes.ante = level_.ante * kChip;
  t.stakes.bringIn = BringInChips(level_.bigBlind, options_.bringInPercent) * kChip;
  t.stakes.smallestChip = kChip;
  t.stakes.anteAll = true;
  t.seatCount = book_.Size();
  t.turnClock = options_.turnClock;
  t.turnWarning = options_.turnWarning;
  t.bankClock = 0;
  t.previousButton = previousButton_;
  TDeal deal = options_.deal(options_.game);
  // Like a ring hand's: the site's hand number drawn with the deal, then this table's count.
  t.handNumber = std::to_string(deal.global) + "-" + std::to_string(++hands_);
  // Reset so the first decision of the new hand is always asked.
  askedSerial_ = -1;
  runner_.Start(std::move(t), std::move(seats), std::move(deal.deck), now);
  return true;
}

TTourneyTable::TDrive TTourneyTable::Drive(std::uint64_t now) {
  TDrive d;
  // At most 1000 automatic actions per call. The loop stops at any wait that is not a decision or
  // names a seat out of range.
  for (int guard = 0; guard < 1000 && runner_.Active() && !runner_.Done(); ++guard) {
    const TWaitState& w = runner_.Waiting();
    if (w.kind != TWaitKind::wkDecision) break;
    const int seat = w.decision.seat;
    if (seat < 1 || seat > book_.Size()) break;
    if (!away_[static_cast<std::size_t>(seat - 1)]) {
      // Each wait serial is asked once, so repeated drives do not ask the same decision again.
      if (askedSerial_ != w.serial) {
        askedSerial_ = w.serial;
        d.ask.emplace(book_[seat].e.player, w.decision);
      }
      break;
    }
    const auto& b = w.decision.buttons;
    // An away seat that has not resigned checks when Check is offered; otherwise it folds. A
    // resigned seat always folds.
    const bool check =
        !resigned_[static_cast<std::size_t>(seat - 1)] && std::find(b.begin(), b.end(), "Check") != b.end();
    // The exception reaches Tick's or Act's catch, which fails the table.
    if (!runner_.Act(seat, check ? TTableButton::tbCheck : TTableButton::tbFold, -1, now).Ok())
      throw std::runtime_error("a seat sitting out could not check or fold");
  }
  d.done = runner_.Active() && runner_.Done();
  // A finished hand asks nobody.
  if (d.done) d.ask.reset();
  return d;
}

void TTourneyTable::EndHand(std::uint64_t now) {
  THandOutcome out = runner_.Finish();
  // Busted seats stay seated until the tournament has seen them.
  const THandEnd end = book_.EndHand(out.seats, out.result.cancelled, ~0u, now);
  // The last button is kept only when the result names one.
  if (out.result.button) previousButton_ = out.result.button;
  const int n = book_.Size();
  std::vector<TTableBust> busts;
  for (int seat = 1; seat <= n; ++seat) {
    const std::size_t i = static_cast<std::size_t>(seat - 1);
    TBookSeat const& s = book_[seat];
    if (s.Empty()) continue;
    // A time-out sat the player out: from now on he acts at once.
    if (s.e.status == ssSitOut) {
      away_[i] = true;
      book_.Play(seat).status = ssPlaying;
    }
    if (adding_[i] > 0) {
      book_.Play(seat).chips += adding_[i] * kChip;
      adding_[i] = 0;
    }
    // Only seats dealt into this hand that now have no chips are busts.
    if (s.e.chips > 0 || end.dealt[i].empty()) continue;
    // Position is (seat - button + n) % n. With n 9, button 7 and seat 2 this gives 4. It is 0
    // with no button.
    TTableBust bust{s.e.player, s.handStart / kChip,
                    out.result.button ? (seat - out.result.button + n) % n : 0, ""};
    // The last pot he had chips in took his stack.
    for (auto a = out.result.awards.rbegin(); a != out.result.awards.rend() && bust.knocker.empty(); ++a) {
      const bool in = std::any_of(a->contributions.begin(), a->contributions.end(),
                                  [&](const auto& c) { return c.first == seat && c.second > 0; });
      if (!in) continue;
      const auto& winners = a->high.empty() ? a->low : a->high;
      // The winner's name comes from the hand's dealt list. When a pot lists no winners, the
      // search goes on to earlier pots.
      if (!winners.empty()) bust.knocker = end.dealt[static_cast<std::size_t>(winners.front().first - 1)];
    }
    busts.push_back(std::move(bust));
  }
  // The host sees the busts before seats are cleared, so it can keep a seat for a rebuy first.
  if (!busts.empty()) host_.HandEnded(*this, busts);
  for (const auto& b : busts)
    if (const int seat = SeatOf(b.player); seat && book_[seat].e.chips == 0 && !kept_[static_cast<std::size_t>(seat - 1)]) {
      book_.Clear(seat);
      away_[static_cast<std::size_t>(seat - 1)] = false;
    }
  PublishPlayers();
  nextHandAt_ = now + static_cast<std::uint64_t>(options_.handGapMs);
  // The host is told after the next hand's time is set.
  host_.BetweenHands(*this);
}

void TTourneyTable::Fail(const std::string& what) {
  runner_.Abandon();
  // The book's hand is undone, then pending additions go to the seats still occupied.
  book_.UndoHand();
  for (int seat = 1; seat <= book_.Size(); ++seat) {
    const std::size_t i = static_cast<std::size_t>(seat - 1);
    if (adding_[i] > 0 && book_[seat].Seated()) book_.Play(seat).chips += adding_[i] * kChip;
    adding_[i] = 0;
  }
  // From now on Tick, Act and Reconnect do nothing, and Deadline returns 0.
  failed_ = true;
  PublishPlayers();
  host_.TableError(*this, what);
}

}  // namespace vl
