/*
 * Drives one hand through the hand engine on behalf of a table. Start builds a THandEngine wired
 * to a private listener. The listener relays engine messages, history lines and chat to the outbox
 * and the history, and buffers the watchers' history lines per language until a flush. Every call
 * into the engine passes a time that leaves out the span spent paused, so Pause and Resume freeze
 * the turn clocks. Finish takes the result and seats and closes the history; Abandon only drops
 * the engine.
 */
#include "tables/hand_runner.h"

#include "rules/game_types.h"
#include "rules/random.h"

namespace vl {

TDeal ShuffledDeal(std::string_view game) {
  TDeal deal;
  // Six-plus games take the short deck. Both branches keep the global number that their shuffle
  // drew.
  if (IsSixPlusGame(game)) {
    TCardDeck6 d = NewDeck6();
    deal.global = ShuffleDeck6(d);
    deal.deck.assign(d.begin(), d.end());
  } else {
    TCardDeck d = NewDeck();
    deal.global = ShuffleDeck(d);
    deal.deck.assign(d.begin(), d.end());
  }
  return deal;
}

// Engine events go to the ports; chip movements are settled from the
// engine's final stacks, so they need no booking here.
class THandRunner::TListener final : public THandListener {
 public:
  explicit TListener(THandRunner& r) : r_(r) {}
  void OnMessage(const TTableMsg& m) override {
    // A seat below 1 marks a broadcast. The hook runs first, so the table's published state
    // already shows the change when watchers get the message.
    if (m.seat < 1 && r_.onBroadcast_) r_.onBroadcast_();
    // The table thread is the only writer of the book: read without a lock.
    if (m.seat >= 1 && m.seat <= r_.book_.Size())
      r_.outbox_.PlayerMessage(r_.table_, m, r_.book_[m.seat].e.player);
    else
      r_.outbox_.Message(r_.table_, m);
  }
  void OnHistory(const THistoryLine& l) override {
    r_.history_.Line(r_.table_, l);
    if (!l.toClients) return;
    // A language whose line is empty falls back to language 0's text, so every language's list
    // stays the same length.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const auto& text = l.text[i];
      pending_[i].push_back(text.empty() ? l.text[0] : text);
    }
    any_ = true;
  }
  void OnFlushHistory() override {
    r_.history_.Flush(r_.table_);
    if (!any_) return;
    // The buffered lines go out as one batch tagged with the hand number, then the buffer is
    // cleared.
    r_.outbox_.History(r_.table_, r_.handNumber_, pending_);
    Drop();
  }
  void OnChat(const TChatLine& c) override { r_.outbox_.Chat(r_.table_, c); }
  // Lines never flushed are not sent.
  void Drop() {
    for (auto& p : pending_) p.clear();
    any_ = false;
  }

 private:
  THandRunner& r_;
  // The lines not yet sent to the watchers, per language.
  std::array<std::vector<std::string>, kEngineLanguages> pending_;
  bool any_ = false;
};

THandRunner::THandRunner(std::string table, ITableOutbox& outbox, IHandHistory& history, const TSeatBook& book)
    : table_(std::move(table)),
      outbox_(outbox),
      history_(history),
      book_(book),
      listener_(std::make_unique<TListener>(*this)) {}

THandRunner::~THandRunner() = default;

TEngineTime THandRunner::EngineNow(std::uint64_t now) const {
  // Example: pausedMs_ 2000, and paused again since 15000; at now 16000 the engine sees 16000 -
  // 2000 - 1000 = 13000.
  return static_cast<TEngineTime>(now - pausedMs_ - (paused_ ? now - pausedSince_ : 0));
}

void THandRunner::Start(TEngineTable table, std::vector<TEngineSeat> seats, std::vector<Card> deck,
                        std::uint64_t now) {
  handNumber_ = table.handNumber;
  history_.HandStart(table_);
  // Lines buffered before this hand but never flushed are discarded, not sent with it.
  listener_->Drop();
  // The pause bookkeeping restarts, so earlier hands' pauses do not shift this hand's clock.
  pausedMs_ = 0;
  paused_ = false;
  pausedSince_ = 0;
  engine_ = std::make_unique<THandEngine>(std::move(table), std::move(seats), std::move(deck), *listener_);
  engine_->Start(EngineNow(now));
}

void THandRunner::Pause(std::uint64_t now) {
  if (paused_) return;
  paused_ = true;
  pausedSince_ = now;
}

void THandRunner::Resume(std::uint64_t now) {
  if (!paused_) return;
  // The finished pause is folded into pausedMs_. EngineNow subtracts it and Deadline adds it back.
  pausedMs_ += now - pausedSince_;
  paused_ = false;
  pausedSince_ = 0;
}

std::uint64_t THandRunner::Deadline() const {
  if (!engine_) return 0;
  // Converts the engine's deadline back to table ticks. A pause still in progress is not counted,
  // but Tick ignores calls while paused.
  return static_cast<std::uint64_t>(engine_->Waiting().deadline) + pausedMs_;
}

void THandRunner::Tick(std::uint64_t now) {
  // Not run while paused or before the deadline in engine time, so the engine is never ticked
  // early.
  if (!engine_ || paused_ || engine_->Waiting().deadline > EngineNow(now)) return;
  engine_->Tick(EngineNow(now));
}

TStatus THandRunner::Act(int seat, TTableButton button, TAmount amount, std::uint64_t now) {
  if (!engine_) return TStatus::Refused("no hand in progress");
  return engine_->Act(seat, ButtonName(button), amount, EngineNow(now));
}

void THandRunner::SitOut(int seat, bool leave, std::uint64_t now) {
  if (engine_) engine_->SitOut(seat, leave, EngineNow(now));
}

void THandRunner::Reconnected(int seat, std::uint64_t now) {
  if (!engine_) return;
  engine_->Reconnected(seat, EngineNow(now));
  // Resend must follow Reconnected so that the seat is sent its cards and buttons again.
  engine_->Resend(seat);
}

void THandRunner::Heard(int seat, std::uint64_t now) {
  if (engine_) engine_->Heard(seat, EngineNow(now));
}

void THandRunner::Chat(std::string_view player, std::string_view text) {
  // Control characters never reach a history line.
  if (engine_) engine_->ChatToHistory(player, text);
  else history_.Text(table_, StripControl(player) + ": \"" + StripControl(text) + "\"");
}

void THandRunner::HistoryLine(const THistoryLine& line) {
  // Passing the line through the listener sends it to the file and, when marked for clients, to
  // the watchers at once through the flush.
  listener_->OnHistory(line);
  listener_->OnFlushHistory();
}

THandOutcome THandRunner::Finish() {
  THandOutcome out;
  if (!engine_) return out;
  out.result = engine_->Result();
  out.seats = engine_->Seats();
  // The result and seats are copied out before the engine is destroyed.
  engine_.reset();
  listener_->Drop();
  history_.HandEnd(table_, out.result);
  return out;
}

void THandRunner::Abandon() {
  // Unlike Finish, this writes no HandEnd to the history.
  engine_.reset();
  listener_->Drop();
}

}  // namespace vl
