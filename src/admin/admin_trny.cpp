// The tournaments family: the grid with its live updates, the edit dialog
// for one or several definitions, deletion, the definition files, the
// actions on the runners, the players and waiting list of the tournament a
// console views (sent again whenever they change), registrations from the
// console and the blinds and payout structure files. The rules themselves
// live in admin_tourney.h, shared with the HTTP API.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "admin/admin_tourney.h"
#include "core/helpers/datetime.h"
#include "core/helpers/strings.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "platform/clock.h"
#include "tables/tourney_lobby.h"
#include "tables/tourney_runners.h"
#include "tourney/tournaments.h"
#include "tourney/tourney_schedules.h"
#include "tourney/tourney_settings.h"

namespace vl {

namespace {

// The key of the grid's column layout, shared by TournamentsInit and the TournamentsGrid command
// so that both read and change the same layout.
constexpr const char* kGridKey = "TrnyFields";
// The right that, together with the definition's creator, decides access in Readable and Writable.
constexpr const char* kNonCreator = "trnyNonCreator";

// Builds one column for each GridList entry from a default form: its name, whether it is numeric,
// and whether this session may read it.
std::vector<TGridColumn> Columns(const TAdminSession& s) {
  const TTrnySettings form;
  std::vector<TGridColumn> out;
  for (const auto& entry : TTrnySettings::GridList()) {
    const TProp& p = form[entry];
    out.push_back({std::string(entry.name), p.isNum(), s.CanRead(p.AdminKey)});
  }
  return out;
}

// The values line up with Columns by index, because both walk GridList in the same order; a field
// this session may not read is shown as "?".
std::vector<std::string> RowValues(const TTourneyAdminContext& trny, const TAdminSession& s,
                                   const TTournament& tourney) {
  TTrnySettings form;
  // The live status text is loaded into the form, so the grid's status column reflects the runner
  // and not only the stored definition.
  form.LoadFrom(tourney.Definition(), TourneyStatusText(trny, tourney.GetGameID()));
  std::vector<std::string> values;
  for (const auto& entry : TTrnySettings::GridList()) {
    const TProp& p = form[entry];
    values.push_back(s.CanRead(p.AdminKey) ? p.Value : "?");
  }
  return values;
}

// Passes the definition's creator and kNonCreator to the session, which makes the read decision;
// Writable does the same for writing.
bool Readable(const TAdminSession& s, const TTournament& tourney) {
  return s.CanReadOwned(tourney.Definition().FCreator, kNonCreator);
}

bool Writable(const TAdminSession& s, const TTournament& tourney) {
  return s.CanWriteOwned(tourney.Definition().FCreator, kNonCreator);
}

void TournamentsInit(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Held while the full grid is sent and the family is marked ok. TournamentsFeed takes the same
  // lock and skips sessions that are not yet ok, so no update can reach this session before or in
  // the middle of its first rows.
  std::lock_guard hold(s.FamilyLock(afTournaments));
  const std::vector<TGridColumn> grid = Columns(s);
  const TAdminSession::TColumns c = GridColumnsOf(s, kGridKey, grid);
  TAdminOut out("TournamentsInit");
  out.Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false);
  // Rows are numbered from Values1, and only readable tournaments are counted, so Count equals the
  // number of Values arrays sent.
  int n = 0;
  for (const auto& tourney : trny.tournaments.Snapshot()) {
    if (!Readable(s, *tourney)) continue;
    // Each row is reordered into this session's saved column order.
    out.Arr("Values" + std::to_string(++n), InColumnOrder(c, grid, RowValues(trny, s, *tourney)));
  }
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afTournaments);
}

// Receives each (command, key) line and fans it out to every session whose tournaments grid is
// ready.
void TournamentsFeed(const TTourneyAdminContext& trny, const std::string& command, const std::string& key) {
  auto tourney = trny.tournaments.GetKeyObject(key);
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afTournaments));
    if (!s->FamilyOk(afTournaments)) continue;
    // Pause and Resume go to every ready session, whatever its read rights.
    if (command == "Pause" || command == "Resume") {
      s->Send(TAdminOut("TournamentsUpdate").Str("GameID", key).Str("Action", command));
      continue;
    }
    // A key no longer in the registry is sent as Del whatever the command, so a Ref or Add for a
    // tournament that was removed meanwhile clears its row.
    if (!tourney || command == "Del") {
      s->Send(TAdminOut("TournamentsUpdate").Str("GameID", key).Str("Action", "Del"));
      continue;
    }
    // A session that may not read the tournament gets nothing, not even a Del.
    if (!Readable(*s, *tourney)) continue;
    TAdminOut out("TournamentsUpdate");
    out.Str("GameID", key).Str("Action", command);
    const std::vector<std::string> values = RowValues(trny, *s, *tourney);
    TNameValues row;
    std::size_t i = 0;
    // values follows GridList order, so indexing with i pairs each value with its field name; the
    // update carries its fields by name, not in the session's column order.
    for (const auto& entry : TTrnySettings::GridList()) row.Add(std::string(entry.name), JsonQuote(values[i++]));
    out.Raw("Values", JsonObject(row));
    s->Send(out);
  }
}

// ---- The live view of a run.

bool Started(TTrnyStatus status) {
  // Paused counts as started, while registering, resetting and closing do not; this decides
  // whether a view shows a player list at all.
  return status == tsStarting || status == tsPaused || status == tsSync || status == tsBreak || status == tsPlaying;
}

// The entries of the run in rank order: those still in with their chips,
// table and rank, then the finished and removed ones with their place.
TAdminOut PlayingMessage(const TTourneyAdminContext& trny, const std::string& name) {
  std::vector<std::string> players, noShows, tables, chips, ranks;
  auto runner = trny.runners.Find(name);
  if (runner && Started(runner->Summary().status)) {
    int rank = 0;
    // The rank counts only entries still in. For example, ranked entries "in, in, finished in
    // place 5" give ranks 1, 2 and 5.
    for (const TTourneyEntry& e : TrnyRankedEntries(runner->Entries())) {
      const bool in = !e.out && !e.noShow;
      players.push_back(e.player);
      noShows.push_back(e.noShow ? "Yes" : "No");
      tables.push_back(std::to_string(in ? e.table : 0));
      // Entries that are out show text instead of chips: "Removed" for a no-show and "Finished"
      // otherwise.
      chips.push_back(in ? std::to_string(e.chips) : e.noShow ? "Removed" : "Finished");
      ranks.push_back(std::to_string(in ? ++rank : e.place));
    }
  }
  // A missing or unstarted tournament still gets a message, with Count 0 and empty arrays, which
  // clears the viewer's list.
  TAdminOut out("TournamentsPlaying");
  out.Str("Table", name)
      .Num("Count", static_cast<std::int64_t>(players.size()))
      .Arr("Players", players)
      .Arr("NoShows", noShows)
      .Arr("Tables", tables)
      .Arr("Chips", chips)
      .Arr("Ranks", ranks);
  return out;
}

TAdminOut WaitingMessage(const TTourneyAdminContext& trny, const std::string& name) {
  const std::vector<std::string> waiting = TourneyWaiting(trny, name);
  TAdminOut out("TournamentsWaiting");
  out.Str("Table", name).Num("Count", static_cast<std::int64_t>(waiting.size())).Arr("Players", waiting);
  return out;
}

// The tournaments whose runner told of a change since the last pass (told
// on the runners' strands and by their opening and closing).
class TChangedTourneys {
 public:
  // Called from the runners' strands, so the set is guarded; a name told twice before a pass is
  // kept once.
  void Add(const std::string& name) {
    std::lock_guard hold(lock_);
    names_.insert(name);
  }
  // The set is swapped out under the lock, so a change told during a pass stays for the next pass
  // and is not lost.
  std::set<std::string> Take() {
    std::lock_guard hold(lock_);
    return std::exchange(names_, {});
  }

 private:
  std::mutex lock_;
  std::set<std::string> names_;
};

// What the poll keeps between passes, one for each binding of the commands
// (the runners' listener holds it too).
struct TTourneyPoll {
  TChangedTourneys changed;
  std::map<std::string, std::string> seen;    // status text by tournament
  std::map<std::string, std::string> viewed;  // the lists last sent to its viewers
  // Set on the first pass, so the statuses are read and the listener is added once for each
  // binding.
  bool listening = false;
};

// At each pass, the tournaments whose runner changed get a grid "Ref" when
// their status text changed, and their viewers the players and waiting
// lists when those changed; the others are not looked at. (A new, edited or
// removed definition queues its own line.)
void PollTourneys(const TTourneyAdminContext& trny, const std::shared_ptr<TTourneyPoll>& poll) {
  auto& seen = poll->seen;
  auto& viewed = poll->viewed;
  // Hooked at the first pass, once the server is built; what each status
  // was then is where the changes count from.
  if (!poll->listening) {
    poll->listening = true;
    for (const auto& tourney : trny.tournaments.Snapshot())
      seen[tourney->GetGameID()] = TourneyStatusText(trny, tourney->GetGameID());
    // The listener captures the poll's shared_ptr, which keeps the poll alive for as long as the
    // runners keep the listener.
    trny.runners.AddChangeListener([poll](const std::string& name) { poll->changed.Add(name); });
  }
  const std::set<std::string> changed = poll->changed.Take();
  // When nothing changed, no session is looked at.
  if (changed.empty()) return;

  std::map<std::string, std::vector<TAdminSession*>> viewers;
  const std::vector<TAdminSessionPtr> sessions = AdminSessionList().All();
  for (const TAdminSessionPtr& s : sessions)
    if (std::string view = s->TrnyView(); !view.empty() && !s->UserName().empty()) viewers[view].push_back(s.get());
  for (const std::string& name : changed) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    // A name no longer in the registry drops its saved text and lists; the grid line for its
    // removal is queued by the deletion itself.
    if (!tourney) {
      seen.erase(name);
      viewed.erase(name);
      continue;
    }
    const std::string id = tourney->GetGameID();
    const std::string text = TourneyStatusText(trny, id);
    // try_emplace adds a tournament that was not there at the first pass, and that counts as a
    // change. Otherwise a Ref is queued only when the text differs from the last one seen.
    if (auto [it, fresh] = seen.try_emplace(id, text); fresh || it->second != text) {
      it->second = text;
      TrnyGridUpdate().QueueAdd("Ref", id);
    }
    const auto watching = viewers.find(id);
    // Unwatched lists are forgotten: the next viewer gets them at opening.
    if (watching == viewers.end()) {
      viewed.erase(id);
      continue;
    }
    // Both messages are built once and compared as one string joined by a newline, so a change in
    // either list resends both to every viewer.
    const std::string playing = PlayingMessage(trny, id).Text(), waiting = WaitingMessage(trny, id).Text();
    std::string both = playing + "\n" + waiting;
    if (auto it = viewed.find(id); it != viewed.end() && it->second == both) continue;
    for (TAdminSession* s : watching->second) {
      s->SendText(playing);
      s->SendText(waiting);
    }
    viewed[id] = std::move(both);
  }
}

void TournamentsView(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Close clears the view, so the poll stops sending lists to this session.
  if (call.Arg("Action") == "Close") return s.SetTrnyView("");
  // Any other action, or a session without the View right, does nothing.
  if (call.Arg("Action") != "Open" || !s.ReadOk("trnyViewButton", "View")) return;
  const std::string name = call.Arg("Table");
  auto tourney = trny.tournaments.GetKeyObject(name);
  if (!tourney) return s.SendMessage("Error locating tournament player data for \"" + name + "\"");
  if (!Readable(s, *tourney)) return;
  // The registry's own game ID is stored rather than the typed name, so the poll's lookup of
  // viewers by ID finds this session.
  const std::string id = tourney->GetGameID();
  s.SetTrnyView(id);
  s.Send(PlayingMessage(trny, id));
  s.Send(WaitingMessage(trny, id));
}

void TournamentsPick(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::vector<std::string> names;
  for (const auto& tourney : trny.tournaments.Snapshot())
    if (Readable(s, *tourney)) names.push_back(tourney->GetGameID());
  s.Send(TAdminOut("TournamentsPick").Arr("Tournaments", names));
}

// ---- Edit dialog.

std::string FreeName(const TTourneyAdminContext& trny) {
  // Tries numbers from 1 upward and returns the first name not in the registry. For example, with
  // #01 and #02 taken it returns "Tournament #03"; from 10 on no zero is added, as in "Tournament
  // #10".
  for (int n = 1;; ++n) {
    const std::string name = "Tournament #" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    if (!trny.tournaments.IsObject(name)) return name;
  }
}

void SendDialog(TAdminSession& s, const std::string& action, const std::string& tables, bool online,
                TTrnySettings& form) {
  TPropForm::TPropList props;
  // Each property is passed as a pointer into form, which stays valid for the duration of the
  // SendEditDialog call.
  for (const auto& entry : TTrnySettings::PropertyList()) props.emplace_back(std::string(entry.name), &form[entry]);
  SendEditDialog(s, "TournamentsEditRequest", action, "Tables", tables, online, props);
}

void TournamentsEditRequest(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.ReadOk("trny" + action + "Button", action)) return;
  TTrnySettings form;
  if (action == "Add") {
    // Add and Clone get a free name and the session's user as creator. The name is not reserved,
    // so it may be taken before saving, and CreateTourney then refuses it.
    form.GameID.Value = FreeName(trny);
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  if (action == "Clone") {
    const std::string source = call.Arg("Table");
    auto tourney = trny.tournaments.GetKeyObject(source);
    if (!tourney) return s.SendMessage("Tournament not found: " + source);
    if (!Readable(s, *tourney)) return;
    // A clone copies the definition without any status text.
    form.LoadFrom(tourney->Definition(), "");
    form.GameID.Value = FreeName(trny);
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  const std::vector<std::string> tables = call.List("Tables");
  if (tables.empty()) return;
  bool anyOnline = false;
  for (const std::string& name : tables) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) return s.SendMessage("Tournament not found: " + name);
    if (!Readable(s, *tourney)) return;
    anyOnline = anyOnline || TourneyStatus(trny, tourney->GetGameID()) != tsClosed;
  }
  // Several tournaments are edited together only when none is online or the game server is not
  // running. A single online tournament is still sent, with the online flag set.
  if (tables.size() > 1 && anyOnline && GlobalVar().Running())
    return s.SendMessage("All selected tournament must be offline before editing");
  // Only a single selection loads its values into the dialog; several get a default form.
  if (tables.size() == 1) {
    auto tourney = trny.tournaments.GetKeyObject(tables.front());
    form.LoadFrom(tourney->Definition(), TourneyStatusText(trny, tourney->GetGameID()));
  }
  SendDialog(s, action, call.Arg("Tables"), tables.size() == 1 && anyOnline, form);
}

// Copies the received values the operator may write into the form.
void CopyIn(const TAdminSession& s, const TAdminCall& call, TTrnySettings& form, bool withName) {
  const std::vector<std::string> keys = call.List("Keys"), values = call.List("Values");
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    // Editing several tournaments skips GameID so that each keeps its own name. Status is never
    // taken from the client.
    if (!withName && keys[i] == "GameID") continue;
    if (keys[i] == "Status") continue;
    TProp* p = form.Find(TTrnySettings::PropertyList(), keys[i]);
    // Pairs are taken up to the shorter of the two lists. A key is copied only when it names a
    // form property the session may write, except Creator, which is copied whatever the rights.
    if (p != nullptr && (s.CanWrite(p->AdminKey) || keys[i] == "Creator")) p->Value = values[i];
  }
}

void EditOne(const TTourneyAdminContext& trny, TAdminSession& s, const TAdminCall& call, const std::string& name) {
  const std::string user = s.UserName();
  auto tourney = trny.tournaments.GetKeyObject(name);
  TTrnySettings form;
  // The form is filled even when the tournament is missing, so a name clash is reported before
  // "not found".
  if (tourney) form.LoadFrom(tourney->Definition(), "");
  CopyIn(s, call, form, true);
  const std::string newName(Trim(form.GameID.Value));
  // A rename that changes only the case skips the clash test. Another object under the new name
  // refuses it, while the same object found under it passes.
  if (!AsciiEqualsNoCase(newName, name)) {
    auto other = trny.tournaments.GetKeyObject(newName);
    if (other && other.get() != tourney.get()) return s.SendMessage("Tournament already exists: " + newName);
  }
  if (!tourney) return s.SendMessage("Error locating tournament data for " + name);
  if (!Writable(s, *tourney)) return s.SendMessage("NonCreator write access denied for: " + name);
  // An online tournament is refused here, even though the dialog could show it.
  if (TourneyStatus(trny, tourney->GetGameID()) != tsClosed) return s.SendMessage("Tournament is online: " + name);
  if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
  // The second argument is the wording used when the registry refuses the new name.
  if (const std::string refusal = DefinitionSaveRefusal(SaveTourneyEdit(trny, form, *tourney, user),
                                                        "Tournament already exists: " + form.GameID.Value, trny.store);
      !refusal.empty())
    return s.SendMessage(refusal);
  s.Send(TAdminOut("TournamentsEditOk"));
}

void EditSeveral(const TTourneyAdminContext& trny, TAdminSession& s, const TAdminCall& call,
                 const std::vector<std::string>& tables) {
  const std::string user = s.UserName();
  std::vector<std::string> refused, errors;
  // The grid is held while the saves below queue their own Ref lines, and it is resumed after the
  // loop.
  TrnyGridUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : tables) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      refused.push_back(name + " not found");
      continue;
    }
    if (!Writable(s, *tourney)) {
      refused.push_back("NonCreator write access denied for: " + name);
      continue;
    }
    if (TourneyStatus(trny, tourney->GetGameID()) != tsClosed) {
      errors.push_back(name + " is online");
      continue;
    }
    TTrnySettings form;
    form.LoadFrom(tourney->Definition(), "");
    // withName is false, so each name stays as it is and SaveTourneyEdit takes its same-name path.
    CopyIn(s, call, form, false);
    if (const std::string error = form.Validate(true); !error.empty()) {
      errors.push_back(name + ": " + error);
      continue;
    }
    // The name stays, so only the file can refuse.
    if (const std::string refusal = DefinitionSaveRefusal(SaveTourneyEdit(trny, form, *tourney, user), "", trny.store);
        !refusal.empty())
      errors.push_back(name + ": " + refusal);
  }
  TrnyGridUpdate().QueueAdd("Resume", "*");
  // When any error occurs, only the errors are sent, with no EditOk and no refused lines;
  // otherwise the refused lines follow the EditOk.
  if (!errors.empty()) return s.SendLines(errors);
  s.Send(TAdminOut("TournamentsEditOk"));
  if (!refused.empty()) s.SendLines(refused);
}

void TournamentsEdit(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.WriteOk("trny" + action + "Button", action)) return;
  const std::string user = s.UserName();
  // Add and Clone both create a tournament from the received form; only the dialog that filled it
  // differs.
  if (action == "Add" || action == "Clone") {
    TTrnySettings form;
    CopyIn(s, call, form, true);
    // The creator is always the session's user, whatever value was received.
    form.Creator.Value = user;
    if (const std::string error = form.Validate(true); !error.empty()) return s.SendMessage(error);
    if (const std::string refusal = DefinitionSaveRefusal(
            CreateTourney(trny, form, user), "Tournament already exists: " + form.GameID.Value, trny.store);
        !refusal.empty())
      return s.SendMessage(refusal);
    s.Send(TAdminOut("TournamentsEditOk"));
    return;
  }
  const std::vector<std::string> tables = call.List("Tables");
  // A single table goes through EditOne, which allows renaming; an empty list does nothing.
  if (tables.size() == 1) return EditOne(trny, s, call, tables.front());
  if (tables.size() > 1) EditSeveral(trny, s, call, tables);
}

// ---- Delete, files and actions.

void TournamentsDelete(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyDeleteButton", "Delete")) return;
  int deleted = 0, missing = 0, online = 0, denied = 0;
  TrnyGridUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      ++missing;
      continue;
    }
    if (!Writable(s, *tourney)) {
      ++denied;
      continue;
    }
    switch (DeleteTourney(trny, *tourney, s.UserName())) {
      case TTrnyDelete::tdDeleted: ++deleted; break;
      case TTrnyDelete::tdOnline: ++online; break;
      // A tournament that left the registry between the lookup and the removal is counted as not
      // found.
      case TTrnyDelete::tdNotRemoved: ++missing; break;
    }
  }
  TrnyGridUpdate().QueueAdd("Resume", "*");
  // The deleted count is always sent; the other counts are sent only when they are not zero.
  std::vector<std::string> lines = {"Tournaments deleted: " + std::to_string(deleted)};
  if (missing) lines.push_back("Tournaments not found: " + std::to_string(missing));
  if (online) lines.push_back("Tournaments offline: " + std::to_string(online));
  if (denied) lines.push_back("Non-Creator access denied: " + std::to_string(denied));
  s.SendLines(lines);
}

constexpr const char* kFileType = "TournamentSettings";

void TournamentsExport(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyExportButton", "Export")) return;
  std::vector<std::string> file, lines;
  int exported = 0;
  for (const std::string& name : call.List("Tables")) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      lines.push_back("Tournament not found: " + name);
      continue;
    }
    // Unreadable tournaments are skipped without a line; each readable one adds one JSON object to
    // the file.
    if (!Readable(s, *tourney)) continue;
    TTrnySettings form;
    form.LoadFrom(tourney->Definition(), "");
    file.push_back(form.SettingsJson());
    ++exported;
  }
  // The file is written even when nothing was exported, and a write error replaces the whole
  // report.
  if (const std::string error =
          WriteDefinitionFile(s, call.Arg("File"), call.Arg("Overwrite") == "Yes", kFileType, file);
      !error.empty())
    return s.SendMessage(error);
  lines.push_back("Tournaments exported: " + std::to_string(exported));
  s.SendLines(lines);
}

void TournamentsImport(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyImportButton", "Import")) return;
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kFileType, "Invalid Tournament import file");
  // An empty result ends the command, with nothing more sent from here.
  if (!file) return;
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  int imported = 0;
  TrnyGridUpdate().QueueAdd("Pause", "*");
  for (const std::string& object : file->objects) {
    TTrnySettings form;
    form.LoadSettingsJson(object);
    // Imported definitions belong to the importing user, whatever the file says.
    form.Creator.Value = user;
    std::string error = form.Validate(false);
    if (error.empty())
      error = DefinitionSaveRefusal(CreateTourney(trny, form, user), "Tournament already exists", trny.store);
    if (error.empty())
      ++imported;
    else
      lines.push_back("Error importing \"" + form.GameID.Value + "\": " + error);
  }
  TrnyGridUpdate().QueueAdd("Resume", "*");
  lines.push_back("Tournaments imported: " + std::to_string(imported));
  s.SendLines(lines);
}

// The console's wording of a refused online, offline or start.
std::string RefusalLine(TTrnyRefusal refusal, TTrnyAction action, const std::string& name) {
  switch (refusal) {
    case TTrnyRefusal::trNone: break;
    case TTrnyRefusal::trSecondaryCurrency:
      return name +
             " error: you must set \"Enable secondary currency\" to Yes in the System tab settings to use the "
             "secondary currency for this tournament";
    case TTrnyRefusal::trPaused:
      // The wording depends on the action: only an online request is pointed to the Resume
      // command.
      return action == TTrnyAction::taStart ? name + " is paused" : name + " is paused, use Resume command to restart";
    case TTrnyRefusal::trRunning: return name + " is already running";
    case TTrnyRefusal::trNotStarted: return name + " could not be put online";
    case TTrnyRefusal::trOffline: return name + " is already offline";
    case TTrnyRefusal::trNotOnline: return name + " is not online";
    case TTrnyRefusal::trClosing: return name + " is closing";
    case TTrnyRefusal::trTooFew: return name + " cannot be manually started until it has at least 2 registered players";
    case TTrnyRefusal::trResetting: return name + " is still resetting";
  }
  return {};
}

// A start time that is set and already past: the tournament still goes
// online, but the operator is warned that it will not start then.
bool ExpiredStartTime(const TTournament& tourney) {
  const std::string start = tourney.Definition().FStartTime;
  // An empty start time, or one that begins with "0000", counts as unset and never warns.
  if (start.empty() || start.compare(0, 4, "0000") == 0) return false;
  const TDateTime at = ParseDateTime(start);
  // A value that does not parse tests false and gives no warning.
  return at && at < NowLocal();
}

// Pause (now or after the hand) or resume the run; "" or the refusal line.
std::string PauseOrResume(const TTourneyAdminContext& trny, const TTournament& tourney, const std::string& action) {
  const std::string name = tourney.GetGameID();
  auto runner = trny.runners.Find(name);
  const TTrnyStatus status = runner ? runner->Summary().status : tsClosed;
  if (action == "resume") {
    // Only a paused run resumes; since a paused status implies a runner, runner is not null here.
    if (status != tsPaused) return name + " is not paused";
    runner->Resume();
    return {};
  }
  switch (status) {
    case tsClosed: return name + " is not running";
    case tsClosing: return name + " is closing";
    case tsRegistering: return name + " cannot be paused during registration";
    case tsPaused: return name + " is already paused";
    case tsSync:
    case tsBreak: return name + " cannot be paused during rest break";
    // A resetting tournament gets no refusal line, and the runner is not called.
    case tsResetting: return {};
    case tsStarting:
    case tsPlaying: break;
  }
  // "pausenow" passes false and "pauseafter" passes true.
  runner->Pause(action == "pauseafter");
  return {};
}

// ---- Registration files: the waiting lists saved, and loaded again (into
// the same tournaments, after a restart), each entry paying as usual.

constexpr const char* kRegsType = "TournamentRegistrations";

void SaveRegistrations(const TTourneyAdminContext& trny, TAdminSession& s, const TAdminCall& call) {
  std::vector<std::string> file, lines;
  int saved = 0;
  for (const std::string& name : call.List("Tables")) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      lines.push_back(name + " not found");
      continue;
    }
    if (!Readable(s, *tourney)) continue;
    const std::vector<std::string> waiting = TourneyWaiting(trny, tourney->GetGameID());
    // A tournament with nobody waiting adds nothing to the file and is not counted.
    if (waiting.empty()) continue;
    // Each line holds the game ID and the waiting names in registration order, which
    // LoadRegistrations reads back by the same two keys.
    file.push_back("{\"GameID\":" + JsonQuote(tourney->GetGameID()) + ",\"Registrations\":" + JsonArray(waiting, true) +
                   "}");
    ++saved;
  }
  if (const std::string error =
          WriteDefinitionFile(s, call.Arg("File"), call.Arg("Overwrite") == "Yes", kRegsType, file);
      !error.empty())
    return s.SendMessage(error);
  lines.push_back("Tournaments with registrations saved: " + std::to_string(saved));
  s.SendLines(lines);
}

// The refusal of a whole tournament of the file, or "".
std::string LoadRefusal(const TTourneyAdminContext& trny, const TAdminSession& s, const TTournament* tourney) {
  if (tourney == nullptr) return "Tournament not found";
  auto runner = trny.runners.Find(tourney->GetGameID());
  // With no runner a default summary is checked, so the status test below decides from its default
  // status.
  const TTourneySummary summary = runner ? runner->Summary() : TTourneySummary{};
  if (summary.status == tsClosed || summary.status == tsClosing) return "Tournament is offline";
  if (summary.preRegistration) return "Registration period not open";
  if (!Writable(s, *tourney)) return "Non-creator write access denied";
  return {};
}

void LoadRegistrations(const TTourneyAdminContext& trny, TAdminSession& s, const TAdminCall& call) {
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kRegsType, "Invalid tournament registration file");
  if (!file) return;
  std::vector<std::string> lines;
  int affected = 0, total = 0;
  for (const std::string& object : file->objects) {
    const TNameValues line = ReadJsonObject(object);
    const std::string name = line.Value("GameID");
    auto tourney = trny.tournaments.GetKeyObject(name);
    std::vector<std::string> problems;
    int queued = 0;
    // A refusal of the whole tournament is reported once, and none of its players are tried.
    if (std::string refusal = LoadRefusal(trny, s, tourney.get()); !refusal.empty()) {
      problems.push_back(std::move(refusal));
    } else {
      for (const std::string& player : ReadJsonArray(line.Value("Registrations"))) {
        // An empty negative argument makes each player follow the negative-balance setting of the
        // tournament's currency, as a console registration does.
        switch (RegisterTourneyPlayer(trny, *tourney, player, "")) {
          case TTrnyRegister::tgQueued: ++queued; break;
          case TTrnyRegister::tgOffline: problems.push_back("Tournament is offline"); break;
          case TTrnyRegister::tgNoAccount: problems.push_back("Player account not found: " + player); break;
          case TTrnyRegister::tgRegistered: problems.push_back("Player already registered: " + player); break;
          case TTrnyRegister::tgCannotBuyIn:
            problems.push_back("Player cannot meet the buy-in requirement: " + player);
            break;
        }
      }
    }
    if (!problems.empty()) {
      std::string text;
      // The problems of one tournament are joined with newlines and followed by its name. For
      // example, problems A and B for T give "A\nB: T".
      for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
      lines.push_back(text + ": " + name);
    }
    // A tournament counts as affected only when at least one of its players was queued.
    if (queued > 0) ++affected;
    total += queued;
  }
  lines.push_back("Tournaments affected: " + std::to_string(affected));
  lines.push_back("Total registrations: " + std::to_string(total));
  s.SendLines(lines);
}

void TournamentsAction(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyActionButton", "Action")) return;
  // The action is lowercased, so "Online" and "ONLINE" both match.
  const std::string action = AsciiLower(call.Arg("Action"));
  static const std::map<std::string, TTrnyAction> kRunnerActions = {{"online", TTrnyAction::taOnline},
                                                                      {"offlinenow", TTrnyAction::taOfflineNow},
                                                                      {"offlineafter", TTrnyAction::taOfflineAfter},
                                                                      {"start", TTrnyAction::taStart}};
  const auto runnerAction = kRunnerActions.find(action);
  const bool pausing = action == "pausenow" || action == "pauseafter" || action == "resume";
  // Saving and loading registrations run before the runner actions, without the loop over tables
  // or the grid pause below.
  if (action == "saveregs" || action == "loadregs") {
    if (!GlobalVar().Running()) return s.SendMessage("Game server is offline");
    return action == "saveregs" ? SaveRegistrations(trny, s, call) : LoadRegistrations(trny, s, call);
  }
  // An unknown action is ignored without a reply.
  if (runnerAction == kRunnerActions.end() && !pausing) return;
  if (!GlobalVar().Running()) return s.SendMessage("Game server is not running");
  const std::string user = s.UserName();
  std::vector<std::string> lines;
  TrnyGridUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Tables")) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      lines.push_back(name + " not found");
      continue;
    }
    if (!Writable(s, *tourney)) {
      lines.push_back("Non-Creator write access denied for: " + name);
      continue;
    }
    const std::string id = tourney->GetGameID();
    std::string line;
    if (pausing) {
      line = PauseOrResume(trny, *tourney, action);
    } else {
      // The warning comes before the action's own line, and the tournament still goes online.
      if (runnerAction->second == TTrnyAction::taOnline && ExpiredStartTime(*tourney))
        lines.push_back("Warning: " + id + " has an expired Start Time setting");
      line = RefusalLine(TourneyAction(trny, *tourney, runnerAction->second, user), runnerAction->second, id);
    }
    if (!line.empty()) lines.push_back(line);
    // A Ref is queued for every tournament found and writable, whether or not its action was
    // refused.
    TrnyGridUpdate().QueueAdd("Ref", id);
  }
  TrnyGridUpdate().QueueAdd("Resume", "*");
  if (!lines.empty()) s.SendLines(lines);
}

// The tables of the run that still seat a player.
std::set<std::string> TableNames(const TTourneyRunner& runner) {
  std::set<std::string> names;
  for (const TTourneyEntry& e : runner.Entries())
    if (!e.out && e.table > 0) names.insert(runner.Name() + " - Table " + std::to_string(e.table));
  return names;
}

void TournamentsMessage(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyMessageButton", "Message")) return;
  if (!GlobalVar().Running()) return s.SendMessage("Poker server is not online");
  const std::string message(Trim(call.Arg("Message")));
  // A message that is empty or all whitespace is dropped without a reply.
  if (message.empty()) return;
  const TAdminLinks& links = AdminLinks();
  if (!links.tableChat) return s.SendMessage("Table chat is not available");
  std::vector<std::string> lines;
  for (const std::string& name : call.List("Tables")) {
    auto tourney = trny.tournaments.GetKeyObject(name);
    if (!tourney) {
      lines.push_back("Tournament not found: " + name);
    } else if (!Writable(s, *tourney)) {
      lines.push_back("Non-Creator write access denied for: " + name);
    } else if (auto runner = trny.runners.Find(tourney->GetGameID())) {
      // A tournament without a runner is skipped without a line.
      for (const std::string& table : TableNames(*runner)) links.tableChat("T", table, message);
    }
  }
  if (!lines.empty()) s.SendLines(lines);
}

// ---- Registrations from the console.

void TournamentsRegister(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctChipsRegister", "Chips|Register", "You do not have write access for the Chips|Register feature"))
    return;
  if (!GlobalVar().Running()) return s.SendMessage("Game server is offline");
  const std::string name = call.Arg("Tournament");
  auto tourney = trny.tournaments.GetKeyObject(name);
  if (!tourney) return s.SendMessage("Tournament not found: " + name);
  if (!Writable(s, *tourney)) return s.SendMessage("Non-Creator write access denied: " + name);
  auto runner = trny.runners.Find(tourney->GetGameID());
  const TTourneySummary summary = runner ? runner->Summary() : TTourneySummary{};
  // Offline and pre-registration are checked once for the whole tournament, so they give one
  // message instead of one for each account.
  if (summary.status == tsClosed || summary.status == tsClosing) return s.SendMessage("Tournament is offline: " + name);
  if (summary.preRegistration) return s.SendMessage("Tournament registration not open: " + name);
  std::vector<std::string> lines;
  int registered = 0;
  for (const std::string& raw : call.List("Accounts")) {
    const std::string player(Trim(raw));
    switch (RegisterTourneyPlayer(trny, *tourney, player, "")) {
      case TTrnyRegister::tgQueued: ++registered; break;
      case TTrnyRegister::tgRegistered: lines.push_back("Player already registered: " + player); break;
      case TTrnyRegister::tgOffline: lines.push_back("Tournament is offline: " + name); break;
      case TTrnyRegister::tgNoAccount:
      case TTrnyRegister::tgCannotBuyIn: lines.push_back("Player cannot meet the buy-in requirement: " + player); break;
    }
  }
  lines.push_back("Players registered: " + std::to_string(registered));
  s.SendLines(lines);
}

void TournamentsUnregister(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Unregistering needs write access to the View feature, not to registration.
  if (!s.WriteOk("trnyViewButton", "View", "You do not have write access for the View feature")) return;
  const std::string name = call.Arg("Table");
  auto tourney = trny.tournaments.GetKeyObject(name);
  if (!tourney) return s.SendMessage("Tournament not found: " + name);
  if (!Writable(s, *tourney)) return s.SendMessage("Non-Creator write access denied: " + name);
  std::vector<std::string> lines;
  for (const std::string& player : call.List("Players"))
    if (!UnregisterTourneyPlayer(trny, *tourney, player)) lines.push_back("Player not registered: " + player);
  if (!lines.empty()) s.SendLines(lines);
}

void TournamentsRemoveNoShows(const TTourneyAdminContext& trny, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("trnyViewButton", "View", "You do not have write access for the View feature")) return;
  const std::string name = call.Arg("Table");
  auto tourney = trny.tournaments.GetKeyObject(name);
  if (!tourney) return s.SendMessage("Tournament not found: " + name);
  if (!Writable(s, *tourney)) return s.SendMessage("Non-Creator write access denied: " + name);
  auto runner = trny.runners.Find(tourney->GetGameID());
  if (!runner || !Started(runner->Summary().status)) return s.SendMessage("Tournament is not running: " + name);
  // Once the prize pool distribution has started, the request is refused. Otherwise the runner
  // ejects the no-shows itself; there is no wait and no reply here.
  if (runner->Summary().inTheMoney)
    return s.SendMessage(
        "It is too late to remove no-show players as prize pool distribution has already started.");
  runner->EjectNoShows();
}

// ---- Blinds and payout structure files.

// Writes the structure with one level (or place) a line.
void ExportStructure(const TAdminCall& call, const std::string& text, std::string_view separator,
                     const std::string& saved) {
  TAdminSession& s = call.session;
  std::vector<std::string> lines;
  // Splits on the separator and keeps the trimmed parts that are not empty. With ", ", the text
  // "a, b" gives lines "a" and "b". When find fails, end becomes the text's size and at moves past
  // it, which ends the loop after the last part.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    if (const std::string_view part = Trim(std::string_view(text).substr(at, end - at)); !part.empty())
      lines.emplace_back(part);
    at = end + separator.size();
  }
  const std::string path = call.Arg("File");
  if (const std::string error = WriteAdminFile(s, path, call.Arg("Overwrite") == "Yes", lines); !error.empty())
    return s.SendMessage(error);
  s.SendMessage(saved + path);
}

void ImportStructure(const TAdminCall& call, std::string_view separator, std::string (*check)(std::string_view),
                     const char* command, const char* member, const std::string& loaded,
                     const std::string& invalid) {
  TAdminSession& s = call.session;
  const std::string path = call.Arg("File");
  const auto lines = ReadAdminFile(s, path);
  if (!lines) return;
  std::string text;
  for (const std::string& line : *lines) {
    const std::string_view part = Trim(line);
    if (part.empty()) continue;
    // The lines are joined back with the same separator, the reverse of ExportStructure.
    if (!text.empty()) text += separator;
    text += part;
  }
  // A file that is empty, or that the check rejects by returning a message, is refused. Only a
  // valid structure is sent back under the given command and member.
  if (text.empty() || !check(text).empty()) return s.SendMessage(path + invalid);
  s.Send(TAdminOut(command).Str(member, text));
  s.SendMessage(loaded + path);
}

// These adapters give the two checks the plain function-pointer type that ImportStructure takes.
std::string CheckBlinds(std::string_view text) { return CheckBlindsSchedule(text); }
std::string CheckPayout(std::string_view text) { return CheckPayoutStructure(text); }

}  // namespace

void AddTourneyCommands(TAdminSessions& list, const TTourneyAdminContext& trny) {
  // Each handler holds the context (a few references) by value.
  const auto with = [trny](void (*handler)(const TTourneyAdminContext&, const TAdminCall&)) {
    return [trny, handler](const TAdminCall& call) { handler(trny, call); };
  };
  list.AddCommand("TournamentsInit", with(TournamentsInit));
  // The grid command needs only the session, so it takes no context.
  list.AddCommand("TournamentsGrid", [](const TAdminCall& call) {
    ChangeGridColumns(call, "TournamentsGrid", kGridKey, Columns(call.session));
  });
  list.AddCommand("TournamentsEditRequest", with(TournamentsEditRequest));
  list.AddCommand("TournamentsEdit", with(TournamentsEdit));
  list.AddCommand("TournamentsDelete", with(TournamentsDelete));
  list.AddCommand("TournamentsImport", with(TournamentsImport));
  list.AddCommand("TournamentsExport", with(TournamentsExport));
  list.AddCommand("TournamentsAction", with(TournamentsAction));
  list.AddCommand("TournamentsMessage", with(TournamentsMessage));
  list.AddCommand("TournamentsView", with(TournamentsView));
  list.AddCommand("TournamentsPick", with(TournamentsPick));
  list.AddCommand("TournamentsRegister", with(TournamentsRegister));
  list.AddCommand("TournamentsUnregister", with(TournamentsUnregister));
  list.AddCommand("TournamentsRemoveNoShows", with(TournamentsRemoveNoShows));
  list.AddCommand("BlindsExport", [](const TAdminCall& call) {
    ExportStructure(call, call.Arg("Blinds"), ", ", "Blinds saved to ");
  });
  list.AddCommand("BlindsImport", [](const TAdminCall& call) {
    ImportStructure(call, ", ", CheckBlinds, "BlindsImport", "Blinds", "Blinds loaded from ",
                    " is not a valid blinds schedule file");
  });
  list.AddCommand("PayoutExport", [](const TAdminCall& call) {
    ExportStructure(call, call.Arg("Payout"), "|", "Payouts saved to ");
  });
  list.AddCommand("PayoutImport", [](const TAdminCall& call) {
    ImportStructure(call, "|", CheckPayout, "PayoutImport", "Payout", "Payouts loaded from ",
                    " is not a valid payout structure file");
  });
  // The feed is registered under the same name that TrnyGridUpdate's queue uses.
  SetUpdateFeed("TournamentsUpdate",
                [trny](const std::string& command, const std::string& key) { TournamentsFeed(trny, command, key); });
  // There is one TTourneyPoll for each binding, shared by this lambda and, after the first pass,
  // by the runners' listener.
  SetUpdatePoll("Tournaments", [trny, poll = std::make_shared<TTourneyPoll>()] { PollTourneys(trny, poll); });
}

}  // namespace vl
