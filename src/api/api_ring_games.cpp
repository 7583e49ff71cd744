// The API's RingGames commands: the ring game form through its API names,
// and the console's operations on games and their tables (creation, edit,
// deletion, the online/offline/pause/resume/start actions, removal of a
// player, chat), each refusal worded for the API.

#include <algorithm>
#include <filesystem>

#include "admin/admin_links.h"
#include "admin/admin_shared.h"
#include "api/api_commands.h"
#include "core/helpers/strings.h"
#include "core/settings/global_var.h"
#include "ring/ring_games.h"
#include "ring/ring_settings.h"
#include "ring/ring_update.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/table_directory.h"
#include "sessions/table_requests.h"

namespace vl {

namespace {

namespace fs = std::filesystem;

// Passed as the source to every ring operation below and stored as the creator of games added
// here.
constexpr const char* kSource = "*API*";

TPropForm::TPropList ApiProps(TRingSettings& form) {
  TPropForm::TPropList props;
  // Each entry pairs an API name with a pointer into form, so the list is valid only while form
  // lives, and writes through it change form.
  for (const auto& entry : TRingSettings::APIList()) props.emplace_back(std::string(entry.name), &form[entry]);
  return props;
}

// The table graphic is served to every client as an image, so through the
// API it may only name a file inside the data folder.
bool InsideDataFolder(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves the parts that exist, including ".." and symlinks, before the paths
  // are compared.
  const fs::path folder = fs::weakly_canonical(fs::path(GlobalVar().DataFolder()), ec);
  if (ec || folder.empty()) return false;
  const fs::path file = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  const fs::path relative = file.lexically_relative(folder);
  // The file must lie strictly below the folder: ".." first means outside, "." is the folder
  // itself, and an empty result means no relative path exists.
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string GraphicRefusal(const TApiCall& call) {
  const std::string* graphic = call.params.Find("TableGraphic");
  // A missing or empty TableGraphic is accepted; only a named file outside the data folder is
  // refused.
  if (graphic == nullptr || graphic->empty() || InsideDataFolder(*graphic)) return {};
  return "Table graphic file must be inside the data folder";
}

std::string RefusalText(TRingRefusal refusal) {
  switch (refusal) {
    // rrNone yields an empty text.
    case TRingRefusal::rrNone: break;
    case TRingRefusal::rrSecondaryCurrency: return "Secondary currency setting not enabled";
    case TRingRefusal::rrClosing: return "Ring game is closing";
    case TRingRefusal::rrPaused: return "Ring game is paused";
    case TRingRefusal::rrRunning: return "Ring game is already running";
    case TRingRefusal::rrNotStarted: return "Ring game could not be started";
    case TRingRefusal::rrOffline: return "Ring game is already offline";
    case TRingRefusal::rrCloseNow: return "Ring game is already closing.";
    case TRingRefusal::rrCloseHand: return "Ring game is already closing after current hand";
    case TRingRefusal::rrNotRunning: return "Ring game is not running";
    case TRingRefusal::rrAlreadyPaused: return "Ring game is already paused";
    case TRingRefusal::rrNotPaused: return "Ring game is not paused";
    case TRingRefusal::rrNotWaiting: return "Ring game is not in wait mode";
  }
  return {};
}

TApiAnswer NotFound() { return TApiAnswer::Error("Ring game not found"); }

// An action on the named game. The grid is refreshed after it, done or
// not, except after a refused offline.
TApiAnswer Act(const TRingAdminContext& ring, const TApiCall& call, TRingAction action) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  const TRingRefusal refused = RingGameAction(ring, *game, action, kSource);
  const bool offline = action == TRingAction::raOfflineNow || action == TRingAction::raOfflineAfter;
  // Only a refused offline skips the refresh, so a refused start still queues "Ref" for the game's
  // ID.
  if (!offline || refused == TRingRefusal::rrNone) RingGamesUpdate().QueueAdd("Ref", game->GetGameID());
  if (refused != TRingRefusal::rrNone) return TApiAnswer::Error(RefusalText(refused));
  return {};
}

TApiAnswer Add(const TRingAdminContext& ring, const TApiCall& call) {
  TRingSettings form;
  // Status is left out of the parameters because LoadForm derives it from the game's state.
  SetPropsFromParams(ApiProps(form), call.params, {"Status"});
  // Set after SetPropsFromParams, so it replaces any value the parameters gave.
  form.Creator.Value = kSource;
  // Checks run in order (validation, graphic, then the save), and the first failure's text is the
  // answer; nothing is created before the first two pass.
  if (const std::string error = form.Validate(true); !error.empty()) return TApiAnswer::Error(error);
  if (const std::string error = GraphicRefusal(call); !error.empty()) return TApiAnswer::Error(error);
  // An empty refusal text means the game was created.
  if (const std::string refusal =
          DefinitionSaveRefusal(CreateRingGame(ring, form, kSource), "Ring game already exists", ring.store);
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  return {};
}

TApiAnswer Edit(const TRingAdminContext& ring, const TApiCall& call) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  // Only an offline game can be edited.
  if (RingGameOpen(ring, game->GetGameID())) return TApiAnswer::Error("Ring game is online");
  const std::string newName = call.Param("NewName");
  if (!newName.empty()) {
    auto other = ring.games.GetKeyObject(newName);
    // A NewName that the lookup maps back to the same game is allowed, since the same object is
    // found.
    if (other && other.get() != game.get()) return TApiAnswer::Error("Ring game already exists");
  }
  TRingSettings form;
  form.LoadFrom(*game);
  // Name is excluded so the key changes only through NewName; the form starts from the game's
  // values, so omitted parameters keep them.
  SetPropsFromParams(ApiProps(form), call.params, {"Name", "Status"});
  if (!newName.empty()) form.GameID.Value = newName;
  if (const std::string error = form.Validate(true); !error.empty()) return TApiAnswer::Error(error);
  if (const std::string error = GraphicRefusal(call); !error.empty()) return TApiAnswer::Error(error);
  // Re-checked where the name changes hands: another request may have taken it.
  if (const std::string refusal =
          DefinitionSaveRefusal(SaveRingGameEdit(ring, form, *game, kSource), "Ring game already exists", ring.store);
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  return {};
}

TApiAnswer Delete(const TRingAdminContext& ring, const TApiCall& call) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  // Deleting an online game is refused with its own text; any other failure gets the generic one.
  switch (DeleteRingGame(ring, *game, kSource)) {
    case TRingDelete::rdDeleted: return {};
    case TRingDelete::rdOnline: return TApiAnswer::Error("Ring game is online");
    case TRingDelete::rdNotRemoved: break;
  }
  return TApiAnswer::Error("Could not delete ring game");
}

TApiAnswer Eject(const TRingAdminContext& ring, const TApiCall& call) {
  const std::string player = call.Trimmed("Player");
  if (player.empty()) return TApiAnswer::Error("Missing Player parameter");
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  const std::string id = game->GetGameID();
  // The table's own spelling of the name goes into the request.
  for (const std::string& waiting : RingGameWaiting(ring, id))
    if (AsciiEqualsNoCase(waiting, player) && QueueRingRemoval(ring, id, TTableCommand::tcUnregister, waiting))
      return {};
  for (const TRingSeatView& seat : RingGamePlayers(ring, id))
    if (AsciiEqualsNoCase(seat.player, player) &&
        QueueRingRemoval(ring, id, TTableCommand::tcUnseatPlayer, seat.player))
      return {};
  // Reached when no name matches, or when every queue call for a match returned false.
  return TApiAnswer::Error("Player not found");
}

void LoadForm(const TRingAdminContext& ring, TRingSettings& form, const TRingGame& game) {
  form.LoadFrom(game);
  // Status comes from the game's current state rather than the stored definition.
  form.Status.Value = RingGameStatusText(ring, game);
}

TApiAnswer Get(const TRingAdminContext& ring, const TApiCall& call) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  TRingSettings form;
  LoadForm(ring, form, *game);
  TApiAnswer answer;
  AddPropFields(answer, ApiProps(form));
  return answer;
}

TApiAnswer List(const TRingAdminContext& ring, const TApiCall& call) {
  const auto games = ring.games.Snapshot();
  TApiAnswer answer;
  answer.Number("RingGames", static_cast<std::int64_t>(games.size()));
  const TApiFields fields(call.params);
  // Without any requested fields the answer is the count alone.
  if (!fields.Any()) return answer;
  // The columns are the same for every game.
  TRingSettings names;
  std::vector<TApiAnswer::TColumn> columns;
  for (const auto& [name, prop] : ApiProps(names))
    if (fields.Wants(name)) columns.push_back({name, !prop->isNum()});
  if (columns.empty()) return answer;
  std::vector<std::vector<std::string>> rows;
  for (const auto& game : games) {
    TRingSettings form;
    LoadForm(ring, form, *game);
    std::vector<std::string>& row = rows.emplace_back();
    // ApiProps is rebuilt for each game because its pointers refer to that game's form.
    for (const auto& [name, prop] : ApiProps(form))
      if (fields.Wants(name)) row.push_back(prop->Value);
  }
  answer.Records(std::move(columns), std::move(rows));
  return answer;
}

TApiAnswer Message(const TRingAdminContext& ring, const TApiCall& call) {
  const std::string message = call.Trimmed("Message");
  if (message.empty()) return TApiAnswer::Error("Message parameter missing");
  const TAdminLinks& links = AdminLinks();
  if (!links.tableChat) return TApiAnswer::Error("Table chat is not available");
  // "*" sends the chat to each game in a snapshot of the list, using its game ID.
  if (call.Param("Name") == "*") {
    for (const auto& game : ring.games.Snapshot()) links.tableChat("R", game->GetGameID(), message);
    return {};
  }
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  links.tableChat("R", game->GetGameID(), message);
  return {};
}

TApiAnswer Open(const TApiContext& context, const TApiCall& call) {
  const std::string player = call.Trimmed("Player");
  if (player.empty()) return TApiAnswer::Error("No player specified");
  // The player name is trimmed before the session lookup; a player without a session is refused
  // before the table is looked up.
  auto session = Sessions().Get(Sessions().FindPlayerSession(player));
  if (!session) return TApiAnswer::Error("Player " + player + " not logged in");
  // The table is looked up in the table directory by ring kind and name, not in the game list.
  const auto table = context.tables.directory.Find(TTableKind::tkRing, call.Param("Name"));
  if (!table) return NotFound();
  LoadTable(context.tables, *session, *table);
  return {};
}

TApiAnswer Playing(const TRingAdminContext& ring, const TApiCall& call) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  std::vector<std::vector<std::string>> rows;
  for (const TRingSeatView& seat : RingGamePlayers(ring, game->GetGameID()))
    rows.push_back({seat.player, std::to_string(seat.seat), FormatAmount(seat.chips), FormatAmount(seat.net),
                    std::to_string(seat.awayMinutes)});
  TApiAnswer answer;
  answer.Number("Count", static_cast<std::int64_t>(rows.size()));
  answer.Records({{"Player", true}, {"Seat", false}, {"Chips", false}, {"Net", false}, {"Away", false}},
                 std::move(rows));
  return answer;
}

TApiAnswer Waiting(const TRingAdminContext& ring, const TApiCall& call) {
  auto game = ring.games.GetKeyObject(call.Param("Name"));
  if (!game) return NotFound();
  std::vector<std::string> waiting = RingGameWaiting(ring, game->GetGameID());
  TApiAnswer answer;
  answer.Number("Count", static_cast<std::int64_t>(waiting.size()));
  answer.List("Wait", std::move(waiting), true);
  return answer;
}

}  // namespace

void RegisterRingGameCommands(TApiCommands& commands, TApiContext& context) {
  // The ring context is copied into each lambda, while Open captures context by reference, so
  // context must outlive the commands.
  const TRingAdminContext ring = context.ring;
  commands.Add("RingGamesAdd", [ring](const TApiCall& call) { return Add(ring, call); });
  commands.Add("RingGamesDelete", [ring](const TApiCall& call) { return Delete(ring, call); });
  commands.Add("RingGamesEdit", [ring](const TApiCall& call) { return Edit(ring, call); });
  commands.Add("RingGamesEject", [ring](const TApiCall& call) { return Eject(ring, call); });
  commands.Add("RingGamesGet", [ring](const TApiCall& call) { return Get(ring, call); });
  commands.Add("RingGamesList", [ring](const TApiCall& call) { return List(ring, call); });
  commands.Add("RingGamesMessage", [ring](const TApiCall& call) { return Message(ring, call); });
  commands.Add("RingGamesOffline", [ring](const TApiCall& call) {
    // Offline waits for the current hand unless Now is "yes" in any case; Pause below is the
    // reverse, immediate unless Now is "no".
    return Act(ring, call, call.params.Lower("Now") == "yes" ? TRingAction::raOfflineNow : TRingAction::raOfflineAfter);
  });
  commands.Add("RingGamesOnline", [ring](const TApiCall& call) { return Act(ring, call, TRingAction::raOnline); });
  commands.Add("RingGamesOpen", [&context](const TApiCall& call) { return Open(context, call); });
  commands.Add("RingGamesPause", [ring](const TApiCall& call) {
    return Act(ring, call, call.params.Lower("Now") == "no" ? TRingAction::raPauseAfter : TRingAction::raPauseNow);
  });
  commands.Add("RingGamesPlaying", [ring](const TApiCall& call) { return Playing(ring, call); });
  commands.Add("RingGamesResume", [ring](const TApiCall& call) { return Act(ring, call, TRingAction::raResume); });
  commands.Add("RingGamesStart", [ring](const TApiCall& call) { return Act(ring, call, TRingAction::raStart); });
  commands.Add("RingGamesWaiting", [ring](const TApiCall& call) { return Waiting(ring, call); });
}

}  // namespace vl
