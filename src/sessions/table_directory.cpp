/*
 * Answers the sessions' table questions. Ring games and their running tables are looked up by
 * name; tournament tables are found through the tournament runners. Find builds one TTableEntry
 * from either source. Request, Seated and the per-player queries walk the running ring tables, and
 * most of them skip closed ones. InstallTableDirectory binds these queries into the session hooks
 * by reference. Tournament look-ups find nothing until SetTourneys has supplied both lists.
 */
#include "sessions/table_directory.h"

#include "core/helpers/strings.h"
#include "ring/ring_games.h"
#include "tables/ring_tables.h"
#include "tables/table_key.h"
#include "tables/tourney_runners.h"

namespace vl {

namespace {

// Player names match ASCII case-insensitively, so "Bob" and "bob" are the same player.
bool SameName(std::string_view a, std::string_view b) { return AsciiEqualsNoCase(a, b); }

bool HasSeat(const TRingTable& table, std::string_view player) {
  // Vacant seats are skipped, so an empty player name never matches.
  for (const auto& s : table.Seats())
    if (!s.player.empty() && SameName(s.player, player)) return true;
  return false;
}

// The player's current entry in the tournament.
std::optional<TTourneyEntry> EntryOf(const TTourneyRunner& runner, std::string_view player) {
  if (player.empty()) return std::nullopt;
  std::optional<TTourneyEntry> found;
  // The last matching entry that is not a no-show wins, so a player with several entries is judged
  // by the latest one in the runner's order.
  for (auto& e : runner.Entries())
    if (!e.noShow && SameName(e.player, player)) found = std::move(e);
  return found;
}

// A tournament table "<tournament> - Table <n>", or the tournament itself.
std::optional<TTableEntry> FindTourney(const TTournamentList& tournaments, const TTourneyRunners& runners,
                                       std::string_view name) {
  // A key such as "Sunday - Table 3" gives name "Sunday" and number 3; a name without a table
  // number (number 0) is looked up whole as the tournament.
  const TTableKeyParts key = SplitTableKey(name);
  auto runner = runners.Find(key.number > 0 ? key.name : std::string(name));
  if (!runner) return std::nullopt;
  auto tourney = tournaments.GetKeyObject(runner->Name());
  if (!tourney) return std::nullopt;
  TTableEntry e;
  e.kind = TTableKind::tkTournament;
  e.tourney = runner;
  e.trny = tourney->Definition();
  e.number = key.number;
  // The name is rebuilt from the runner's own name and the table number, not copied from the
  // request.
  e.name = key.number > 0 ? runner->Name() + " - Table " + std::to_string(key.number) : runner->Name();
  // A found tournament entry is always reported as running, so its Open() is true.
  e.status = rsRunning;
  // The ring definition is filled from the tournament definition, so code that reads e.ring works
  // for both kinds; the smallest chip is always kChip.
  TRingDefinition& d = e.ring;
  d.FGameID = e.name;
  d.FGameType = e.trny.FGameType;
  d.FMixedList = e.trny.FMixedList;
  d.FSeats = e.trny.FSeatsPerTable;
  d.FPrimaryCurrency = e.trny.FPrimaryCurrency;
  d.FSmallestChip = kChip;
  d.FPermPlay = e.trny.FPermRegister;
  d.FPermObserve = e.trny.FPermObserve;
  d.FPassword = e.trny.FPassword;
  d.FPrivateGame = e.trny.FPrivateGame;
  d.FTableGraphic = e.trny.FTableGraphic;
  d.FTableColorOn = e.trny.FTableColorOn;
  d.FTableColorOff = e.trny.FTableColorOff;
  return e;
}

// A tournament table's request, handed to its runner.
bool TourneyRequest(const TTourneyRunners& runners, std::string_view name, TTableRequest r) {
  auto runner = runners.Find(SplitTableKey(name).number > 0 ? SplitTableKey(name).name : std::string(name));
  if (!runner) return false;
  // Amounts become whole chips by truncating division, e.g. 3 * kChip + 1 gives 3; any negative
  // amount is passed on as -1.
  const std::int64_t chips = r.amount < 0 ? -1 : r.amount / kChip;
  switch (r.command) {
    case TTableCommand::tcRegister: runner->Register(r.player, r.ignoreTicket); break;
    case TTableCommand::tcUnregister: runner->Unregister(r.player); break;
    case TTableCommand::tcButtonClick: runner->Act(r.player, r.button, chips); break;
    case TTableCommand::tcSitOut: runner->SetAway(r.player, r.checked); break;
    case TTableCommand::tcReconnect: runner->Reconnect(r.player); break;
    case TTableCommand::tcAddChips: runner->Rebuy(r.player); break;
    // Any other command is not something a tournament runner handles here, so the request is
    // refused.
    default: return false;
  }
  return true;
}

}  // namespace

void TTableDirectory::SetTourneys(const TTournamentList& tournaments, const TTourneyRunners& runners) {
  tournaments_ = &tournaments;
  runners_ = &runners;
}

std::optional<TTableEntry> TTableDirectory::Find(TTableKind kind, std::string_view name) const {
  if (kind != TTableKind::tkRing) {
    // Before SetTourneys, every non-ring kind finds nothing.
    if (!tournaments_ || !runners_) return std::nullopt;
    return FindTourney(*tournaments_, *runners_, name);
  }
  auto game = games_.GetKeyObject(name);
  if (!game) return std::nullopt;
  TTableEntry e;
  e.kind = kind;
  e.ring = game->Definition();
  e.name = e.ring.FGameID;
  e.status = game->GetGameStatus();
  // The runtime is found by the definition's game ID rather than the caller's spelling; when it
  // exists, its live status replaces the stored game status.
  e.runtime = tables_.Find(e.name);
  if (e.runtime) e.status = e.runtime->Status();
  return e;
}

bool TTableDirectory::Request(TTableKind kind, std::string_view name, TTableRequest request) const {
  // Non-ring requests go to the tournament's runner, and are refused while no runners are set.
  if (kind != TTableKind::tkRing) return runners_ && TourneyRequest(*runners_, name, std::move(request));
  auto table = tables_.Find(std::string(name));
  // A closed table counts as not running, so the request is refused and not queued.
  if (!table || table->Status() == rsClosed) return false;
  table->Request(std::move(request));
  return true;
}

bool TTableDirectory::Seated(TTableKind kind, std::string_view name, std::string_view player) const {
  if (player.empty()) return false;
  if (kind != TTableKind::tkRing) {
    auto t = Find(kind, name);
    if (!t) return false;
    const auto e = EntryOf(*t->tourney, player);
    // The entry must still be in and have a table. For a numbered table it must be that table; for
    // the tournament itself (number 0), any table counts.
    return e && !e->out && e->table > 0 && (t->number == 0 || e->table == t->number);
  }
  auto table = tables_.Find(std::string(name));
  return table && HasSeat(*table, player);
}

void TTableDirectory::SitWait(const std::string& player, std::vector<std::string>& sitting,
                              std::vector<std::string>& waiting) const {
  for (const auto& table : tables_.All()) {
    if (table->Status() == rsClosed) continue;
    // The same table can appear in both lists, once as a seat and once on the waiting list; each
    // key is the table name prefixed with "R".
    if (HasSeat(*table, player)) sitting.push_back("R" + table->Name());
    if (table->WaitingPosition(player) > 0) waiting.push_back("R" + table->Name());
  }
}

void TTableDirectory::Activity(const std::string& player, std::vector<TTableActivity>& lines) const {
  // Lines follow the game list's order, and within one game the waiting entry comes before the
  // seat.
  for (const auto& game : games_.Snapshot()) {
    auto table = tables_.Find(game->GetGameID());
    if (!table || table->Status() == rsClosed) continue;
    const std::string visibility = game->Definition().FPermVisible;
    if (table->WaitingPosition(player) > 0) lines.push_back({table->Name(), false, visibility});
    if (HasSeat(*table, player)) lines.push_back({table->Name(), true, visibility});
  }
}

std::vector<TTableEntry> TTableDirectory::SeatedTables(const std::string& player) const {
  std::vector<TTableEntry> out;
  for (const auto& table : tables_.All()) {
    if (table->Status() == rsClosed || !HasSeat(*table, player)) continue;
    // Each table is found again by name, so a table whose game is gone by then is left out.
    if (auto e = Find(TTableKind::tkRing, table->Name())) out.push_back(std::move(*e));
  }
  return out;
}

TAmount TTableDirectory::ChipsInPlay(const std::string& player, TCurrency currency) const {
  TAmount total = 0;
  for (const auto& game : games_.Snapshot()) {
    // FPrimaryCurrency is a flag: primary-currency games count toward Primary, all others toward
    // Secondary.
    if (game->Definition().FPrimaryCurrency != (currency == TCurrency::Primary)) continue;
    auto table = tables_.Find(game->GetGameID());
    // Unlike the seat queries, the table's status is not checked here: the holdings of any
    // existing table count.
    if (!table) continue;
    for (const auto& [p, chips] : table->Holdings())
      if (SameName(p, player)) total += chips;
  }
  return total;
}

bool TTableDirectory::SeatedInCurrency(const std::string& player, TCurrency currency) const {
  for (const auto& game : games_.Snapshot()) {
    if (game->Definition().FPrimaryCurrency != (currency == TCurrency::Primary)) continue;
    auto table = tables_.Find(game->GetGameID());
    if (table && table->Status() != rsClosed && HasSeat(*table, player)) return true;
  }
  return false;
}

std::optional<TChatPermissions> TTableDirectory::RingChat(std::string_view game) const {
  auto found = games_.GetKeyObject(game);
  if (!found) return std::nullopt;
  const TRingDefinition def = found->Definition();
  // The player-chat and observer-chat permission tokens are taken from a copy of the definition.
  return TChatPermissions{def.FPermPlayerChat, def.FPermObserverChat};
}

void TTableDirectory::Withdraw(const std::string& player) const {
  for (const auto& table : tables_.All()) {
    // A WaitingPosition of 0 means the player is not on that table's waiting list.
    if (table->Status() == rsClosed || table->WaitingPosition(player) == 0) continue;
    TTableRequest r;
    r.command = TTableCommand::tcUnregister;
    r.player = player;
    // The unregister is queued at the table, so it takes effect when the table handles its
    // requests.
    table->Request(std::move(r));
  }
}

void InstallTableDirectory(const TTableDirectory& directory) {
  // Every hook captures the directory by reference; nothing is copied, so the directory must
  // outlive the hooks.
  UpdateSessionHooks([&directory](TSessionHooks& h) {
    const TTableDirectory& d = directory;
    h.ringSeated = [&d](const std::string& game, const std::string& player) {
      return d.Seated(TTableKind::tkRing, game, player);
    };
    h.ringSitWait = [&d](const std::string& player, std::vector<std::string>& sitting,
                         std::vector<std::string>& waiting) { d.SitWait(player, sitting, waiting); };
    h.ringActivity = [&d](const std::string& player, std::vector<TTableActivity>& lines) { d.Activity(player, lines); };
    h.ringSeatedInCurrency = [&d](const std::string& player, TCurrency c) { return d.SeatedInCurrency(player, c); };
    h.chipsInPlay = [&d](const std::string& player, TCurrency c) { return d.ChipsInPlay(player, c); };
    h.unregisterRingGames = [&d](const std::string& player) { d.Withdraw(player); };
    h.ringChat = [&d](const std::string& game) { return d.RingChat(game); };
  });
}

}  // namespace vl
