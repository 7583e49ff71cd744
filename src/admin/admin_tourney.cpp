/*
 * Implements the tournament rules that the console and the HTTP API share, with every function
 * working on the registry, store and runners of one TTourneyAdminContext. Status reads and actions
 * find the runner by the tournament's game ID and treat a missing runner as tsClosed. Each action
 * turns the runner's state into a refusal code or a call on the runner. Definition changes go
 * through the in-memory registry first and the stored row second, and the registry is rolled back
 * when the write fails. The grid line is queued and the event logged only after both steps have
 * succeeded.
 */
#include "admin/admin_tourney.h"

#include "accounts/accounts_manager.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "tables/tourney_runners.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_settings.h"

namespace vl {

// The queue is looked up on the first call only, and later calls return the same reference; a
// function-local static is initialized once even when several threads call this at the same time.
TGUIUpdate& TrnyGridUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("TournamentsUpdate");
  return queue;
}

TTrnyStatus TourneyStatus(const TTourneyAdminContext& trny, const std::string& name) {
  auto runner = trny.runners.Find(name);
  return runner ? runner->Summary().status : tsClosed;
}

std::string TourneyStatusText(const TTourneyAdminContext& trny, const std::string& name) {
  auto runner = trny.runners.Find(name);
  // Without a runner there are no figures to show, so the closed text is built from empty figures
  // and the definition is not read.
  if (!runner) return TrnyStatusText(tsClosed, {});
  // Summary is called once, so status, entrants and remaining all come from the same moment of a
  // runner that may be changing.
  const TTourneySummary summary = runner->Summary();
  TTrnyStatusFigures figures;
  // A definition that has left the registry leaves maxEntrants at its default.
  if (auto tourney = trny.tournaments.GetKeyObject(name)) figures.maxEntrants = tourney->Definition().FMaxEntrants;
  // Entrants count as waiting only while registering. For example, 7 entrants in tsRegistering
  // give waiting 7, while the same 7 in tsPlaying give waiting 0 and remain in entrants.
  figures.waiting = summary.status == tsRegistering ? summary.entrants : 0;
  figures.entrants = summary.entrants;
  figures.remaining = summary.remaining;
  figures.lastRun = runner->LastRun();
  return TrnyStatusText(summary.status, figures);
}

TTrnyRefusal TourneyAction(const TTourneyAdminContext& trny, const TTournament& tourney, TTrnyAction action,
                           const std::string& source) {
  const std::string name = tourney.GetGameID();
  auto runner = trny.runners.Find(name);
  // Read once at entry; every branch below acts on this value, even though the runner may have
  // moved on since.
  const TTrnyStatus status = runner ? runner->Summary().status : tsClosed;
  switch (action) {
    case TTrnyAction::taOnline:
      // The currency check comes before the status check, so it refuses even a runner that is
      // already online. Such a runner would otherwise get trNone.
      if (!tourney.Definition().FPrimaryCurrency && !SysVar(vtSecondaryCurrency).GetbValue())
        return TTrnyRefusal::trSecondaryCurrency;
      switch (status) {
        case tsClosed:
          // Only a closed tournament opens a runner, and a false result from Open becomes
          // trNotStarted.
          return trny.runners.Open(name, source) ? TTrnyRefusal::trNone : TTrnyRefusal::trNotStarted;
        case tsClosing:
        case tsPaused: return TTrnyRefusal::trPaused;
        case tsRegistering:
        case tsStarting:
        case tsPlaying: return TTrnyRefusal::trRunning;
        case tsSync:
        case tsBreak:
        // Sync, break and resetting already count as online, so asking again is accepted and
        // nothing is done.
        case tsResetting: return TTrnyRefusal::trNone;
      }
      return TTrnyRefusal::trNone;
    case TTrnyAction::taOfflineNow:
    case TTrnyAction::taOfflineAfter:
      // Both offline actions are refused on a closed tournament.
      if (status == tsClosed) return TTrnyRefusal::trOffline;
      // With no run in play to wait for, offline-after closes at once, just as offline-now does.
      if (action == TTrnyAction::taOfflineNow || status == tsClosing || status == tsRegistering ||
          status == tsResetting) {
        // Gone between the look and now: it is offline all the same.
        (void)trny.runners.Close(name, source);
        return TTrnyRefusal::trNone;
      }
      // A run in play ends first; its entries are no waiting list any more.
      LogData().AddEvent("Table", name + (runner->ToggleLastRun() ? " closes after this run (" : " keeps running (") +
                                      source + ")");
      // The status text tells it, though the runner takes no step for it.
      TrnyGridUpdate().QueueAdd("Ref", name);
      return TTrnyRefusal::trNone;
    case TTrnyAction::taStart:
      switch (status) {
        case tsClosed: return TTrnyRefusal::trNotOnline;
        case tsClosing: return TTrnyRefusal::trClosing;
        case tsRegistering:
          // The summary is read again here rather than reused from status. With 1 entrant the
          // start is refused; with 2, StartNow is called.
          if (runner->Summary().entrants < 2) return TTrnyRefusal::trTooFew;
          runner->StartNow();
          return TTrnyRefusal::trNone;
        case tsStarting:
        case tsPlaying: return TTrnyRefusal::trRunning;
        case tsPaused: return TTrnyRefusal::trPaused;
        case tsSync:
        // A run on a break or in sync has already started, so start is accepted with nothing to
        // do.
        case tsBreak: return TTrnyRefusal::trNone;
        case tsResetting:
          // Start ends the pause between runs, then acts on the state the
          // runner is left in: the next run registering, or closed.
          runner->StopReset();
          // If the runner is not quiet within the wait, or is still resetting after it,
          // trResetting is returned. Otherwise the action runs once more against the fresh status.
          // That second call cannot recurse again on tsResetting, since this check returns first.
          if (!runner->WaitQuiet(5000) || runner->Summary().status == tsResetting) return TTrnyRefusal::trResetting;
          return TourneyAction(trny, tourney, action, source);
      }
      return TTrnyRefusal::trNone;
  }
  return TTrnyRefusal::trNone;
}

TDefinitionSave CreateTourney(const TTourneyAdminContext& trny, const TTrnySettings& form, const std::string& user) {
  // The object gets its definition and closed status before it enters the registry, so a lookup
  // through the registry finds it fully set up.
  auto tourney = std::make_shared<TTournament>(form.GameID.Value);
  tourney->SetDefinition(form.SaveTo());
  tourney->SetGameStatus(tsClosed);
  // The registry decides whether the name is unique; a refused add writes nothing, and the new
  // object is dropped.
  if (!trny.tournaments.AddKeyObject(form.GameID.Value, tourney)) return TDefinitionSave::dsNameTaken;
  if (!form.SaveToDB(trny.store)) {
    // Not in the file, so not in the list either: it would be gone at the
    // next start while the operator believed it made.
    trny.tournaments.RemoveKey(form.GameID.Value);
    return TDefinitionSave::dsNotWritten;
  }
  TrnyGridUpdate().QueueAdd("Add", form.GameID.Value);
  LogData().AddEvent("Table", form.GameID.Value + " created (" + user + ")");
  return TDefinitionSave::dsSaved;
}

TDefinitionSave SaveTourneyEdit(const TTourneyAdminContext& trny, const TTrnySettings& form, TTournament& tourney,
                                const std::string& user) {
  const std::string old = tourney.GetGameID();
  const std::string& name = form.GameID.Value;
  // For an unchanged name the row is written first and the in-memory definition is replaced only
  // afterwards, so a failed write leaves the tournament as it was.
  if (name == old) {
    if (!form.SaveToDB(trny.store)) return TDefinitionSave::dsNotWritten;
    tourney.SetDefinition(form.SaveTo());
    TrnyGridUpdate().QueueAdd("Ref", name);
    LogData().AddEvent("Table", name + " edited (" + user + ")");
    return TDefinitionSave::dsSaved;
  }
  // The registry decides who gets a name: another tournament holding it refuses.
  if (!trny.tournaments.ResortObject(tourney, name)) return TDefinitionSave::dsNameTaken;
  // The new row first: the old one goes only once the new one is written.
  if (!form.SaveToDB(trny.store)) {
    (void)trny.tournaments.ResortObject(tourney, old);
    return TDefinitionSave::dsNotWritten;
  }
  tourney.SetDefinition(form.SaveTo());
  // The old row is deleted only after the new one is written and applied. The grid then gets a Del
  // for the old key and an Add for the new one, rather than a Ref.
  trny.store.DeleteGame(old, user);
  TrnyGridUpdate().QueueAdd("Del", old);
  TrnyGridUpdate().QueueAdd("Add", name);
  LogData().AddEvent("Table", name + " created from " + old + " (" + user + ")");
  return TDefinitionSave::dsSaved;
}

TTrnyDelete DeleteTourney(const TTourneyAdminContext& trny, const TTournament& tourney, const std::string& user) {
  const std::string name = tourney.GetGameID();
  // An online tournament keeps its definition: its entries' money is in it.
  if (TourneyStatus(trny, name) != tsClosed) return TTrnyDelete::tdOnline;
  // The registry goes first: when its removal fails, the stored row is kept.
  if (!trny.tournaments.RemoveKey(name)) return TTrnyDelete::tdNotRemoved;
  trny.store.DeleteGame(name, user);
  TrnyGridUpdate().QueueAdd("Del", name);
  return TTrnyDelete::tdDeleted;
}

namespace {

// Whether the account could pay the entry now: a ticket it holds, else the
// buy-in and fee from its balance (below zero only when allowed).
bool CanBuyIn(const TAccountData& acct, const TTrnyDefinition& def, bool allowNegative) {
  // A held ticket pays whatever the balance is.
  if (!def.FTicket.empty() && acct.HasTicket(def.FTicket) > 0) return true;
  // When a ticket is required and not held, the entry is refused even if negative balances are
  // allowed.
  if (def.FTicketRequired) return false;
  if (allowNegative) return true;
  const TAmount balance = acct.Balance(def.FPrimaryCurrency ? TCurrency::Primary : TCurrency::Secondary);
  // For example, a buy-in of 100 and a fee of 10 need a balance of at least 110 in the
  // definition's currency, so 109 is refused.
  return balance >= def.FBuyIn + def.FEntryFee;
}

}  // namespace

TTrnyRegister RegisterTourneyPlayer(const TTourneyAdminContext& trny, const TTournament& tourney,
                                    const std::string& player, const std::string& negative) {
  auto runner = trny.runners.Find(tourney.GetGameID());
  const TTrnyStatus status = runner ? runner->Summary().status : tsClosed;
  // Only closed and closing are refused here; every other state, including a run in play, goes on
  // to the account checks.
  if (status == tsClosed || status == tsClosing) return TTrnyRegister::tgOffline;
  auto acct = AccountsManager().Accounts().GetKeyObject(player);
  if (!acct || acct->Deleted()) return TTrnyRegister::tgNoAccount;
  // From here on the account's own player name is used, so the entry keeps that spelling whatever
  // case the caller typed.
  const std::string name = acct->Player();
  for (const TTourneyEntry& e : runner->Entries())
    if (!e.out && AsciiEqualsNoCase(e.player, name)) return TTrnyRegister::tgRegistered;
  const TTrnyDefinition def = tourney.Definition();
  const std::string how = AsciiLower(Trim(negative));
  // The input is trimmed and lowercased first. For example, " Allow " allows, "SKIP" forbids, and
  // "" follows the BalanceNegative variable of the definition's currency.
  const bool allow = how == "allow" ||
                     (how != "skip" && SysVar(def.FPrimaryCurrency ? vtBalanceNegative : vtBalanceNegative2).GetbValue());
  if (!CanBuyIn(*acct, def, allow)) return TTrnyRegister::tgCannotBuyIn;
  runner->Register(name);
  // Applied before the answer, so that the caller's next look sees it.
  (void)runner->WaitQuiet(5000);
  return TTrnyRegister::tgQueued;
}

bool UnregisterTourneyPlayer(const TTourneyAdminContext& trny, const TTournament& tourney, const std::string& player) {
  auto runner = trny.runners.Find(tourney.GetGameID());
  // Unregistration is possible only during registration; any other state, or a missing runner,
  // gives false.
  if (!runner || runner->Summary().status != tsRegistering) return false;
  for (const TTourneyEntry& e : runner->Entries())
    if (AsciiEqualsNoCase(e.player, player)) {
      // The first entry that matches, ignoring case, is unregistered under its own stored
      // spelling. Entries marked out are not skipped here.
      runner->Unregister(e.player);
      (void)runner->WaitQuiet(5000);
      return true;
    }
  return false;
}

std::vector<std::string> TourneyWaiting(const TTourneyAdminContext& trny, const std::string& name) {
  std::vector<std::string> out;
  auto runner = trny.runners.Find(name);
  // The list is empty outside registration even when entries exist, so the players of a started
  // run never show as waiting.
  if (!runner || runner->Summary().status != tsRegistering) return out;
  for (const TTourneyEntry& e : runner->Entries()) out.push_back(e.player);
  return out;
}

TPlayerTourneys PlayerTourneys(const TTourneyAdminContext& trny, const std::string& player) {
  TPlayerTourneys out;
  // Snapshot gives registry order, which both lists follow; tournaments without a runner are
  // skipped.
  for (const auto& tourney : trny.tournaments.Snapshot()) {
    auto runner = trny.runners.Find(tourney->GetGameID());
    if (!runner) continue;
    const TTrnyStatus status = runner->Summary().status;
    for (const TTourneyEntry& e : runner->Entries()) {
      if (e.out || !AsciiEqualsNoCase(e.player, player)) continue;
      if (status == tsRegistering)
        out.registered.push_back({tourney->GetGameID(), e.paid.ticket.empty() ? e.paid.buyIn + e.paid.fee : 0, 0});
      else if (e.table > 0)
        out.seated.push_back({tourney->GetGameID(), 0, e.table});
    }
  }
  return out;
}

bool WithdrawFromTourneys(const TTourneyAdminContext& trny, const std::string& player) {
  // Only the registered list is withdrawn from; seated entries are left alone.
  for (const TPlayerInTourney& r : PlayerTourneys(trny, player).registered) {
    auto tourney = trny.tournaments.GetKeyObject(r.name);
    if (tourney) (void)UnregisterTourneyPlayer(trny, *tourney, player);
  }
  // Both lists are read again after the withdrawals, so a run that seated the player meanwhile, or
  // a withdrawal that found no entry, gives false.
  const TPlayerTourneys left = PlayerTourneys(trny, player);
  return left.registered.empty() && left.seated.empty();
}

TTourneyFigures TourneyFigures(const TTourneyAdminContext& trny) {
  TTourneyFigures f;
  for (const auto& runner : trny.runners.All()) {
    const TTourneySummary s = runner->Summary();
    // Registering, paused, resetting, closing and closed runners are left out. For example, two
    // runs with 8 and 3 players remaining give running 2 and players 11.
    if (s.status == tsStarting || s.status == tsSync || s.status == tsBreak || s.status == tsPlaying) {
      ++f.running;
      f.players += s.remaining;
    }
  }
  return f;
}

}  // namespace vl
