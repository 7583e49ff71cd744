#pragma once
// The running tournaments of the game server: one TTourneyRunner per
// tournament that is online, found by tournament name, and the server part
// that puts the automatic tournaments online with the game server and
// stops every run when it stops (registrations refunded, a run in play
// distributed, so that no entry's money stays behind).
//
// Money: each runner books through the tournaments' bank of its currency
// over the accounts (tables/tourney_bank.h). While `CrashRecovery` is on,
// each runner keeps its crash lists in "CrashProtect/" of the data folder.
// A run's number comes from the house's tournament counter; while
// `TourneySave` is on, its results go to the results cache and to
// "TourneyResults/" (tables/tourney_results_file.h). A recurring
// tournament's next start time is saved through the tournaments' store.
//
// Use: the service's object graph owns the runners, built over the
// tournament registry, its store, the results cache and the accounts, all of
// which must outlive them; the wiring sets the delivery and the listeners
// before the service starts.
//
// Threading: Open/Find/CloseAll from any thread; the registry's lock is
// never held while a runner is stopped or destroyed.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/accounts_manager.h"
#include "core/lifecycle/server_part.h"
#include "tables/ring_tables.h"
#include "tables/server_history.h"
#include "tables/tourney_bank.h"
#include "tables/tourney_runner.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_results.h"

namespace vl {

class TTourneyRunners {
 public:
  // The finished hands go to the cache, which outlives the runners.
  TTourneyRunners(TTournamentList& tournaments, TTournamentsStore& store, TTourneyResultsCache& results,
                  TAccountsManager& accounts, THandCache& hands, TLogData& log = LogData());
  ~TTourneyRunners();

  // Puts the tournament online (registration opens); false when unknown
  // or already online. A runner that closed itself (its last run done) is
  // replaced.
  bool Open(const std::string& name, const std::string& source);
  // Stops the tournament's run (refunds or distributes) and takes it
  // offline; false when it was not online.
  bool Close(const std::string& name, const std::string& source);
  std::shared_ptr<TTourneyRunner> Find(const std::string& name) const;
  std::vector<std::shared_ptr<TTourneyRunner>> All() const;
  // Stops every run (refunds or distributes) and lets the runners go.
  void CloseAll(const std::string& source);
  // Where the tournament tables' messages and the callbacks go.
  void SetDelivery(ITableOutbox* delivery) { outbox_.SetDelivery(delivery); }
  // Told the tournament's name after each step of its runner and when it
  // goes online or offline (on the runner's strand or the caller's thread,
  // holding no lock of the runners).
  void SetChangeListener(std::function<void(const std::string& name)> listener);
  // One more listener, told as the one above after it, for the rest of the
  // process (the consoles' tournaments grid).
  void AddChangeListener(std::function<void(const std::string& name)> listener);

 private:
  // A run's results while TourneySave is on (on the runner's strand).
  void KeepResults(const TTourneyResultsRecord& record);
  void Changed(const std::string& name) const;

  TTournamentList& tournaments_;
  TTournamentsStore& store_;
  TTourneyResultsCache& results_;
  TLogData& log_;
  THouseAccounts& house_;
  TAccountsTourneyBank primary_, secondary_;
  TServerOutbox outbox_;
  TServerHistory history_;
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<TTourneyRunner>> open_;  // lower-case name
  mutable std::mutex listenerLock_;
  std::shared_ptr<const std::function<void(const std::string&)>> listener_;
  std::shared_ptr<const std::vector<std::function<void(const std::string&)>>> others_;
};

// Puts the registry's automatic tournaments online with the game server and
// takes every runner offline when it (or the service) stops.
class TTourneyRunnersPart final : public IServerPart {
 public:
  TTourneyRunnersPart(TTourneyRunners& runners, const TTournamentList& tournaments)
      : runners_(runners), tournaments_(tournaments) {}
  void StartAutoGames() override;
  std::string StopGames(bool /*force*/) override {
    runners_.CloseAll("*System*");
    return {};
  }
  void ServiceStopping() override { runners_.CloseAll("*System*"); }

 private:
  TTourneyRunners& runners_;
  const TTournamentList& tournaments_;
};

}  // namespace vl
