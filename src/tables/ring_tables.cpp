/*
 * Keeps the open ring tables in a map keyed by the lower-cased game ID, builds each table's
 * options from the server settings and its game object, and opens, finds and closes tables. Open
 * reads the definition and resolves the graphic before taking the registry lock, creates the
 * runtime under the lock, and calls StartGame only after releasing it. A closed table stays
 * registered until Open replaces it with a new runtime. CloseAll walks the game list in order and
 * then every registered table, so tables whose game was deleted are stopped too.
 */
#include "tables/ring_tables.h"

#include <algorithm>

#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"
#include "ring/ring_update.h"

namespace vl {

namespace {
std::string Lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for negative char values, so "Table1" and
  // "table1" reach the same slot.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void TServerOutbox::Callback(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
  try {
    // Events that CallbackWanted refuses are dropped before any field is copied.
    if (!CallbackWanted(event)) return;
    TNameValues values;
    for (const auto& [k, v] : fields) values.Add(k, v);
    RaiseCallback(event, std::move(values));
  } catch (const std::exception& e) {
    LogData().AddError(std::string("Ring game callback error: ") + e.what());
  }
}

TRingTables::TRingTables(TRingGameList& games, TAccountsManager& accounts, THandCache& hands, TLogData& log)
    : games_(games),
      accounts_(accounts),
      log_(log),
      primary_(accounts, TCurrency::Primary),
      secondary_(accounts, TCurrency::Secondary),
      history_(ServerHistoryOptions(), hands, log) {}

// Forced, so seated players do not stop the close.
TRingTables::~TRingTables() { CloseAll(true, "*System*"); }

bool TRingTables::Open(const std::string& name, const std::string& source) {
  auto game = games_.GetKeyObject(name);
  if (!game) return false;
  const TRingDefinition def = game->Definition();
  // May read the graphic's file: before the registry's lock.
  const std::string graphic = graphicResolver_ ? graphicResolver_(def.FTableGraphic) : std::string();
  std::shared_ptr<TRingTable> table;
  {
    std::lock_guard l(lock_);
    // operator[] inserts an empty slot when the name is new.
    auto& slot = open_[Lower(def.FGameID)];
    // An open table keeps its slot. A slot holding a closed table is overwritten below with a new
    // runtime.
    if (slot && slot->Status() != rsClosed) return false;
    TRingTableOptions options;
    options.graphic = graphic;
    const std::string data = GlobalVar().DataFolder();
    // With recovery off or no data folder the path stays empty, which means no crash file.
    if (SysVar(vtCrashRecovery).GetbValue() && !data.empty())
      options.crashFolder = std::filesystem::path(data) / "CrashProtect";
    // The lobby and consoles read status and counts from the game object.
    options.publish = [game = game.Shared(), listener = lobbyListener_](TRingStatus status, TRingCounts counts) {
      game->SetGameStatus(status);
      game->SetCounts(counts);
      // The lobby listener hears closed == true once the status reaches rsClosed.
      if (listener) listener(game->GetGameID(), status == rsClosed);
    };
    // Without a listener lobbyChanged stays empty.
    if (lobbyListener_)
      options.lobbyChanged = [listener = lobbyListener_, id = def.FGameID] { listener(id, false); };
    // The consoles viewing the table read its lists when the update pass
    // comes; the table thread only queues the game's name.
    options.listsChanged = [id = def.FGameID](bool players, bool waiting) {
      // Only the game ID is queued here. The consoles read the lists when their update pass runs.
      if (players) RingPlayingUpdate().QueueAdd("Ref", id);
      if (waiting) RingWaitingUpdate().QueueAdd("Ref", id);
    };
    // A setting of 0 or below still gives a 1-second invitation.
    options.inviteSeconds = std::max(1, SysVar(vtInviteSeconds).GetiValue());
    options.allowDupeIPs = false;
    // The definition's currency flag selects which ledger books this table's money.
    slot = std::make_shared<TRingTable>(def, def.FPrimaryCurrency ? static_cast<ITableLedger&>(primary_)
                                                                  : static_cast<ITableLedger&>(secondary_),
                                        outbox_, history_, log_, options);
    // A copy of the pointer, so StartGame runs without the registry lock.
    table = slot;
  }
  return table->StartGame(source);
}

std::shared_ptr<TRingTable> TRingTables::Find(const std::string& name) const {
  std::lock_guard l(lock_);
  auto it = open_.find(Lower(name));
  return it == open_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TRingTable>> TRingTables::All() const {
  std::lock_guard l(lock_);
  std::vector<std::shared_ptr<TRingTable>> out;
  for (const auto& [k, t] : open_) out.push_back(t);
  return out;
}

void TRingTables::CloseNow(const std::string& name, const std::string& source) {
  auto table = Find(name);
  if (!table) return;
  table->StopGameNow(source);
  // Join waits for the program to end. The registry lock is not held, because Find released it.
  table->Join();
}

std::string TRingTables::CloseAll(bool force, const std::string& source) {
  for (const auto& game : games_.Snapshot()) {
    auto table = Find(game->GetGameID());
    // Tables that are unknown or already closed are skipped.
    if (!table || table->Status() == rsClosed) continue;
    // Without force, the first game with seated players ends the loop. Tables earlier in the order
    // are already closed by then.
    if (!force && table->Counts().seated > 0)
      return game->GetGameID() + " has seated players. You must close it manually before stopping the game server.";
    CloseNow(game->GetGameID(), source);
  }
  // Tables whose game was deleted meanwhile.
  for (const auto& table : All()) {
    // Every registered table is stopped again, closed ones included, so tables whose game has left
    // the list are closed as well.
    table->StopGameNow(source);
    table->Join();
  }
  // An empty string means the stop went through.
  return {};
}

void TRingTables::DeleteExpiredHistory() { history_.DeleteExpired(SysVar(vtHistoryDays).GetiValue()); }

void TRingTablesPart::StartAutoGames() {
  for (const auto& game : games_.Snapshot()) {
    // A false result from Open (already open, or unknown) is ignored.
    if (game->GetAutoStart()) tables_.Open(game->GetGameID(), "*System*");
  }
}

std::string TRingTablesPart::StopGames(bool force) { return tables_.CloseAll(force, "*System*"); }

std::shared_ptr<IServerPart> MakeRingTablesPart(TRingTables& tables, const TRingGameList& games) {
  return std::make_shared<TRingTablesPart>(tables, games);
}

}  // namespace vl
