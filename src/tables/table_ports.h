#pragma once
// The narrow doors through which a table runtime reaches the rest of the
// system: the chip ledger (player balances and the house accounts), the
// outbox (messages for players and watchers), and the hand history. Tests
// fake them; the server plugs in the accounts ledger (tables/accounts_ledger.h)
// and, until table messages reach sessions, an outbox that drops them.
//
// Money contract. Chips sit on a table only after TakeBuyIn/TakeAddChips
// moved them from a balance into the house ring account, and leave it only
// through PayOut (back to a balance) or Rake (ring account to rake account).
// So at every quiet moment the house ring balance equals what closing every
// table would pay.
//
// Threading: a table calls its ports from its own thread only, never while
// holding its own lock. Implementations used by several tables must be safe
// to call from several threads at once.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/helpers/amount.h"
#include "engine/hand_engine.h"

namespace vl {

class ITableLedger {
 public:
  virtual ~ITableLedger() = default;
  // The balance the player could buy in with; < 0 when the player is unknown.
  virtual TAmount Available(const std::string& player) = 0;
  // Takes exactly `amount` or nothing (false): a buy-in is all or nothing.
  virtual bool TakeBuyIn(const std::string& player, TAmount amount, const std::string& table) = 0;
  // Takes up to `amount` (what the balance holds when negative balances are
  // not allowed), in whole smallest chips; returns what was taken.
  virtual TAmount TakeAddChips(const std::string& player, TAmount amount, TAmount smallestChip,
                               const std::string& table) = 0;
  // Back to the player's balance; false when the booking was refused (the
  // chips then stay in the ring account and the refusal is logged).
  virtual bool PayOut(const std::string& player, TAmount amount, const std::string& table) = 0;
  // A completed hand's rake, from the ring account to the rake account.
  virtual void Rake(TAmount amount, const std::string& table) = 0;
  // Adds to a player's rake statistics (no money moves): `equal` is the
  // share of a pot's rake split evenly over the players dealt in,
  // `proportional` the share by the chips the player put in that pot.
  virtual void CreditRake(const std::string& /*player*/, TAmount /*equal*/, TAmount /*proportional*/) {}
  // Returns once every booking made so far is on disk.
  virtual void MakeDurable() {}
};

// Player-directed notices by their language key, with the key's arguments.
struct TTableNotice {
  std::string player;  // "" = everybody at the table
  std::string key;     // language key, e.g. "BuyInChips", "MessageDupeIP"
  std::vector<std::string> args;
};

class ITableOutbox {
 public:
  virtual ~ITableOutbox() = default;
  virtual void Message(const std::string& /*table*/, const TTableMsg&) {}
  // A message for the player in the message's seat (msg.seat > 0).
  virtual void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& /*player*/) {
    Message(table, msg);
  }
  // A message the table built itself, ready to send: to every watcher of
  // the table (player "") or to that player only.
  virtual void Packet(const std::string& /*table*/, const std::string& /*player*/, const std::string& /*text*/) {}
  // A lobby detail of the table (its players list, its waiting list) for
  // the sessions that selected the game in the lobby.
  virtual void Selection(const std::string& /*table*/, const std::string& /*text*/) {}
  // Who sits or waits changed: each watcher's own table message may differ.
  virtual void Personal(const std::string& /*table*/) {}
  virtual void Chat(const std::string& /*table*/, const TChatLine&) {}
  // A batch of the hand's history lines for the watchers, per language.
  virtual void History(const std::string& /*table*/, const std::string& /*hand*/,
                       const std::array<std::vector<std::string>, kEngineLanguages>& /*lines*/) {}
  virtual void Notice(const std::string& /*table*/, const TTableNotice&) {}
  // A tournament seated the player at the table (its start, a late entry,
  // a move): his client opens that table's window.
  virtual void SeatedAt(const std::string& /*table*/, const std::string& /*player*/) {}
  // A callback event ("RingGameJoin", ...) with its fields in order; the
  // server's outbox raises it when the event is switched on.
  virtual void Callback(const std::string& /*event*/,
                        const std::vector<std::pair<std::string, std::string>>& /*fields*/) {}
  // One pass of the table (a step of its program) begins and ends on the
  // calling thread. In between the outbox may hold what it queued and send
  // it at EndPass, or at Deliver (before the table does slow work such as a
  // file write), each recipient's messages in one write. Order is kept.
  virtual void BeginPass() {}
  virtual void Deliver() {}
  virtual void EndPass() {}
};

// The hand history of the tables: the lines shown live to the table's
// watchers, the daily file per table and the cache of finished hands.
// Calls for one table come in this order: HandStart, the hand's lines and
// flushes, HandEnd; between hands only Line/Text/Flush; TableClosed last.
class IHandHistory {
 public:
  virtual ~IHandHistory() = default;
  // Before the first line of a hand (the day change happens here).
  virtual void HandStart(const std::string& /*table*/) {}
  virtual void Line(const std::string& /*table*/, const THistoryLine&) {}
  virtual void Flush(const std::string& /*table*/) {}
  // A line for the file and the hand's text only ("Table closed - ...";
  // "" ends a hand given up).
  virtual void Text(const std::string& /*table*/, const std::string& /*line*/) {}
  // The hand is over: its closing empty line is written and, unless it was
  // given up, its text is cached under its number.
  virtual void HandEnd(const std::string& /*table*/, const THandResult& /*result*/) {}
  // The table closed: its file is closed.
  virtual void TableClosed(const std::string& /*table*/) {}
};

}  // namespace vl
