#pragma once
// The open ring tables of the game server: one TRingTable runtime per ring
// game that is online, found by table name, and the server part that starts
// the automatic tables with the game server and closes every table when it
// stops. Sessions, the console and the API reach a running table here.
//
// Use: the server owns one TRingTables over its ring games
// (service/system.h) and hands it to the table part, the sessions' table
// directory, the console and the API.
//
// Money: every table books through one accounts ledger per currency; a
// table closed by StopServer pays every seated player before the call
// returns, and its crash-protection file is gone afterwards.
//
// Threading: Open/Find/Close may be called from any thread; the registry's
// lock is never held while a table's lock is taken or a table is joined.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/accounts_manager.h"
#include "ring/ring_games.h"
#include "core/lifecycle/server_part.h"
#include "tables/accounts_ledger.h"
#include "tables/ring_table.h"
#include "tables/server_history.h"

namespace vl {

// The tables' outbox: messages, chat, notices and packets go on to the
// delivery installed by the sessions (dropped while none is installed);
// callbacks are raised here.
class TServerOutbox final : public ITableOutbox {
 public:
  // Installed once at wiring, before any table opens; never removed while
  // tables run.
  void SetDelivery(ITableOutbox* delivery) { delivery_.store(delivery); }
  void Message(const std::string& table, const TTableMsg& msg) override {
    if (auto* d = delivery_.load()) d->Message(table, msg);
  }
  void PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) override {
    if (auto* d = delivery_.load()) d->PlayerMessage(table, msg, player);
  }
  void Packet(const std::string& table, const std::string& player, const std::string& text) override {
    if (auto* d = delivery_.load()) d->Packet(table, player, text);
  }
  void Selection(const std::string& table, const std::string& text) override {
    if (auto* d = delivery_.load()) d->Selection(table, text);
  }
  void History(const std::string& table, const std::string& hand,
               const std::array<std::vector<std::string>, kEngineLanguages>& lines) override {
    if (auto* d = delivery_.load()) d->History(table, hand, lines);
  }
  void Personal(const std::string& table) override {
    if (auto* d = delivery_.load()) d->Personal(table);
  }
  void Chat(const std::string& table, const TChatLine& line) override {
    if (auto* d = delivery_.load()) d->Chat(table, line);
  }
  void Notice(const std::string& table, const TTableNotice& notice) override {
    if (auto* d = delivery_.load()) d->Notice(table, notice);
  }
  void SeatedAt(const std::string& table, const std::string& player) override {
    if (auto* d = delivery_.load()) d->SeatedAt(table, player);
  }
  void Callback(const std::string& event, const std::vector<std::pair<std::string, std::string>>& fields) override;
  void BeginPass() override {
    if (auto* d = delivery_.load()) d->BeginPass();
  }
  void Deliver() override {
    if (auto* d = delivery_.load()) d->Deliver();
  }
  void EndPass() override {
    if (auto* d = delivery_.load()) d->EndPass();
  }

 private:
  std::atomic<ITableOutbox*> delivery_{nullptr};
};

class TRingTables {
 public:
  // The finished hands go to the cache, which outlives the tables.
  TRingTables(TRingGameList& games, TAccountsManager& accounts, THandCache& hands, TLogData& log = LogData());
  ~TRingTables();

  // Starts the game's table (from rsClosed); false when unknown or open.
  bool Open(const std::string& name, const std::string& source);
  std::shared_ptr<TRingTable> Find(const std::string& name) const;
  std::vector<std::shared_ptr<TRingTable>> All() const;
  // Closes the table now and waits for its thread.
  void CloseNow(const std::string& name, const std::string& source);
  // In registry order: closes each table (force, or no seated players);
  // else the message that refuses the stop.
  std::string CloseAll(bool force, const std::string& source);
  // Where table messages go (the sessions' delivery).
  void SetDelivery(ITableOutbox* delivery) { outbox_.SetDelivery(delivery); }
  // Told, on a table's thread, when a table's lobby row changed; closed is
  // true when the table closed (its row leaves the lobby). Installed once at
  // wiring, before any table opens.
  using TLobbyListener = std::function<void(const std::string& game, bool closed)>;
  void SetLobbyListener(TLobbyListener listener) { lobbyListener_ = std::move(listener); }
  // The daily expiry of the hand history files (HistoryDays).
  void DeleteExpiredHistory();
  // The image name a table shows for its graphic setting (a file path, ""
  // for none). Installed once at wiring, before any table opens.
  using TGraphicResolver = std::function<std::string(const std::string& path)>;
  void SetGraphicResolver(TGraphicResolver resolver) { graphicResolver_ = std::move(resolver); }

 private:
  TRingGameList& games_;
  TLobbyListener lobbyListener_;
  TGraphicResolver graphicResolver_;
  TAccountsManager& accounts_;
  TLogData& log_;
  TAccountsLedger primary_, secondary_;
  TServerOutbox outbox_;
  TServerHistory history_;
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<TRingTable>> open_;  // lower-case name
};

class TRingTablesPart final : public IServerPart {
 public:
  // Both outlive the part.
  TRingTablesPart(TRingTables& tables, const TRingGameList& games) : tables_(tables), games_(games) {}
  void ExpireOld() override { tables_.DeleteExpiredHistory(); }
  void StartAutoGames() override;
  std::string StopGames(bool force) override;
  void ServiceStopping() override { tables_.CloseAll(true, "*System*"); }

 private:
  TRingTables& tables_;
  const TRingGameList& games_;
};

std::shared_ptr<IServerPart> MakeRingTablesPart(TRingTables& tables, const TRingGameList& games);

}  // namespace vl
