// The API's Tournaments commands: the tournament form through its API
// names, and the operations shared with the console (admin_tourney.h) on
// definitions, their runners and their registrations, each refusal worded
// for the API.

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "admin/admin_links.h"
#include "admin/admin_tourney.h"
#include "api/api_commands.h"
#include "api/api_log_files.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/settings/global_var.h"
#include "platform/clock.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/table_directory.h"
#include "sessions/table_requests.h"
#include "tables/tourney_lobby.h"
#include "tables/tourney_runners.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_results.h"
#include "tourney/tourney_settings.h"

namespace vl {

namespace {

// Each change made through these commands is recorded with this source, and a new tournament gets
// it as its creator.
constexpr const char* kSource = "*API*";

// Each API name is paired with a pointer into form. The list is only valid while form lives, and
// writing through it changes form.
TPropForm::TPropList ApiProps(TTrnySettings& form) {
  TPropForm::TPropList props;
  // APIList fixes the order of the names, which is also the order of Get's fields and of List's
  // columns.
  for (const auto& entry : TTrnySettings::APIList()) props.emplace_back(std::string(entry.name), &form[entry]);
  return props;
}

// trNone gives the empty text; callers ask for a text only once they hold a refusal.
std::string RefusalText(TTrnyRefusal refusal) {
  switch (refusal) {
    case TTrnyRefusal::trNone: break;
    case TTrnyRefusal::trSecondaryCurrency: return "Secondary currency setting not enabled";
    case TTrnyRefusal::trPaused: return "Tournament is paused";
    case TTrnyRefusal::trRunning: return "Tournament is already running";
    case TTrnyRefusal::trNotStarted: return "Tournament could not be started";
    case TTrnyRefusal::trOffline: return "Tournament is already offline";
    case TTrnyRefusal::trNotOnline: return "Tournament is not online";
    case TTrnyRefusal::trClosing: return "Tournament is closing";
    case TTrnyRefusal::trTooFew: return "Tournament has less than 2 registered players";
    case TTrnyRefusal::trResetting: return "Tournament is still resetting";
  }
  return {};
}

TApiAnswer NotFound() { return TApiAnswer::Error("Tournament not found"); }

// Online, offline and start share this path: the named tournament is looked up, the shared action
// runs with the API source, and any refusal is reworded for the API.
TApiAnswer Act(const TTourneyAdminContext& trny, const TApiCall& call, TTrnyAction action) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  const TTrnyRefusal refused = TourneyAction(trny, *tourney, action, kSource);
  // An empty answer is the success reply for every handler in this family.
  if (refused != TTrnyRefusal::trNone) return TApiAnswer::Error(RefusalText(refused));
  return {};
}

TApiAnswer Add(const TTourneyAdminContext& trny, const TApiCall& call) {
  TTrnySettings form;
  // Status is skipped among the parameters, so a new tournament's status cannot be set from the
  // call.
  SetPropsFromParams(ApiProps(form), call.params, {"Status"});
  // The creator is set after the parameters are applied, so it ends as the API source whatever the
  // call sent.
  form.Creator.Value = kSource;
  // Validate(true) runs the form's checks, and any failure text it gives becomes the error.
  if (const std::string error = form.Validate(true); !error.empty()) return TApiAnswer::Error(error);
  // The outcome of CreateTourney is turned into a refusal text, with "Tournament already exists"
  // as the wording for a duplicate.
  if (const std::string refusal =
          DefinitionSaveRefusal(CreateTourney(trny, form, kSource), "Tournament already exists", trny.store);
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  return {};
}

TApiAnswer Edit(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  // Only a closed tournament can be edited; any other status answers "Tournament is online".
  if (TourneyStatus(trny, tourney->GetGameID()) != tsClosed) return TApiAnswer::Error("Tournament is online");
  const std::string newName = call.Param("NewName");
  // A NewName that names this same tournament passes. One held by another tournament is refused
  // before the form is touched.
  if (!newName.empty()) {
    auto other = trny.tournaments.GetKeyObject(newName);
    if (other && other.get() != tourney.get()) return TApiAnswer::Error("Tournament already exists");
  }
  TTrnySettings form;
  // The form starts from the stored definition, so any parameter left out keeps its current value;
  // no status text is loaded.
  form.LoadFrom(tourney->Definition(), "");
  // Name and Status are skipped, so the name changes only through NewName.
  SetPropsFromParams(ApiProps(form), call.params, {"Name", "Status"});
  if (!newName.empty()) form.GameID.Value = newName;
  if (const std::string error = form.Validate(true); !error.empty()) return TApiAnswer::Error(error);
  if (const std::string refusal = DefinitionSaveRefusal(SaveTourneyEdit(trny, form, *tourney, kSource),
                                                        "Tournament already exists", trny.store);
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  return {};
}

TApiAnswer Delete(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return TApiAnswer::Error("Tournament game not found");
  // Deletion is refused while the tournament is online, and tdNotRemoved falls through to the
  // general failure below.
  switch (DeleteTourney(trny, *tourney, kSource)) {
    case TTrnyDelete::tdDeleted: return {};
    case TTrnyDelete::tdOnline: return TApiAnswer::Error("Tournament is online");
    case TTrnyDelete::tdNotRemoved: break;
  }
  return TApiAnswer::Error("Could not delete tournament");
}

void LoadForm(const TTourneyAdminContext& trny, TTrnySettings& form, const TTournament& tourney) {
  // Get and List both load the form this way, so they report the definition together with the live
  // status text.
  form.LoadFrom(tourney.Definition(), TourneyStatusText(trny, tourney.GetGameID()));
}

TApiAnswer Get(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  TTrnySettings form;
  LoadForm(trny, form, *tourney);
  TApiAnswer answer;
  AddPropFields(answer, ApiProps(form));
  return answer;
}

TApiAnswer List(const TTourneyAdminContext& trny, const TApiCall& call) {
  const auto tourneys = trny.tournaments.Snapshot();
  TApiAnswer answer;
  // Count is always sent; records follow only when the call asks for fields.
  answer.Number("Tournaments", static_cast<std::int64_t>(tourneys.size()));
  const TApiFields fields(call.params);
  if (!fields.Any()) return answer;
  // The columns are the same for every tournament.
  TTrnySettings names;
  // The bool is set for properties that are not numeric, the same way Playing sets it for Player,
  // Chips and NoShow.
  std::vector<TApiAnswer::TColumn> columns;
  for (const auto& [name, prop] : ApiProps(names))
    if (fields.Wants(name)) columns.push_back({name, !prop->isNum()});
  // When none of the asked fields names a property, only the count is answered.
  if (columns.empty()) return answer;
  std::vector<std::vector<std::string>> rows;
  for (const auto& tourney : tourneys) {
    TTrnySettings form;
    LoadForm(trny, form, *tourney);
    std::vector<std::string>& row = rows.emplace_back();
    // Values are taken in the same order and with the same filter as the columns, so each row
    // lines up with them.
    for (const auto& [name, prop] : ApiProps(form))
      if (fields.Wants(name)) row.push_back(prop->Value);
  }
  // Every tournament in the snapshot gives one row, including closed ones.
  answer.Records(std::move(columns), std::move(rows));
  return answer;
}

TApiAnswer Register(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  // Player is trimmed and Negative is passed as given; the outcome names the check that stopped
  // the registration, and tgQueued is the success case.
  switch (RegisterTourneyPlayer(trny, *tourney, call.Trimmed("Player"), call.Param("Negative"))) {
    case TTrnyRegister::tgQueued: return {};
    case TTrnyRegister::tgOffline: return TApiAnswer::Error("Tournament is offline");
    case TTrnyRegister::tgNoAccount: return TApiAnswer::Error("Player account not found");
    case TTrnyRegister::tgRegistered: return TApiAnswer::Error("Player already registered");
    case TTrnyRegister::tgCannotBuyIn: break;
  }
  return TApiAnswer::Error("Player cannot meet the buy-in requirement");
}

TApiAnswer Unregister(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  if (!UnregisterTourneyPlayer(trny, *tourney, call.Trimmed("Player")))
    return TApiAnswer::Error("Player not registered");
  return {};
}

TApiAnswer Waiting(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  // The answer is Count plus one Wait entry per name.
  std::vector<std::string> waiting = TourneyWaiting(trny, tourney->GetGameID());
  TApiAnswer answer;
  answer.Number("Count", static_cast<std::int64_t>(waiting.size()));
  answer.List("Wait", std::move(waiting), true);
  return answer;
}

TApiAnswer Pause(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  // A tournament without a runner is treated as closed.
  switch (runner ? runner->Summary().status : tsClosed) {
    case tsClosed: return TApiAnswer::Error("Tournament is not running");
    case tsClosing: return TApiAnswer::Error("Tournament is closing");
    case tsRegistering: return TApiAnswer::Error("Tournament cannot be paused during registration");
    case tsPaused: return TApiAnswer::Error("Tournament is already paused");
    case tsSync:
    case tsBreak: return TApiAnswer::Error("Tournament cannot be paused during rest break.");
    case tsResetting: return {};
    // Only a starting or playing run reaches the pause below.
    case tsStarting:
    case tsPlaying: break;
  }
  // Pause gets true when Now is "no" and false for any other value or none.
  runner->Pause(call.params.Lower("Now") == "no");
  return {};
}

TApiAnswer Resume(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  // Resume needs a runner whose status is paused.
  if (!runner || runner->Summary().status != tsPaused) return TApiAnswer::Error("Tournment is not paused");
  runner->Resume();
  return {};
}

// The names of the run's tables that still seat a player.
std::set<std::string> TableNames(const TTourneyRunner& runner) {
  std::set<std::string> names;
  // Players who are out, or have no table (0 or below), add no name. The set keeps each table
  // once, so three players at table 2 give a single "Name - Table 2".
  for (const TTourneyEntry& e : runner.Entries())
    if (!e.out && e.table > 0) names.insert(runner.Name() + " - Table " + std::to_string(e.table));
  return names;
}

TApiAnswer Message(const TTourneyAdminContext& trny, const TApiCall& call) {
  const std::string message = call.Trimmed("Message");
  if (message.empty()) return TApiAnswer::Error("Message parameter missing");
  const TAdminLinks& links = AdminLinks();
  // Without a table chat link nothing can be sent, so the call fails before any tournament is
  // looked up.
  if (!links.tableChat) return TApiAnswer::Error("Table chat is not available");
  std::vector<std::shared_ptr<TTourneyRunner>> runners;
  // A Name of "*" targets every runner. A named tournament without a runner sends nothing and
  // still succeeds.
  if (call.Param("Name") == "*") {
    runners = trny.runners.All();
  } else {
    auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
    if (!tourney) return NotFound();
    if (auto runner = trny.runners.Find(tourney->GetGameID())) runners.push_back(std::move(runner));
  }
  // Each message goes out under the "T" kind, once per table name.
  for (const auto& runner : runners)
    for (const std::string& table : TableNames(*runner)) links.tableChat("T", table, message);
  return {};
}

TApiAnswer RemoveNoShows(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  // A missing runner gives a default summary, which the seated check below also fails.
  const TTourneySummary summary = runner ? runner->Summary() : TTourneySummary{};
  // Players count as seated only outside registration and resetting, and while some remain.
  const bool seated = summary.status != tsRegistering && summary.status != tsResetting && summary.remaining > 0;
  if (!runner || !seated) return TApiAnswer::Error("No players seated");
  // Once the run is in the money, no-shows are no longer ejected.
  if (summary.inTheMoney) return TApiAnswer::Error("Already in the money");
  runner->EjectNoShows();
  return {};
}

bool Started(TTrnyStatus status) {
  // Starting, paused, sync, break and playing count as started; registering, resetting, closing
  // and closed do not.
  return status == tsStarting || status == tsPaused || status == tsSync || status == tsBreak || status == tsPlaying;
}

// The time since the start as hours ":" minutes, "" before it.
std::string SinceStart(const TTourneySummary& summary) {
  // A start time of 0 is treated as not started, as is any status outside Started.
  if (!Started(summary.status) || summary.startedAt == 0) return {};
  const std::uint64_t now = TickCount();
  // A clock behind the start gives 0 minutes. For example, 7,560,000 ms after the start is 126
  // minutes, shown as "2:06".
  const std::uint64_t minutes = now > summary.startedAt ? (now - summary.startedAt) / 60000 : 0;
  const std::uint64_t m = minutes % 60;
  return std::to_string(minutes / 60) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
}

TApiAnswer Playing(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  const TTourneySummary summary = runner ? runner->Summary() : TTourneySummary{};
  // Without a runner there are no rows, and the number and time come from the default summary.
  const std::vector<TTourneyEntry> entries =
      runner ? TrnyRankedEntries(runner->Entries()) : std::vector<TTourneyEntry>{};
  std::vector<std::vector<std::string>> rows;
  for (const TTourneyEntry& e : entries) {
    const bool in = !e.out && !e.noShow;
    // A player still in is ranked by position, counting every row before them; a finished or
    // removed player shows the recorded place.
    const std::string rank = std::to_string(in ? static_cast<int>(rows.size()) + 1 : e.place);
    // Table, seat and away minutes are 0 for anyone no longer in. Chips read "Removed" for a
    // no-show and "Finished" for others who are out.
    rows.push_back({e.player, std::to_string(in ? e.table : 0), std::to_string(in ? e.seat : 0),
                    in ? std::to_string(e.chips) : e.noShow ? "Removed" : "Finished", std::to_string(e.rebuys),
                    std::to_string(e.addOn ? 1 : 0), rank, e.noShow ? "Yes" : "No",
                    std::to_string(in ? e.awayMinutes : 0)});
  }
  TApiAnswer answer;
  // Count is the number of rows, which includes finished and removed entries.
  answer.Number("Number", summary.number);
  answer.Text("Time", SinceStart(summary));
  answer.Number("Count", static_cast<std::int64_t>(rows.size()));
  answer.Records({{"Player", true}, {"Table", false}, {"Seat", false}, {"Chips", true}, {"Rebuys", false},
                  {"AddOns", false}, {"Rank", false}, {"NoShow", true}, {"Away", false}},
                 std::move(rows));
  return answer;
}

TApiAnswer Stats(const TTourneyAdminContext& trny, const TApiCall& call) {
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  const TTourneySummary summary = runner ? runner->Summary() : TTourneySummary{};
  std::int64_t smallest = 0, largest = 0, total = 0, players = 0;
  if (runner)
    for (const TTourneyEntry& e : runner->Entries()) {
      if (e.out || e.noShow) continue;
      // The first player still in sets the smallest stack, and later ones can only lower it; out
      // and no-show entries are skipped.
      smallest = players == 0 ? e.chips : std::min(smallest, e.chips);
      largest = std::max(largest, e.chips);
      total += e.chips;
      ++players;
    }
  const std::uint64_t now = TickCount();
  // Seconds left in the level are given only while the run is started and before the level ends;
  // an end 90,500 ms after now gives 90.
  const std::int64_t levelSeconds =
      Started(summary.status) && summary.levelEndsAt > now ? static_cast<std::int64_t>((summary.levelEndsAt - now) / 1000)
                                                           : 0;
  TApiAnswer answer;
  answer.Number("Number", summary.number);
  answer.Text("Time", SinceStart(summary));
  answer.Number("LevelNumber", summary.level);
  answer.Number("LevelSeconds", levelSeconds);
  answer.Number("Entrants", summary.entrants);
  answer.Number("LateRegs", summary.lateRegs);
  answer.Number("Playing", summary.remaining);
  answer.Number("Removed", summary.removed);
  answer.Number("Rebuys", summary.rebuys);
  answer.Number("AddOns", summary.addOns);
  answer.Number("Smallest", smallest);
  // Integer division: three players with 1000, 1000 and 1001 chips average 1000.
  answer.Number("Average", players > 0 ? total / players : 0);
  answer.Number("Largest", largest);
  answer.Amount("Prizepool", summary.prizes.prizePool);
  // Payouts are listed only when there is a prize pool; otherwise Payouts is 0 and the Payout list
  // is empty.
  const bool paid = summary.prizes.prizePool > 0;
  answer.Number("Payouts", paid ? summary.prizes.prizePlaces : 0);
  std::vector<std::string> payouts;
  // Places run from 1 to prizePlaces, each with its formatted prize.
  if (paid)
    for (int place = 1; place <= summary.prizes.prizePlaces; ++place)
      payouts.push_back(FormatAmount(summary.prizes.PrizeOf(place)));
  answer.List("Payout", std::move(payouts), false);
  return answer;
}

// Opens a table of the run in the player's client: `Table` 1 by default,
// held between the first and the highest table in play.
TApiAnswer Open(const TTourneyAdminContext& trny, const TSessionTables& tables, const TApiCall& call) {
  const std::string player = call.Trimmed("Player");
  if (player.empty()) return TApiAnswer::Error("No player specified");
  // The player needs a live session, since the table opens in that client.
  auto session = Sessions().Get(Sessions().FindPlayerSession(player));
  if (!session) return TApiAnswer::Error("Player " + player + " not logged in");
  auto tourney = trny.tournaments.GetKeyObject(call.Param("Name"));
  if (!tourney) return NotFound();
  auto runner = trny.runners.Find(tourney->GetGameID());
  if (!runner) return NotFound();
  int last = 1;
  // last starts at 1 and rises to the highest table of any entry still in; out and no-show entries
  // are ignored.
  for (const TTourneyEntry& e : runner->Entries())
    if (!e.out && !e.noShow) last = std::max(last, e.table);
  // A Table value that cannot be parsed counts as 1.
  const std::int64_t asked = ParseWhole(call.Trimmed("Table")).value_or(1);
  // With tables 1 to 3 in play, 5 opens table 3, and 0 or a negative number opens table 1.
  const int number = static_cast<int>(std::clamp<std::int64_t>(asked, 1, last));
  // The table is found under the same "Name - Table N" naming that TableNames builds.
  const auto table =
      tables.directory.Find(TTableKind::tkTournament, runner->Name() + " - Table " + std::to_string(number));
  if (!table) return NotFound();
  LoadTable(tables, *session, *table);
  return {};
}

// A run's results: by its number from the cache of the last runs, a
// tournament's day from its results file, or the list of those files.
TApiAnswer Results(const TTourneyAdminContext& trny, const TApiCall& call) {
  // When a Number parameter is present, only the cache is used and no dated file is read.
  if (const std::string* number = call.params.Find("Number")) {
    const auto n = ParseWhole(*number, {.trim = true});
    std::optional<std::string> text;
    // The range check keeps the cast to int from wrapping; a number out of range answers "not
    // found in cache".
    if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
      text = trny.results.Find(static_cast<int>(*n));
    if (!text) return TApiAnswer::Error("Tourney number not found in cache");
    return CachedTextAnswer(*text);
  }
  // Without Number, the request goes to the TR-prefixed dated files in the data folder's
  // TourneyResults, with these texts for each failure.
  TDatedFileKind kind;
  kind.folder = std::filesystem::path(GlobalVar().DataFolder()) / "TourneyResults";
  kind.prefix = "TR";
  kind.named = true;
  kind.notFound = "Results file not found";
  kind.unreadable = "Could not load results file";
  kind.unlisted = "Could not load results list";
  return AnswerDatedFile(call, kind);
}

}  // namespace

void RegisterTournamentCommands(TApiCommands& commands, TApiContext& context) {
  // Each handler holds the context (a few references) by value.
  const TTourneyAdminContext trny = context.tourneys;
  // with turns any handler of the common signature into a command that passes the copied context;
  // Open, which also needs the session tables, and the action commands get their own lambdas.
  const auto with = [trny](TApiAnswer (*handler)(const TTourneyAdminContext&, const TApiCall&)) {
    return [trny, handler](const TApiCall& call) { return handler(trny, call); };
  };
  commands.Add("TournamentsAdd", with(Add));
  commands.Add("TournamentsDelete", with(Delete));
  commands.Add("TournamentsEdit", with(Edit));
  commands.Add("TournamentsGet", with(Get));
  commands.Add("TournamentsList", with(List));
  commands.Add("TournamentsMessage", with(Message));
  commands.Add("TournamentsOffline", [trny](const TApiCall& call) {
    // Now=yes gives taOfflineNow; any other value, or none, gives taOfflineAfter.
    return Act(trny, call, call.params.Lower("Now") == "yes" ? TTrnyAction::taOfflineNow : TTrnyAction::taOfflineAfter);
  });
  const TSessionTables tables = context.tables;
  // The session tables are copied here as the tournament context is, once for the handler.
  commands.Add("TournamentsOpen", [trny, tables](const TApiCall& call) { return Open(trny, tables, call); });
  commands.Add("TournamentsOnline", [trny](const TApiCall& call) { return Act(trny, call, TTrnyAction::taOnline); });
  commands.Add("TournamentsPause", with(Pause));
  commands.Add("TournamentsPlaying", with(Playing));
  commands.Add("TournamentsRegister", with(Register));
  commands.Add("TournamentsRemoveNoShows", with(RemoveNoShows));
  commands.Add("TournamentsResults", with(Results));
  commands.Add("TournamentsResume", with(Resume));
  commands.Add("TournamentsStats", with(Stats));
  commands.Add("TournamentsStart", [trny](const TApiCall& call) { return Act(trny, call, TTrnyAction::taStart); });
  commands.Add("TournamentsUnregister", with(Unregister));
  commands.Add("TournamentsWaiting", with(Waiting));
}

}  // namespace vl
