#pragma once
// Delivery of table messages to player sessions: the table threads' outbox
// once the sessions are wired in (TRingTables::SetDelivery).
//
// A message for a table goes to the table's watchers (sessions/table_watchers.h),
// built once per language in use among them and shared by the watchers of
// that language. A message for one player goes to that player's session
// (nothing when the player is not logged in); hole cards and hand values are
// masked there with that session's seed and fresh salts. Notices become the
// dialogs, table messages, seat messages and list updates they stand for.
//
// Use: one per server (service/system.h), over the server's table watchers
// and directory, which outlive it.
//
// Threading: called on table threads, never under a table's lock. It takes
// the watchers' lock and each session's own lock briefly, one at a time;
// reading a table's views from here is allowed (the table holds no lock
// while it calls its outbox).

#include "sessions/table_directory.h"
#include "tables/table_ports.h"

namespace vl {

class TSessionOutbox final : public ITableOutbox {
 public:
  explicit TSessionOutbox(TSessionTables tables) : tables_(tables) {}

  void Message(const std::string& table, const TTableMsg& msg) override;
  void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) override;
  void Packet(const std::string& table, const std::string& player, const std::string& text) override;
  void Selection(const std::string& table, const std::string& text) override;
  void Personal(const std::string& table) override;
  void Chat(const std::string& table, const TChatLine& line) override;
  void History(const std::string& table, const std::string& hand,
               const std::array<std::vector<std::string>, kEngineLanguages>& lines) override;
  void Notice(const std::string& table, const TTableNotice& notice) override;
  // The sessions' wake-ups are held on the table's thread for the pass.
  void BeginPass() override;
  void Deliver() override;
  void EndPass() override;

 private:
  TSessionTables tables_;
};

}  // namespace vl
