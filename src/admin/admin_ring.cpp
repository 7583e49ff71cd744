// The ring games family: the grid with its live updates, the edit dialog
// for one game (add, clone, edit), deletion, the online, offline, pause,
// resume and start actions on the table runtime, and the seated players and
// waiting list of the game a console views, sent again whenever they change.

#include <map>
#include <optional>

#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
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

constexpr const char* kGridKey = "RingFields";

std::vector<TGridColumn> Columns(const TAdminSession& s) {
  const TRingSettings form;
  std::vector<TGridColumn> out;
  for (const auto& entry : TRingSettings::GridList()) {
    const TProp& p = form[entry];
    out.push_back({std::string(entry.name), p.isNum(), s.CanRead(p.AdminKey)});
  }
  return out;
}

// The status of the game's table as the runtime has it now.
std::string StatusText(const TRingGame& game) {
  const TRingDefinition d = game.Definition();
  if (auto table = RingTables().Find(d.FGameID)) return RingStatusText(table->Status(), table->Counts(), d.FStartMin);
  return RingStatusText(rsClosed, {}, d.FStartMin);
}

bool IsOpen(const std::string& name) {
  auto table = RingTables().Find(name);
  return table && table->Status() != rsClosed;
}

std::vector<std::string> RowValues(TAdminSession& s, const TRingGame& game) {
  TRingSettings form;
  form.LoadFrom(game);
  form.Status.Value = StatusText(game);
  std::vector<std::string> values;
  for (const auto& entry : TRingSettings::GridList()) {
    const TProp& p = form[entry];
    values.push_back(s.CanRead(p.AdminKey) ? p.Value : "?");
  }
  return values;
}

void RingGamesInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::lock_guard hold(s.FamilyLock(afRingGames));
  const std::vector<TGridColumn> grid = Columns(s);
  const TAdminSession::TColumns c = GridColumnsOf(s, kGridKey, grid);
  TAdminOut out("RingGamesInit");
  out.Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false);
  int n = 0;
  for (const auto& game : RingGames().Snapshot()) {
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) continue;
    out.Arr("Values" + std::to_string(++n), InColumnOrder(c, grid, RowValues(s, *game)));
  }
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afRingGames);
}

// A line of the ring games queue for every console that shows the grid.
void RingGamesFeed(const std::string& command, const std::string& key) {
  auto game = RingGames().GetKeyObject(key);
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afRingGames));
    if (!s->FamilyOk(afRingGames)) continue;
    if (command == "Pause" || command == "Resume") {
      s->Send(TAdminOut("RingGamesUpdate").Str("GameID", key).Str("Action", command));
      continue;
    }
    if (!game || command == "Del") {
      s->Send(TAdminOut("RingGamesUpdate").Str("GameID", key).Str("Action", "Del"));
      continue;
    }
    if (!s->CanReadOwned(game->Definition().FCreator, "ringNonCreator")) continue;
    TAdminOut out("RingGamesUpdate");
    out.Str("GameID", key).Str("Action", command);
    const std::vector<std::string> values = RowValues(*s, *game);
    TNameValues row;
    std::size_t i = 0;
    for (const auto& entry : TRingSettings::GridList()) row.Add(std::string(entry.name), JsonQuote(values[i++]));
    out.Raw("Values", JsonObject(row));
    s->Send(out);
  }
}

// Status changes come from the table threads; the grid learns of them by
// comparing each game's status text once a second.
void PollRingStatus() {
  static std::map<std::string, std::string> seen;
  std::map<std::string, std::string> now;
  for (const auto& game : RingGames().Snapshot()) {
    const std::string id = game->GetGameID();
    const std::string text = StatusText(*game);
    auto it = seen.find(id);
    if (it != seen.end() && it->second != text) RingGamesUpdate().QueueAdd("Ref", id);
    now[id] = text;
  }
  seen = std::move(now);
}

// ---- Edit dialog.

std::string FreeName() {
  for (int n = 1;; ++n) {
    const std::string name = "Ring Game #" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    if (!RingGames().IsObject(name)) return name;
  }
}

void SendDialog(TAdminSession& s, const std::string& action, const std::string& tables, bool online,
                TRingSettings& form) {
  TPropForm::TPropList props;
  for (const auto& entry : TRingSettings::PropertyList())
    props.emplace_back(std::string(entry.name), &form[entry]);
  SendEditDialog(s, "RingGamesEditRequest", action, "Tables", tables, online, props);
}

void RingGamesEditRequest(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.ReadOk("ring" + action + "Button", action)) return;
  TRingSettings form;
  if (action == "Add") {
    form.GameID.Value = FreeName();
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  if (action == "Clone") {
    const std::string source = call.Arg("Table");
    auto game = RingGames().GetKeyObject(source);
    if (!game) return s.SendMessage("Ring game not found: " + source);
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
    form.LoadFrom(*game);
    form.GameID.Value = FreeName();
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  const std::vector<std::string> tables = call.List("Tables");
  bool anyOnline = false;
  for (const std::string& name : tables) {
    auto game = RingGames().GetKeyObject(name);
    if (!game) return s.SendMessage("Ring game not found: " + name);
    if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
    anyOnline = anyOnline || IsOpen(name);
  }
  if (tables.size() > 1 && anyOnline && GlobalVar().Running())
    return s.SendMessage("All selected tables must be offline before editing");
  if (tables.size() == 1) form.LoadFrom(*RingGames().GetKeyObject(tables.front()));
  SendDialog(s, action, call.Arg("Tables"), tables.size() == 1 && anyOnline, form);
}

// Registers a new game from a validated form, closed, and saves it; false
// when the name is taken.
bool CreateGame(const TRingSettings& form, const std::string& user) {
  auto game = std::make_shared<TRingGame>(form.GameID.Value);
  form.SaveTo(*game);
  game->SetGameStatus(rsClosed);
  if (!RingGames().AddKeyObject(form.GameID.Value, game)) return false;
  form.SaveToDB();
  RingGamesUpdate().QueueAdd("Add", form.GameID.Value);
  LogData().AddEvent("Table", form.GameID.Value + " created (" + user + ")");
  return true;
}

// Copies the received values the operator may write into the form.
void CopyIn(TAdminSession& s, const TAdminCall& call, TRingSettings& form, bool withName) {
  const std::vector<std::string> keys = call.List("Keys"), values = call.List("Values");
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (!withName && keys[i] == "GameID") continue;
    TProp* p = form.Find(TRingSettings::PropertyList(), keys[i]);
    if (p != nullptr && (s.CanWrite(p->AdminKey) || keys[i] == "Creator")) p->Value = values[i];
  }
}

void RingGamesEdit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.WriteOk("ring" + action + "Button", action)) return;
  const std::string user = s.UserName();
  if (action == "Add" || action == "Clone") {
    TRingSettings form;
    CopyIn(s, call, form, true);
    form.Creator.Value = user;
    if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
    if (!CreateGame(form, user)) return s.SendMessage("Ring game already exists: " + form.GameID.Value);
    s.Send(TAdminOut("RingGamesEditOk"));
    return;
  }
  const std::vector<std::string> tables = call.List("Tables");
  if (tables.size() != 1) return s.SendMessage("Select one ring game to edit");
  const std::string name = tables.front();
  auto game = RingGames().GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game data for " + name);
  if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator"))
    return s.SendMessage("NonCreator write access denied for: " + name);
  if (IsOpen(name)) return s.SendMessage("Ring game is online: " + name);
  TRingSettings form;
  form.LoadFrom(*game);
  // Renaming is a later step; the name stays.
  CopyIn(s, call, form, false);
  if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
  s.Send(TAdminOut("RingGamesEditOk"));
  form.SaveTo(*game);
  form.SaveToDB();
  RingGamesUpdate().QueueAdd("Ref", name);
  LogData().AddEvent("Table", name + " edited (" + user + ")");
}

// ---- Delete and actions.

void RingGamesDelete(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringDeleteButton", "Delete")) return;
  int deleted = 0, missing = 0, online = 0, denied = 0;
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto game = RingGames().GetKeyObject(name);
    if (!game) {
      ++missing;
      continue;
    }
    if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      ++denied;
      continue;
    }
    // An open table keeps its game: its players' chips are on it.
    if (IsOpen(name)) {
      ++online;
      continue;
    }
    const std::string id = game->GetGameID();
    if (!RingGames().RemoveKey(id)) {
      ++missing;
      continue;
    }
    RingGamesStore().DeleteGame(id, s.UserName());
    RingGamesUpdate().QueueAdd("Del", id);
    ++deleted;
  }
  RingGamesUpdate().QueueAdd("Resume", "*");
  std::vector<std::string> lines = {"Ring games deleted: " + std::to_string(deleted)};
  if (missing) lines.push_back("Ring games not found: " + std::to_string(missing));
  if (online) lines.push_back("Ring games not offline: " + std::to_string(online));
  if (denied) lines.push_back("Non-creator access denied: " + std::to_string(denied));
  s.SendLines(lines);
}

void RingGamesAction(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringActionButton", "Action")) return;
  std::string action = call.Arg("Action");
  for (char& c : action) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool known = action == "online" || action == "offlinenow" || action == "offlineafter" ||
                     action == "pausenow" || action == "pauseafter" || action == "resume" || action == "start";
  if (!known) return;
  if (!GlobalVar().Running()) return s.SendMessage("Game server is not running");
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto game = RingGames().GetKeyObject(name);
    if (!game) {
      lines.push_back(name + " not found");
      continue;
    }
    if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      lines.push_back("Non-Creator write access denied for: " + name);
      continue;
    }
    const std::string id = game->GetGameID();
    auto table = RingTables().Find(id);
    const TRingStatus status = table ? table->Status() : rsClosed;
    if (action == "online") {
      if (!game->Definition().FPrimaryCurrency && !SysVar(vtSecondaryCurrency).GetbValue()) {
        lines.push_back("Secondary currency setting not enabled for " + id);
      } else if (status == rsCloseNow || status == rsCloseHand) {
        lines.push_back("Ring game is closing: " + id);
      } else if (status == rsPaused) {
        lines.push_back("Ring game is paused: " + id);
      } else if (status != rsClosed) {
        lines.push_back("Ring game is already running: " + id);
      } else if (!RingTables().Open(id, user)) {
        lines.push_back("Ring game could not be started: " + id);
      }
    } else if (action == "offlinenow" || action == "offlineafter") {
      if (!table || status == rsClosed) {
        lines.push_back("Ring game " + id + " is already offline");
      } else if (status == rsCloseNow) {
        lines.push_back("Ring game " + id + " is already closing");
      } else if (status == rsCloseHand && action == "offlineafter") {
        lines.push_back("Ring game " + id + " is already closing after current hand");
      } else if (action == "offlinenow") {
        RingTables().CloseNow(id, user);
      } else {
        table->StopGameAfterHand(user);
      }
    } else if (action == "pausenow" || action == "pauseafter") {
      if (!table || status == rsClosed) {
        lines.push_back("Ring game is not running: " + id);
      } else if (status == rsCloseNow || status == rsCloseHand) {
        lines.push_back("Ring game is closing: " + id);
      } else if (status == rsPaused) {
        lines.push_back("Ring game is already paused: " + id);
      } else {
        table->Pause(action == "pauseafter" || status == rsWaiting);
      }
    } else if (action == "resume") {
      if (!table || status != rsPaused) {
        lines.push_back("Ring game is not paused: " + id);
      } else {
        table->Resume();
      }
    } else if (action == "start") {
      // The table checks its status itself: one that stopped waiting since
      // the look above is refused as well.
      if (!table || !table->Start("DealerGameRestarted")) lines.push_back("Ring game is not in wait mode: " + id);
    }
    RingGamesUpdate().QueueAdd("Ref", id);
  }
  RingGamesUpdate().QueueAdd("Resume", "*");
  if (!lines.empty()) s.SendLines(lines);
}

// The seated players of the game (a reserved seat is nobody's yet) with
// their chips and net at the table; empty while the table is closed.
TAdminOut PlayingMessage(const std::string& game) {
  std::vector<std::string> players, chips, nets;
  if (auto table = RingTables().Find(game)) {
    for (const TRingSeatView& seat : table->Seats()) {
      if (seat.player.empty() || seat.status == ssReserved) continue;
      players.push_back(seat.player);
      chips.push_back(FormatAmount(seat.chips));
      nets.push_back(FormatAmount(seat.net));
    }
  }
  TAdminOut out("RingGamesPlaying");
  out.Str("Table", game)
      .Num("Count", static_cast<std::int64_t>(players.size()))
      .Arr("Players", players)
      .Arr("Chips", chips)
      .Arr("Nets", nets);
  return out;
}

TAdminOut WaitingMessage(const std::string& game) {
  std::vector<std::string> waiting;
  if (auto table = RingTables().Find(game)) waiting = table->WaitingList();
  TAdminOut out("RingGamesWaiting");
  out.Str("Table", game).Num("Count", static_cast<std::int64_t>(waiting.size())).Arr("Players", waiting);
  return out;
}

// A line of the playing or waiting queue: the game's list, read now, to
// every console viewing that game.
void ViewFeed(const std::string& key, TAdminOut (*build)(const std::string&)) {
  auto game = RingGames().GetKeyObject(key);
  if (!game) return;
  const std::string id = game->GetGameID();
  std::optional<std::string> text;
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) {
    if (!AsciiEqualsNoCase(s.RingView(), id)) return;
    if (!text) text = build(id).Text();
    s.SendText(*text);
  });
}

void RingGamesView(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (call.Arg("Action") == "Close") return s.SetRingView("");
  if (call.Arg("Action") != "Open" || !s.ReadOk("ringViewButton", "View")) return;
  const std::string name = call.Arg("Table");
  auto game = RingGames().GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game player data for \"" + name + "\"");
  if (!s.CanReadOwned(game->Definition().FCreator, "ringNonCreator")) return;
  s.SetRingView(game->GetGameID());
  s.Send(PlayingMessage(game->GetGameID()));
  s.Send(WaitingMessage(game->GetGameID()));
}

// Unseat or Unregister: the request goes to the running table.
void RingGamesRemove(const TAdminCall& call, TTableCommand command) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringViewButton", "View", "You do not have write access for the View feature")) return;
  const std::string name = call.Arg("Table");
  const std::string player(Trim(call.Arg("Player")));
  auto game = RingGames().GetKeyObject(name);
  if (!game) return s.SendMessage("Error locating ring game: " + name);
  if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator"))
    return s.SendMessage("Non-Creator write access denied: " + name);
  auto table = RingTables().Find(game->GetGameID());
  if (!table) return s.SendMessage("Ring game is not running: " + name);
  TTableRequest request;
  request.command = command;
  request.player = player;
  table->Request(std::move(request));
  s.SendMessage(player + " has been queued for removal from " + game->GetGameID());
}

void RingGamesMessage(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringMessageButton", "Message")) return;
  if (!GlobalVar().Running()) return s.SendMessage("Poker server is not online");
  const std::string message(Trim(call.Arg("Message")));
  if (message.empty()) return;
  const TAdminLinks& links = AdminLinks();
  if (!links.tableChat) return s.SendMessage("Table chat is not available");
  std::vector<std::string> lines;
  for (const std::string& name : call.List("Tables")) {
    auto game = RingGames().GetKeyObject(name);
    if (!game) {
      lines.push_back("Ring game not found: " + name);
    } else if (!s.CanWriteOwned(game->Definition().FCreator, "ringNonCreator")) {
      lines.push_back("Non-Creator write access denied for: " + name);
    } else {
      links.tableChat("R", game->GetGameID(), message);
    }
  }
  if (!lines.empty()) s.SendLines(lines);
}

constexpr const char* kFileType = "RingGameSettings";

void RingGamesExport(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringExportButton", "Export")) return;
  std::vector<std::string> file, lines;
  int exported = 0;
  for (const std::string& name : call.List("Tables")) {
    auto game = RingGames().GetKeyObject(name);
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
  if (const std::string error = WriteDefinitionFile(s, path, call.Arg("Overwrite") == "Yes", kFileType, file);
      !error.empty())
    return s.SendMessage(error);
  lines.push_back("Ring games exported: " + std::to_string(exported));
  s.SendLines(lines);
}

void RingGamesImport(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("ringImportButton", "Import")) return;
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kFileType, "Invalid ring game import file");
  if (!file) return;
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  int imported = 0;
  RingGamesUpdate().QueueAdd("Pause", "*");
  for (const std::string& object : file->objects) {
    TRingSettings form;
    form.LoadSettingsJson(object);
    form.Creator.Value = user;
    std::string error = form.Validate(false);
    if (error.empty() && !CreateGame(form, user)) error = "Ring game already exists";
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

void AddRingCommands(TAdminSessions& list) {
  list.AddCommand("RingGamesExport", RingGamesExport);
  list.AddCommand("RingGamesImport", RingGamesImport);
  list.AddCommand("RingGamesView", RingGamesView);
  list.AddCommand("RingGamesUnseat", [](const TAdminCall& call) { RingGamesRemove(call, TTableCommand::tcUnseatPlayer); });
  list.AddCommand("RingGamesUnregister", [](const TAdminCall& call) { RingGamesRemove(call, TTableCommand::tcUnregister); });
  list.AddCommand("RingGamesMessage", RingGamesMessage);
  list.AddCommand("RingGamesInit", RingGamesInit);
  list.AddCommand("RingGamesGrid", [](const TAdminCall& call) {
    ChangeGridColumns(call, "RingGamesGrid", kGridKey, Columns(call.session));
  });
  list.AddCommand("RingGamesEditRequest", RingGamesEditRequest);
  list.AddCommand("RingGamesEdit", RingGamesEdit);
  list.AddCommand("RingGamesDelete", RingGamesDelete);
  list.AddCommand("RingGamesAction", RingGamesAction);
  SetUpdateFeed("RingGamesUpdate", RingGamesFeed);
  SetUpdateFeed("RingGamesPlaying", [](const std::string&, const std::string& key) { ViewFeed(key, PlayingMessage); });
  SetUpdateFeed("RingGamesWaiting", [](const std::string&, const std::string& key) { ViewFeed(key, WaitingMessage); });
  SetUpdatePoll(PollRingStatus);
}

}  // namespace vl
