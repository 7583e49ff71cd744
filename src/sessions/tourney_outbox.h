#pragma once
// Delivery of tournament tables' messages to player sessions (the
// tournament runners' outbox once the sessions are wired in): the same
// messages as at ring tables, with the table type "T". A message for a
// table goes to the sessions that have that tournament table open; a
// message for one player goes to his session, hole cards masked there. A
// tournament's notices (a registration refused, ...) are dialogs shown in
// the player's lobby.
//
// Use: the service's object graph owns one, given to the tournament runners
// as their delivery; it keeps no state of its own.
//
// Threading: called on the runners' strands, holding none of their locks.

#include <optional>

#include "sessions/table_directory.h"
#include "tables/table_ports.h"

namespace vl {

class TTourneySessionOutbox final : public ITableOutbox {
 public:
  // The server's tables and their watchers, given once at wiring before any
  // tournament table runs (they outlive the runners); nothing is delivered
  // before.
  void Attach(TSessionTables tables) { tables_.emplace(tables); }

  void Message(const std::string& table, const TTableMsg& msg) override;
  void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) override;
  void Packet(const std::string& table, const std::string& player, const std::string& text) override;
  void Selection(const std::string&, const std::string&) override {}
  void Personal(const std::string&) override {}
  void Chat(const std::string& table, const TChatLine& line) override;
  void History(const std::string& table, const std::string& hand,
               const std::array<std::vector<std::string>, kEngineLanguages>& lines) override;
  void Notice(const std::string& table, const TTableNotice& notice) override;
  void SeatedAt(const std::string& table, const std::string& player) override;

 private:
  std::optional<TSessionTables> tables_;
};

}  // namespace vl
