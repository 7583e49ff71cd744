/*
 * Keeps one TTourneyRunner per online tournament in a map keyed by the lower-cased game ID, and
 * builds each runner from its tournament's definition with callbacks into this object and the
 * registry. Open fills the options, puts the new runner in its slot under lock_, then opens it and
 * notifies with no lock held. Close and CloseAll take runners out of the map under the lock, then
 * abort them, wait, mark the tournament closed and notify outside it. Listeners are immutable
 * shared copies replaced under listenerLock_, so Changed copies the pointers and calls them
 * unlocked.
 */
#include "tables/tourney_runners.h"

#include <filesystem>

#include "core/helpers/strings.h"
#include "core/settings/settings_table.h"
#include "tables/hand_cache.h"
#include "tables/tourney_results_file.h"
#include "tourney/tourney_settings.h"

namespace vl {

TTourneyRunners::TTourneyRunners(TTournamentList& tournaments, TTournamentsStore& store,
                                 TTourneyResultsCache& results, TAccountsManager& accounts, THandCache& hands,
                                 TLogData& log)
    : tournaments_(tournaments),
      store_(store),
      results_(results),
      log_(log),
      house_(accounts.House()),
      primary_(accounts, TCurrency::Primary),
      secondary_(accounts, TCurrency::Secondary),
      history_(ServerHistoryOptions(), hands, log) {}

// Listeners are dropped before CloseAll, so the final closings notify nobody. others_ is cleared
// directly because AddChangeListener ignores an empty function and cannot reset it.
TTourneyRunners::~TTourneyRunners() {
  // Whoever listened (the lobby book, the consoles) may be gone already.
  SetChangeListener(nullptr);
  {
    std::lock_guard l(listenerLock_);
    others_ = nullptr;
  }
  CloseAll("*System*");
}

void TTourneyRunners::SetChangeListener(std::function<void(const std::string& name)> listener) {
  std::lock_guard l(listenerLock_);
  // Kept as a pointer to const so Changed can copy it under the lock and call it afterwards, even
  // if it is replaced meanwhile.
  listener_ = listener ? std::make_shared<const std::function<void(const std::string&)>>(std::move(listener)) : nullptr;
}

void TTourneyRunners::AddChangeListener(std::function<void(const std::string& name)> listener) {
  if (!listener) return;
  std::lock_guard l(listenerLock_);
  // Copy-on-write: a new vector is built from the old one and swapped in, so a Changed call still
  // iterating the previous vector keeps its own snapshot alive.
  auto others = others_ ? std::make_shared<std::vector<std::function<void(const std::string&)>>>(*others_)
                        : std::make_shared<std::vector<std::function<void(const std::string&)>>>();
  others->push_back(std::move(listener));
  others_ = std::move(others);
}

void TTourneyRunners::Changed(const std::string& name) const {
  std::shared_ptr<const std::function<void(const std::string&)>> listener;
  std::shared_ptr<const std::vector<std::function<void(const std::string&)>>> others;
  {
    std::lock_guard l(listenerLock_);
    listener = listener_;
    others = others_;
  }
  // The main listener is called first, then the others in the order they were added.
  if (listener) (*listener)(name);
  if (others)
    for (const auto& other : *others) other(name);
}

bool TTourneyRunners::Open(const std::string& name, const std::string& source) {
  auto tourney = tournaments_.GetKeyObject(name);
  if (!tourney) return false;
  const TTrnyDefinition def = tourney->Definition();
  TTourneyRunnerOptions options;
  const std::string data = GlobalVar().DataFolder();
  // The crash folder is set only while crash recovery is on and a data folder is known.
  if (SysVar(vtCrashRecovery).GetbValue() && !data.empty())
    options.crashFolder = std::filesystem::path(data) / "CrashProtect";
  options.primary = def.FPrimaryCurrency;
  options.nextNumber = [this] { return house_.NextTourneyNumber(); };
  options.results = [this](const TTourneyResultsRecord& r) { KeepResults(r); };
  options.chopSeconds = [] { return SysVar(vtChopSeconds).GetiValue(); };
  // The tournament object follows its runner while the runner is the one
  // online under its name (a closed runner's last steps change nothing).
  auto self = std::make_shared<std::weak_ptr<TTourneyRunner>>();
  options.statusChanged = [this, self, game = tourney.Shared()](TTrnyStatus status) {
    const auto me = self->lock();
    if (me && Find(me->Name()) == me) game->SetGameStatus(status);
  };
  // A recurring tournament's next start time is stored with its definition.
  options.startTimeChanged = [this, game = tourney.Shared()](const std::string& startTime) {
    TTrnyDefinition d = game->Definition();
    d.FStartTime = startTime;
    game->SetDefinition(d);
    TTrnySettings form;
    form.LoadFrom(d, "");
    if (!form.SaveToDB(store_)) log_.AddError("Error saving the start time " + startTime + " of " + d.FGameID);
  };
  options.changed = [this, name = def.FGameID] { Changed(name); };
  std::shared_ptr<TTourneyRunner> runner, finished;  // finished goes after the lock
  {
    std::lock_guard l(lock_);
    auto& slot = open_[AsciiLower(def.FGameID)];
    // An empty slot that operator[] just inserted passes. A runner reporting tsClosed is replaced.
    // Any other status means the tournament is still online.
    if (slot && slot->Summary().status != tsClosed) return false;
    finished = std::move(slot);
    // The bank is chosen by the definition's currency flag: primary_ when set, else secondary_.
    ITourneyBank& bank = def.FPrimaryCurrency ? static_cast<ITourneyBank&>(primary_) : secondary_;
    slot = std::make_shared<TTourneyRunner>(def, bank, outbox_, history_, TTablePool::Shared(), std::move(options));
    runner = slot;
    *self = runner;
  }
  // The status is set and the runner opened after the lock is released.
  tourney->SetGameStatus(tsRegistering);
  runner->Open();
  Changed(def.FGameID);
  log_.AddEvent("Table", def.FGameID + " opened (" + source + ")");
  return true;
}

std::shared_ptr<TTourneyRunner> TTourneyRunners::Find(const std::string& name) const {
  std::lock_guard l(lock_);
  auto it = open_.find(AsciiLower(name));
  return it == open_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TTourneyRunner>> TTourneyRunners::All() const {
  std::lock_guard l(lock_);
  std::vector<std::shared_ptr<TTourneyRunner>> out;
  for (const auto& [k, r] : open_) out.push_back(r);
  return out;
}

bool TTourneyRunners::Close(const std::string& name, const std::string& source) {
  std::shared_ptr<TTourneyRunner> runner;
  {
    std::lock_guard l(lock_);
    auto it = open_.find(AsciiLower(name));
    if (it == open_.end()) return false;
    // The runner is moved out and erased under the lock, so a concurrent Open can put a new runner
    // under the name while this one stops.
    runner = std::move(it->second);
    open_.erase(it);
  }
  runner->Abort("closed (" + source + ")");
  // A runner that does not go quiet within 30000 is only logged. The tournament is still marked
  // closed and the listeners are still told.
  if (!runner->WaitQuiet(30000)) log_.AddError("Error closing tournament " + runner->Name());
  if (auto t = tournaments_.GetKeyObject(runner->Name())) t->SetGameStatus(tsClosed);
  Changed(runner->Name());
  log_.AddEvent("Table", runner->Name() + " closed (" + source + ")");
  return true;
}

void TTourneyRunners::CloseAll(const std::string& source) {
  std::map<std::string, std::shared_ptr<TTourneyRunner>> closing;
  {
    std::lock_guard l(lock_);
    // The swap empties the map in one step. Runners opened after it are not in this batch.
    closing.swap(open_);
  }
  for (auto& [key, runner] : closing) {
    runner->Abort("closed (" + source + ")");
    if (!runner->WaitQuiet(30000)) log_.AddError("Error closing tournament " + runner->Name());
    if (auto t = tournaments_.GetKeyObject(runner->Name())) t->SetGameStatus(tsClosed);
    Changed(runner->Name());
    log_.AddEvent("Table", runner->Name() + " closed (" + source + ")");
  }
  // Each runner stops its strand as it goes.
  closing.clear();
}

// Read at each run's end, so a changed setting counts from the next one.
void TTourneyRunners::KeepResults(const TTourneyResultsRecord& record) {
  if (!SysVar(vtTourneySave).GetbValue()) return;
  const std::string data = GlobalVar().DataFolder();
  // When no data folder is set, an empty path is passed.
  KeepTourneyResults(record, data.empty() ? std::filesystem::path() : std::filesystem::path(data) / "TourneyResults",
                     results_, log_);
}

void TTourneyRunnersPart::StartAutoGames() {
  // Open returns false for a tournament that is already online, so a repeated call adds no second
  // runner.
  for (const auto& t : tournaments_.Snapshot())
    if (t->GetAutoStart()) runners_.Open(t->GetGameID(), "*System*");
}

}  // namespace vl
