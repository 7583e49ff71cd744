// The ring games family: the grid with its live updates, the edit dialog
// for one game (add, clone, edit), deletion, the online, offline, pause,
// resume and start actions on the table runtime, and the seated players and
// waiting list of the game a console views, sent again whenever they change.

#include <map>
#include <optional>

#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_shared.h"
#include "admin/admin_status.h"
#include "core/helpers/amount.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "ring/ring_games.h"
#include "ring/ring_settings.h"
#include "ring/ring_update.h"
#include "tables/ring_tables.h"

namespace vl {

namespace {

// Name under which each session keeps its own column layout for this grid; both GridColumnsOf and
// ChangeGridColumns are given it, so the init message and later grid changes read and write the
// same layout.
constexpr const char* kGridKey = "RingFields";

// Builds one column per grid-list entry from a blank form, because only the property metadata is
// needed: the name, whether it is numeric, and whether this operator may read the property's
// rights key.
std::vector<TGridColumn> Columns(const TAdminSession& s) {
  const TRingSettings form;
  std::vector<TGridColumn> out;
  for (const auto& entry : TRingSettings::GridList()) {
    const TProp& p = form[entry];
    out.push_back({std::string(entry.name), p.isNum(), s.CanRead(p.AdminKey)});
  }
  return out;
}

// Produces one value per grid-list entry, in grid-list order and in step with Columns. The status
// is replaced by the live text from the table runtime. A property the operator may not read
// becomes "?", so the row keeps its length and stays aligned with the column list.
std::vector<std::string> RowValues(const TRingAdminContext& ring, TAdminSession& s, const TRingGame& game) {
  TRingSettings form;
  form.LoadFrom(game);
  form.Status.Value = RingGameStatusText(ring, game);
  std::vector<std::string> values;
  for (const auto& entry : TRingSettings::GridList()) {
    const TProp& p = form[entry];
    values.push_back(s.CanRead(p.AdminKey) ? p.Value : "?");
  }
  return values;
}

// The family lock is held from the snapshot until SetFamilyOk. RingGamesFeed takes the same lock
// and skips sessions that are not yet marked ok, so a change either falls before the snapshot and
// is already in it, or is sent after the full grid has arrived.
void RingGamesInit(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::lock_guard hold(s.FamilyLock(afRingGames));
  const std::vector<TGridColumn> grid = Columns(s);
  const TAdminSession::TColumns c = GridColumnsOf(s, kGridKey, grid);
  TAdminOut out("RingGamesInit");
  out.Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false);
  // Rows are sent as Values1, Values2, …, and only for games this operator may read. Count is the
  // number of rows actually sent, not the number of games.
  int n = 0;
  for (const auto& game : ring.games.Snapshot()) {
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) continue;
    // RowValues returns grid-list order; InColumnOrder rearranges the row into the session's own
    // column order and choice of columns.
    out.Arr("Values" + std::to_string(++n), InColumnOrder(c, grid, RowValues(ring, s, *game)));
  }
  out.Num("Count", n);
  s.Send(out);
  // Marking the family ok only after the full grid has been sent is what lets the update feed
  // start sending to this session.
  s.SetFamilyOk(afRingGames);
}

// A line of the ring games queue for every console that shows the grid.
void RingGamesFeed(const TRingAdminContext& ring, const std::string& command, const std::string& key) {
  // The game is looked up once per queue line and shared across all sessions; it is null when the
  // key no longer names a game.
  auto game = ring.games.GetKeyObject(key);
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afRingGames));
    // Consoles that have not opened the ring grid, or have not finished RingGamesInit, get
    // nothing.
    if (!s->FamilyOk(afRingGames)) continue;
    // Pause and Resume lines carry the key "*" rather than a game, so they are passed on as bare
    // actions before the game lookup matters.
    if (command == "Pause" || command == "Resume") {
      s->Send(TAdminOut("RingGamesUpdate").Str("GameID", key).Str("Action", command));
      continue;
    }
    // A game that has vanished is reported as deleted whatever the queued command was. For
    // example, a "Ref" for a game removed since it was queued reaches the console as "Del".
    if (!game || command == "Del") {
      s->Send(TAdminOut("RingGamesUpdate").Str("GameID", key).Str("Action", "Del"));
      continue;
    }
    // The non-creator check runs per session, so one change can reach some consoles and not
    // others.
    if (!s->CanReadOwned(game->Definition().FCreator, "ringNonCreator")) continue;
    TAdminOut out("RingGamesUpdate");
    out.Str("GameID", key).Str("Action", command);
    const std::vector<std::string> values = RowValues(ring, *s, *game);
    TNameValues row;
    std::size_t i = 0;
    // The row is sent as a name-to-value object in grid-list order, not in session column order.
    // The index walks values in the same GridList order that RowValues used to fill it.
    for (const auto& entry : TRingSettings::GridList()) row.Add(std::string(entry.name), JsonQuote(values[i++]));
    out.Raw("Values", JsonObject(row));
    s->Send(out);
  }
}

// Status changes come from the table threads; the grid learns of them by
// comparing each game's status text once a second.
void PollRingStatus(const TRingAdminContext& ring) {
  // The static map remembers the last status text per game id between polls. Each poll rebuilds it
  // from the current snapshot, so deleted games drop out of it.
  static std::map<std::string, std::string> seen;
  std::map<std::string, std::string> now;
  for (const auto& game : ring.games.Snapshot()) {
    const std::string id = game->GetGameID();
    const std::string text = RingGameStatusText(ring, *game);
    auto it = seen.find(id);
    // Only a game already seen whose text changed queues a refresh. For example, "A" was closed
    // last poll and now shows seated players, so a "Ref" for "A" is queued. A game seen for the
    // first time is only recorded.
    if (it != seen.end() && it->second != text) RingGamesUpdate().QueueAdd("Ref", id);
    now[id] = text;
  }
  seen = std::move(now);
}

// ---- Edit dialog.

std::string FreeName(const TRingAdminContext& ring) {
  // Returns the first unused number, so gaps are reused: with #01 and #03 taken it returns "Ring
  // Game #02". Numbers below 10 get a leading zero; from 10 on there is no padding.
  for (int n = 1;; ++n) {
    const std::string name = "Ring Game #" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    if (!ring.games.IsObject(name)) return name;
  }
}

// Each dialog property is handed over as a name plus a pointer into form, so form must stay alive
// for the whole SendEditDialog call. The caller's local form does.
void SendDialog(TAdminSession& s, const std::string& action, const std::string& tables, bool online,
                TRingSettings& form) {
  TPropForm::TPropList props;
  for (const auto& entry : TRingSettings::PropertyList())
    props.emplace_back(std::string(entry.name), &form[entry]);
  SendEditDialog(s, "RingGamesEditRequest", action, "Tables", tables, online, props);
}

// Opens the edit dialog without changing anything. The read right is checked on the button key
// built from the action, e.g. "ringCloneButton" for Clone.
void RingGamesEditRequest(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.ReadOk("ring" + action + "Button", action)) return;
  TRingSettings form;
  if (action == "Add") {
    // Add starts from the form's defaults, with a free name and the requesting operator as
    // creator.
    form.GameID.Value = FreeName(ring);
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  if (action == "Clone") {
    // Clone copies every setting of the source game, then replaces its name and creator, so the
    // copy never collides with the source.
    const std::string source = call.Arg("Table");
    auto game = ring.games.GetKeyObject(source);
    if (!game) return s.SendMessage("Ring game not found: " + source);
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
    form.LoadFrom(*game);
    form.GameID.Value = FreeName(ring);
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  // Edit may name several tables; each must exist and be readable, or the dialog is not sent.
  const std::vector<std::string> tables = call.List("Tables");
  bool anyOnline = false;
  for (const std::string& name : tables) {
    auto game = ring.games.GetKeyObject(name);
    if (!game) return s.SendMessage("Ring game not found: " + name);
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
    anyOnline = anyOnline || RingGameOpen(ring, name);
  }
  // Several tables are refused when any of them is open while the server runs. A single open table
  // is still shown, but the dialog is flagged as online.
  if (tables.size() > 1 && anyOnline && GlobalVar().Running())
    return s.SendMessage("All selected tables must be offline before editing");
  // Only a single selection fills the form with that game's values; a multiple selection sends
  // blank values with the table list.
  if (tables.size() == 1) form.LoadFrom(*ring.games.GetKeyObject(tables.front()));
  SendDialog(s, action, call.Arg("Tables"), tables.size() == 1 && anyOnline, form);
}

// Copies the received values the operator may write into the form.
void CopyIn(TAdminSession& s, const TAdminCall& call, TRingSettings& form, bool withName) {
  // Keys and values are paired by index, and entries past the shorter list are dropped. Unknown
  // keys are ignored. A value is taken only when the operator may write its property, except
  // Creator, which is always taken.
  const std::vector<std::string> keys = call.List("Keys"), values = call.List("Values");
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    // Edit passes false, so a received GameID never replaces the stored name.
    if (!withName && keys[i] == "GameID") continue;
    TProp* p = form.Find(TRingSettings::PropertyList(), keys[i]);
    if (p != nullptr && (s.CanWrite(p->AdminKey) || keys[i] == "Creator")) p->Value = values[i];
  }
}

// Applies the dialog. Add and Clone create a new game; Edit changes one closed game. The write
// right on the action's button is checked first.
void RingGamesEdit(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.WriteOk("ring" + action + "Button", action)) return;
  const std::string user = s.UserName();
  if (action == "Add" || action == "Clone") {
    TRingSettings form;
    CopyIn(s, call, form, true);
    // The creator is forced to the saving operator after the copy, whatever value the dialog sent.
    form.Creator.Value = user;
    if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
    // CreateRingGame registers and stores the game. DefinitionSaveRefusal turns its result into
    // the text sent to the operator, using the given line when the name is taken; an empty text
    // means it was saved.
    if (const std::string refusal = DefinitionSaveRefusal(CreateRingGame(ring, form, user),
                                                          "Ring game already exists: " + form.GameID.Value, ring.store);
        !refusal.empty())
      return s.SendMessage(refusal);
    s.Send(TAdminOut("RingGamesEditOk"));
    return;
  }
  const std::vector<std::string> tables = call.List("Tables");
  // Unlike the request, saving accepts exactly one table.
  if (tables.size() != 1) return s.SendMessage("Select one ring game to edit");
  const std::string name = tables.front();
  auto game = ring.games.GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game data for " + name);
  if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator"))
    return s.SendMessage("NonCreator write access denied for: " + name);
  // Saving is refused while the table is open, even though the edit request let the dialog open
  // for a single open table.
  if (RingGameOpen(ring, name)) return s.SendMessage("Ring game is online: " + name);
  TRingSettings form;
  // Starting from the stored values means any property not sent, or not writable by this operator,
  // keeps its current value.
  form.LoadFrom(*game);
  // Renaming is a later step; the name stays.
  CopyIn(s, call, form, false);
  if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
  // The name is refused only when the game was renamed meanwhile and its
  // old name taken.
  if (const std::string refusal = DefinitionSaveRefusal(SaveRingGameEdit(ring, form, *game, user),
                                                        "Ring game already exists: " + form.GameID.Value, ring.store);
      !refusal.empty())
    return s.SendMessage(refusal);
  s.Send(TAdminOut("RingGamesEditOk"));
}

// ---- Delete and actions.

void RingGamesDelete(const TRingAdminContext& ring, const TAdminCall& call) {
  // Deletes every listed game that exists, is writable by this operator and is offline; each
  // outcome is counted.
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringDeleteButton", "Delete")) return;
  int deleted = 0, missing = 0, online = 0, denied = 0;
  // Changes queued while the loop runs are bracketed by "Pause" and "Resume" lines with key "*".
  // RingGamesFeed passes these on to every console showing the grid.
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto game = ring.games.GetKeyObject(name);
    if (!game) {
      ++missing;
      continue;
    }
    if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      ++denied;
      continue;
    }
    // rdNotRemoved means the list no longer held the key when removal was tried; it is counted
    // with the games not found.
    switch (DeleteRingGame(ring, *game, s.UserName())) {
      case TRingDelete::rdDeleted: ++deleted; break;
      case TRingDelete::rdOnline: ++online; break;
      case TRingDelete::rdNotRemoved: ++missing; break;
    }
  }
  RingGamesUpdate().QueueAdd("Resume", "*");
  // The deleted count is always reported; the other lines appear only when nonzero. For example,
  // three selected with one open gives "deleted: 2" and "not offline: 1".
  std::vector<std::string> lines = {"Ring games deleted: " + std::to_string(deleted)};
  if (missing) lines.push_back("Ring games not found: " + std::to_string(missing));
  if (online) lines.push_back("Ring games not offline: " + std::to_string(online));
  if (denied) lines.push_back("Non-creator access denied: " + std::to_string(denied));
  s.SendLines(lines);
}

// The console's wording of a refused action on the game id.
std::string ActionRefusalLine(TRingRefusal refusal, const std::string& id) {
  // rrNone yields an empty string; the caller builds a line only for a real refusal.
  switch (refusal) {
    case TRingRefusal::rrNone: break;
    case TRingRefusal::rrSecondaryCurrency: return "Secondary currency setting not enabled for " + id;
    case TRingRefusal::rrClosing: return "Ring game is closing: " + id;
    case TRingRefusal::rrPaused: return "Ring game is paused: " + id;
    case TRingRefusal::rrRunning: return "Ring game is already running: " + id;
    case TRingRefusal::rrNotStarted: return "Ring game could not be started: " + id;
    case TRingRefusal::rrOffline: return "Ring game " + id + " is already offline";
    case TRingRefusal::rrCloseNow: return "Ring game " + id + " is already closing";
    case TRingRefusal::rrCloseHand: return "Ring game " + id + " is already closing after current hand";
    case TRingRefusal::rrNotRunning: return "Ring game is not running: " + id;
    case TRingRefusal::rrAlreadyPaused: return "Ring game is already paused: " + id;
    case TRingRefusal::rrNotPaused: return "Ring game is not paused: " + id;
    case TRingRefusal::rrNotWaiting: return "Ring game is not in wait mode: " + id;
  }
  return {};
}

void RingGamesAction(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringActionButton", "Action")) return;
  std::string action = call.Arg("Action");
  // The action is lower-cased so that "OfflineNow" and "offlinenow" select the same entry. An
  // unknown action is ignored without a reply.
  for (char& c : action) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, TRingAction> kActions = {
      {"online", TRingAction::raOnline},         {"offlinenow", TRingAction::raOfflineNow},
      {"offlineafter", TRingAction::raOfflineAfter}, {"pausenow", TRingAction::raPauseNow},
      {"pauseafter", TRingAction::raPauseAfter}, {"resume", TRingAction::raResume},
      {"start", TRingAction::raStart}};
  const auto known = kActions.find(action);
  if (known == kActions.end()) return;
  // No action reaches a table while the server is not running.
  if (!GlobalVar().Running()) return s.SendMessage("Game server is not running");
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto game = ring.games.GetKeyObject(name);
    if (!game) {
      lines.push_back(name + " not found");
      continue;
    }
    if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      lines.push_back("Non-Creator write access denied for: " + name);
      continue;
    }
    const std::string id = game->GetGameID();
    // A refusal adds a line. A "Ref" is queued for every game that was found and permitted,
    // whatever the outcome, so the grid shows its new status.
    if (const TRingRefusal refused = RingGameAction(ring, *game, known->second, user); refused != TRingRefusal::rrNone)
      lines.push_back(ActionRefusalLine(refused, id));
    RingGamesUpdate().QueueAdd("Ref", id);
  }
  RingGamesUpdate().QueueAdd("Resume", "*");
  // A run where every action succeeded sends no reply.
  if (!lines.empty()) s.SendLines(lines);
}

// The seated players of the game (a reserved seat is nobody's yet) with
// their chips and net at the table; empty while the table is closed.
TAdminOut PlayingMessage(const TRingAdminContext& ring, const std::string& game) {
  // Players, chips and nets are parallel arrays: index i in each belongs to the same seat.
  std::vector<std::string> players, chips, nets;
  for (const TRingSeatView& seat : RingGamePlayers(ring, game)) {
    players.push_back(seat.player);
    chips.push_back(FormatAmount(seat.chips));
    nets.push_back(FormatAmount(seat.net));
  }
  TAdminOut out("RingGamesPlaying");
  out.Str("Table", game)
      .Num("Count", static_cast<std::int64_t>(players.size()))
      .Arr("Players", players)
      .Arr("Chips", chips)
      .Arr("Nets", nets);
  return out;
}

TAdminOut WaitingMessage(const TRingAdminContext& ring, const std::string& game) {
  // The waiting list is empty when no table is open for the game.
  const std::vector<std::string> waiting = RingGameWaiting(ring, game);
  TAdminOut out("RingGamesWaiting");
  out.Str("Table", game).Num("Count", static_cast<std::int64_t>(waiting.size())).Arr("Players", waiting);
  return out;
}

// A line of the playing or waiting queue: the game's list, read now, to
// every console viewing that game.
void ViewFeed(const TRingAdminContext& ring, const std::string& key,
              TAdminOut (*build)(const TRingAdminContext&, const std::string&)) {
  // The message is built at most once, and only when some logged-in console is viewing this game;
  // every such console gets the same text.
  auto game = ring.games.GetKeyObject(key);
  if (!game) return;
  const std::string id = game->GetGameID();
  std::optional<std::string> text;
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) {
    // The viewed id is compared case-insensitively with the game's own id, which is what
    // RingGamesView stores.
    if (!AsciiEqualsNoCase(s.RingView(), id)) return;
    if (!text) text = build(ring, id).Text();
    s.SendText(*text);
  });
}

void RingGamesView(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Closing the view needs no right; it only stops the playing and waiting updates for this
  // session.
  if (call.Arg("Action") == "Close") return s.SetRingView("");
  if (call.Arg("Action") != "Open" || !s.ReadOk("ringViewButton", "View")) return;
  const std::string name = call.Arg("Table");
  auto game = ring.games.GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game player data for \"" + name + "\"");
  if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
  // Storing the game's own id, not the name sent, is what ViewFeed matches on later.
  s.SetRingView(game->GetGameID());
  // The current lists are sent at once; later changes arrive through the playing and waiting
  // feeds.
  s.Send(PlayingMessage(ring, game->GetGameID()));
  s.Send(WaitingMessage(ring, game->GetGameID()));
}

// Unseat or Unregister: the request goes to the running table.
void RingGamesRemove(const TRingAdminContext& ring, const TAdminCall& call, TTableCommand command) {
  // Both Unseat and Unregister need write access to the View feature, with its own refusal text.
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringViewButton", "View", "You do not have write access for the View feature")) return;
  const std::string name = call.Arg("Table");
  const std::string player(Trim(call.Arg("Player")));
  auto game = ring.games.GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game: " + name);
  if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator"))
    return s.SendMessage("Non-Creator write access denied: " + name);
  // Success only means the request reached an open table; the table carries it out later, hence
  // the "queued" wording.
  if (!QueueRingRemoval(ring, game->GetGameID(), command, player))
    return s.SendMessage("Ring game is not running: " + name);
  s.SendMessage(player + " has been queued for removal from " + game->GetGameID());
}

// Sends one chat message to each listed game the operator may write; the others produce lines in
// the reply.
void RingGamesMessage(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringMessageButton", "Message")) return;
  if (!GlobalVar().Running()) return s.SendMessage("Poker server is not online");
  const std::string message(Trim(call.Arg("Message")));
  // A message that is empty after trimming is dropped without a reply.
  if (message.empty()) return;
  const TAdminLinks& links = AdminLinks();
  // The chat link may be absent; the command then refuses as a whole, before any table is looked
  // up.
  if (!links.tableChat) return s.SendMessage("Table chat is not available");
  std::vector<std::string> lines;
  for (const std::string& name : call.List("Tables")) {
    auto game = ring.games.GetKeyObject(name);
    if (!game) {
      lines.push_back("Ring game not found: " + name);
    } else if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      lines.push_back("Non-Creator write access denied for: " + name);
    } else {
      // "R" is passed with the game id as the table kind for the chat link.
      links.tableChat("R", game->GetGameID(), message);
    }
  }
  if (!lines.empty()) s.SendLines(lines);
}

// File type written by Export and required by Import, so only ring game settings files are
// accepted.
constexpr const char* kFileType = "RingGameSettings";

void RingGamesExport(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringExportButton", "Export")) return;
  // Games the operator may not read are skipped silently and not counted; only games that do not
  // exist get a line.
  std::vector<std::string> file, lines;
  int exported = 0;
  for (const std::string& name : call.List("Tables")) {
    auto game = ring.games.GetKeyObject(name);
    if (!game) {
      lines.push_back("Ring game not found: " + name);
      continue;
    }
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) continue;
    TRingSettings form;
    form.LoadFrom(*game);
    file.push_back(form.SettingsJson());
    ++exported;
  }
  const std::string path = call.Arg("File");
  // The file is written even when no game was exported. Overwriting an existing file needs the
  // argument "Yes"; a write error replaces the whole reply.
  if (const std::string error = WriteDefinitionFile(s, path, call.Arg("Overwrite") == "Yes", kFileType, file);
      !error.empty())
    return s.SendMessage(error);
  lines.push_back("Ring games exported: " + std::to_string(exported));
  s.SendLines(lines);
}

void RingGamesImport(const TRingAdminContext& ring, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringImportButton", "Import")) return;
  // An empty result ends the command; the reader is given the session and the text for an invalid
  // file.
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kFileType, "Invalid ring game import file");
  if (!file) return;
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  int imported = 0;
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& object : file->objects) {
    TRingSettings form;
    form.LoadSettingsJson(object);
    // Every imported game gets the importing operator as creator, whatever the file says.
    form.Creator.Value = user;
    std::string error = form.Validate(false);
    if (error.empty())
      error = DefinitionSaveRefusal(CreateRingGame(ring, form, user), "Ring game already exists", ring.store);
    if (error.empty())
      ++imported;
    else
      lines.push_back("Error importing \"" + form.GameID.Value + "\": " + error);
  }
  RingGamesUpdate().QueueAdd("Resume", "*");
  lines.push_back("Ring Games imported: " + std::to_string(imported));
  s.SendLines(lines);
}

}  // namespace

// ---- Shared with the HTTP API.

std::string RingGameStatusText(const TRingAdminContext& ring, const TRingGame& game) {
  // A game with a table in the runtime reports that table's status and counts; one without is
  // shown as closed with empty counts.
  const TRingDefinition d = game.Definition();
  if (auto table = ring.tables.Find(d.FGameID)) return RingStatusText(table->Status(), table->Counts(), d.FStartMin);
  return RingStatusText(rsClosed, {}, d.FStartMin);
}

// True only when a table exists for the name and its status is not closed.
bool RingGameOpen(const TRingAdminContext& ring, const std::string& name) {
  auto table = ring.tables.Find(name);
  return table && table->Status() != rsClosed;
}

// Checks the table's state before acting and returns why an action was refused, or rrNone once it
// was passed to the runtime. Source is the operator name handed to the table calls.
TRingRefusal RingGameAction(const TRingAdminContext& ring, const TRingGame& game, TRingAction action,
                            const std::string& source) {
  const std::string id = game.GetGameID();
  auto table = ring.tables.Find(id);
  // A game with no table is treated as closed for every check below.
  const TRingStatus status = table ? table->Status() : rsClosed;
  switch (action) {
    case TRingAction::raOnline:
      // Going online checks in order: currency, closing, paused, already running, then tries to
      // open. A game not in the primary currency needs the secondary-currency setting on.
      if (!game.Definition().FPrimaryCurrency && !SysVar(vtSecondaryCurrency).GetbValue())
        return TRingRefusal::rrSecondaryCurrency;
      if (status == rsCloseNow || status == rsCloseHand) return TRingRefusal::rrClosing;
      if (status == rsPaused) return TRingRefusal::rrPaused;
      if (status != rsClosed) return TRingRefusal::rrRunning;
      if (!ring.tables.Open(id, source)) return TRingRefusal::rrNotStarted;
      return TRingRefusal::rrNone;
    case TRingAction::raOfflineNow:
    case TRingAction::raOfflineAfter:
      if (!table || status == rsClosed) return TRingRefusal::rrOffline;
      if (status == rsCloseNow) return TRingRefusal::rrCloseNow;
      // Closing after the hand blocks only another close-after-hand. OfflineNow on such a table
      // falls through and closes it at once.
      if (status == rsCloseHand && action == TRingAction::raOfflineAfter) return TRingRefusal::rrCloseHand;
      if (action == TRingAction::raOfflineNow)
        ring.tables.CloseNow(id, source);
      else
        table->StopGameAfterHand(source);
      return TRingRefusal::rrNone;
    case TRingAction::raPauseNow:
    case TRingAction::raPauseAfter:
      if (!table || status == rsClosed) return TRingRefusal::rrNotRunning;
      // A closing table ignores a pause: refused rather than answered as done.
      if (status == rsCloseNow || status == rsCloseHand) return TRingRefusal::rrClosing;
      if (status == rsPaused) return TRingRefusal::rrAlreadyPaused;
      // Pause gets true for PauseAfter, and also for PauseNow when the table is waiting.
      table->Pause(action == TRingAction::raPauseAfter || status == rsWaiting);
      return TRingRefusal::rrNone;
    case TRingAction::raResume:
      // Only a paused table resumes; a missing table gives the same refusal.
      if (!table || status != rsPaused) return TRingRefusal::rrNotPaused;
      table->Resume();
      return TRingRefusal::rrNone;
    case TRingAction::raStart:
      // The table checks its status itself: one that stopped waiting since
      // the look above is refused as well.
      if (!table || !table->Start("DealerGameRestarted")) return TRingRefusal::rrNotWaiting;
      return TRingRefusal::rrNone;
  }
  return TRingRefusal::rrNone;
}

// The new game starts closed and is added to the game list first; a name already in the list
// refuses it. It is announced to consoles and logged only after the database write succeeds.
TDefinitionSave CreateRingGame(const TRingAdminContext& ring, const TRingSettings& form, const std::string& user) {
  auto game = std::make_shared<TRingGame>(form.GameID.Value);
  form.SaveTo(*game);
  game->SetGameStatus(rsClosed);
  // Adding to the list is the check for a name already in use.
  if (!ring.games.AddKeyObject(form.GameID.Value, game)) return TDefinitionSave::dsNameTaken;
  if (!form.SaveToDB(ring.store)) {
    // Not in the file, so not in the list either: it would be gone at the
    // next start while the operator believed it made.
    ring.games.RemoveKey(form.GameID.Value);
    return TDefinitionSave::dsNotWritten;
  }
  RingGamesUpdate().QueueAdd("Add", form.GameID.Value);
  LogData().AddEvent("Table", form.GameID.Value + " created (" + user + ")");
  return TDefinitionSave::dsSaved;
}

TDefinitionSave SaveRingGameEdit(const TRingAdminContext& ring, const TRingSettings& form, TRingGame& game,
                                 const std::string& user) {
  // With the name unchanged, the database row is written before the in-memory game, so a failed
  // write leaves the game as it was.
  const std::string old = game.GetGameID();
  const std::string& name = form.GameID.Value;
  if (name == old) {
    if (!form.SaveToDB(ring.store)) return TDefinitionSave::dsNotWritten;
    form.SaveTo(game);
    RingGamesUpdate().QueueAdd("Ref", name);
    LogData().AddEvent("Table", name + " edited (" + user + ")");
    return TDefinitionSave::dsSaved;
  }
  // The registry decides who gets a name: another game holding it refuses.
  if (!ring.games.ResortObject(game, name)) return TDefinitionSave::dsNameTaken;
  // The new row first: the old one goes only once the new one is written.
  if (!form.SaveToDB(ring.store)) {
    (void)ring.games.ResortObject(game, old);
    return TDefinitionSave::dsNotWritten;
  }
  form.SaveTo(game);
  // The old row is deleted only after the new row and the in-memory game are updated.
  ring.store.DeleteGame(old, user);
  // Consoles see a rename as the old row removed and a new row added.
  RingGamesUpdate().QueueAdd("Del", old);
  RingGamesUpdate().QueueAdd("Add", name);
  LogData().AddEvent("Table", name + " created from " + old + " (" + user + ")");
  return TDefinitionSave::dsSaved;
}

// Refuses while the table is open; otherwise removes the game from the list, then deletes its
// stored row.
TRingDelete DeleteRingGame(const TRingAdminContext& ring, const TRingGame& game, const std::string& user) {
  const std::string id = game.GetGameID();
  // An open table keeps its game: its players' chips are on it.
  if (RingGameOpen(ring, id)) return TRingDelete::rdOnline;
  // False here means the list no longer held the id, for example after another removal.
  if (!ring.games.RemoveKey(id)) return TRingDelete::rdNotRemoved;
  ring.store.DeleteGame(id, user);
  RingGamesUpdate().QueueAdd("Del", id);
  return TRingDelete::rdDeleted;
}

// Empty seats and reserved seats are left out; with no table the list is empty.
std::vector<TRingSeatView> RingGamePlayers(const TRingAdminContext& ring, const std::string& game) {
  std::vector<TRingSeatView> out;
  if (auto table = ring.tables.Find(game))
    for (TRingSeatView& seat : table->Seats())
      if (!seat.player.empty() && seat.status != ssReserved) out.push_back(std::move(seat));
  return out;
}

std::vector<std::string> RingGameWaiting(const TRingAdminContext& ring, const std::string& game) {
  auto table = ring.tables.Find(game);
  return table ? table->WaitingList() : std::vector<std::string>{};
}

// Returns false only when no table exists for the game; otherwise the request is handed to the
// table to carry out.
bool QueueRingRemoval(const TRingAdminContext& ring, const std::string& game, TTableCommand command,
                      const std::string& player) {
  auto table = ring.tables.Find(game);
  if (!table) return false;
  TTableRequest request;
  request.command = command;
  request.player = player;
  table->Request(std::move(request));
  return true;
}

// Every command lambda captures its own copy of ring. The grid command needs only the session, so
// it captures nothing.
void AddRingCommands(TAdminSessions& list, const TRingAdminContext& ring) {
  list.AddCommand("RingGamesExport", [ring](const TAdminCall& call) { RingGamesExport(ring, call); });
  list.AddCommand("RingGamesImport", [ring](const TAdminCall& call) { RingGamesImport(ring, call); });
  list.AddCommand("RingGamesView", [ring](const TAdminCall& call) { RingGamesView(ring, call); });
  list.AddCommand("RingGamesUnseat",
                  [ring](const TAdminCall& call) { RingGamesRemove(ring, call, TTableCommand::tcUnseatPlayer); });
  list.AddCommand("RingGamesUnregister",
                  [ring](const TAdminCall& call) { RingGamesRemove(ring, call, TTableCommand::tcUnregister); });
  list.AddCommand("RingGamesMessage", [ring](const TAdminCall& call) { RingGamesMessage(ring, call); });
  list.AddCommand("RingGamesInit", [ring](const TAdminCall& call) { RingGamesInit(ring, call); });
  list.AddCommand("RingGamesGrid", [](const TAdminCall& call) {
    ChangeGridColumns(call, "RingGamesGrid", kGridKey, Columns(call.session));
  });
  list.AddCommand("RingGamesEditRequest", [ring](const TAdminCall& call) { RingGamesEditRequest(ring, call); });
  list.AddCommand("RingGamesEdit", [ring](const TAdminCall& call) { RingGamesEdit(ring, call); });
  list.AddCommand("RingGamesDelete", [ring](const TAdminCall& call) { RingGamesDelete(ring, call); });
  list.AddCommand("RingGamesAction", [ring](const TAdminCall& call) { RingGamesAction(ring, call); });
  // The update queue lines go to RingGamesFeed. The playing and waiting feeds ignore the command
  // and use only the game key. The status poll is registered under "RingGames".
  SetUpdateFeed("RingGamesUpdate",
                [ring](const std::string& command, const std::string& key) { RingGamesFeed(ring, command, key); });
  SetUpdateFeed("RingGamesPlaying",
                [ring](const std::string&, const std::string& key) { ViewFeed(ring, key, PlayingMessage); });
  SetUpdateFeed("RingGamesWaiting",
                [ring](const std::string&, const std::string& key) { ViewFeed(ring, key, WaitingMessage); });
  SetUpdatePoll("RingGames", [ring] { PollRingStatus(ring); });
}

}  // namespace vl
