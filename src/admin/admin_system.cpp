// The system family: the settings screen with the player client's colour
// theme, server start and stop, server information and threads, the
// rights-profile editor, the admin connections list, and the two log views.

#include <algorithm>
#include <functional>
#include <mutex>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "admin/admin_commands.h"
#include "admin/admin_data.h"
#include "integration/mail/email_lists.h"
#include "lang/lang_list.h"
#include "lang/language_db.h"
#include "admin/admin_shared.h"
#include "admin/admin_tourney.h"
#include "ring/ring_games.h"
#include "web/connect/blacklist.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "core/settings/setting_change.h"
#include "core/settings/settings_table.h"
#include "platform/process_info.h"

namespace vl {

namespace {

std::string YesNoText(bool b) { return b ? "Yes" : "No"; }

// ---- Settings.

const char* EditorName(TEditType type) {
  // Maps the setting's edit type to the editor name sent to the console. etNone, and any value
  // outside the listed cases, falls through to "None".
  switch (type) {
    case etBool: return "Bool";
    case etColor: return "Color";
    case etCurrency: return "Currency";
    case etFile: return "File";
    case etFolder: return "Folder";
    case etGraphic: return "Graphic";
    case etHash: return "Hash";
    case etLookup: return "Lookup";
    case etMemo: return "Memo";
    case etPick: return "Pick";
    case etText: return "Text";
    case etNone: break;
  }
  return "None";
}

// Sends one parallel array per column, with one entry per non-heading setting in display order. An
// unreadable setting keeps its key, description and help but gets an empty value and Rights "No".
// Feature is always empty. LiveEdit is "Yes" unless the setting is offline-only, and SMEdit is
// "Yes" unless it is manager-only.
void SystemInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::vector<std::string> key, value, desc, help, feature, live, sm, rights;
  for (const TSysVar* var : Settings().DisplayList()) {
    if (var->IsHeading()) continue;
    const bool readable = s.CanRead("sys" + var->Key());
    key.push_back(var->Key());
    value.push_back(readable ? var->DisplayValue() : std::string());
    desc.push_back(var->Desc());
    help.push_back(var->Help());
    feature.emplace_back();
    live.push_back(YesNoText(!var->OfflineOnly()));
    sm.push_back(YesNoText(!var->ManagerOnly()));
    rights.push_back(YesNoText(readable));
  }
  s.Send(TAdminOut("SystemInit")
             .Num("Count", static_cast<std::int64_t>(key.size()))
             .Arr("Key", key)
             .Arr("Value", value)
             .Arr("Desc", desc)
             .Arr("Help", help)
             .Arr("Feature", feature)
             .Arr("LiveEdit", live)
             .Arr("SMEdit", sm)
             .Arr("Rights", rights));
}

// The edit check's refusal for a setting the operator reads (write false)
// or changes (write true); "" when allowed.
std::string EditRefusal(const TAdminSession& s, const TSysVar& var, bool write) {
  // The change rules are checked first, so a setting barred by ChangeAccessMessage is refused with
  // that text even to a session holding its right. After that, read and, for a write, write access
  // to "sys" plus the key are checked.
  if (std::string refusal = ChangeAccessMessage(var, TChangeSource::kConsole, GlobalVar().Running()); !refusal.empty())
    return refusal;
  const std::string right = "sys" + var.Key();
  if (!s.CanRead(right)) return "You do not have read or write access to this property";
  if (write && !s.CanWrite(right)) return "You do not have write access to this property";
  return {};
}

// The edit check; the setting when the operator may go on, else null after
// the refusal was sent.
TSysVar* EditCheck(TAdminSession& s, const std::string& key, bool write) {
  // A heading is reported with the same message as an unknown key.
  TSysVar* var = Settings().Find(key);
  if (var == nullptr || var->IsHeading()) {
    s.SendMessage("System setting not found");
    return nullptr;
  }
  if (const std::string refusal = EditRefusal(s, *var, write); !refusal.empty()) {
    s.SendMessage(refusal);
    return nullptr;
  }
  return var;
}

// Together with IsCommaList, sets the IsList and CommaSep flags sent for memo settings. The three
// comma lists are a subset of these five keys.
bool IsListSetting(std::string_view key) {
  return key == "APIWhitelist" || key == "ChatEmoticons" || key == "ChatFilter" || key == "DupeIPWhitelist" ||
         key == "MaxWhitelist";
}
bool IsCommaList(std::string_view key) {
  return key == "APIWhitelist" || key == "DupeIPWhitelist" || key == "MaxWhitelist";
}

std::vector<std::string> PickList(std::string_view key) {
  // Keys containing "PostFlop" or "Postflop" get the pot-fraction choices. Every other pick
  // setting gets the big-blind sizes.
  if (key.find("PostFlop") != std::string_view::npos || key.find("Postflop") != std::string_view::npos)
    return {"Min", "20%", "25%", "30%", "33%", "35%", "40%", "45%", "50%", "55%",
            "60%", "65%", "67%", "70%", "75%", "80%", "Pot", "Max"};
  return {"Min", "2½bb", "3bb", "3½bb", "4bb", "4½bb", "5bb", "5½bb", "6bb", "Pot", "Max"};
}

void SystemEditRequest(const TAdminCall& call) {
  // Opening the editor needs only read access. SystemEdit checks write access when the value comes
  // back.
  TSysVar* var = EditCheck(call.session, call.Arg("Key"), false);
  if (var == nullptr) return;
  TAdminOut out("SystemEdit");
  const char* editor = EditorName(var->EditType());
  // A secret is never sent; its mask comes back when it is left alone.
  const std::string value = var->IsSecret() && !var->GetsValue().empty() ? kSecretMask : var->GetsValue();
  out.Str("Key", var->Key()).Str("Desc", var->Desc()).Str("Value", value).Str("Type", editor);
  // Pick choices are added only for etPick, and the two list flags only for etMemo.
  if (var->EditType() == etPick) out.Arr("Pick", PickList(var->Key()));
  if (var->EditType() == etMemo)
    out.Str("IsList", YesNoText(IsListSetting(var->Key()))).Str("CommaSep", YesNoText(IsCommaList(var->Key())));
  call.session.Send(out);
}

void SystemEdit(const TAdminCall& call) {
  TSysVar* var = EditCheck(call.session, call.Arg("Key"), true);
  if (var == nullptr) return;
  std::string value = call.Arg("Value");
  // The mask of a secret means "unchanged".
  if (var->IsSecret() && value == kSecretMask) return;
  // ChangeSetting returns refusal text or an empty string. Only a refusal is answered here.
  const std::string refusal = Settings().ChangeSetting(*var, std::move(value), TChangeSource::kConsole);
  if (!refusal.empty()) call.session.SendMessage(refusal);
}

// The player client's colour theme, in the order of the console's dialog.
constexpr TVarType kThemeColors[] = {
    vtClientColorBackground, vtClientColorBackgroundText, vtClientColorWindow,   vtClientColorWindowText,
    vtClientColorList,       vtClientColorListText,       vtClientColorListDisabled, vtChatColorAdmin,
    vtChatColorSystem,       vtChatColorDealer,           vtChatColorPlayer,     vtChatColorObserver,
    vtClientColorButton,     vtClientColorButtonBorder,   vtClientColorButtonText, vtClientColorButtonDisabled};

// "Get" answers the descriptions and values (empty where the operator may
// not read the setting). "Set" stores each colour that differs, each as the
// settings editor would; every change is checked (rights, and validity while
// the game server runs) before the first is stored, so a refused theme
// leaves every colour as it was.
void SystemColorTheme(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action == "Get") {
    std::vector<std::string> names, colors;
    for (TVarType vt : kThemeColors) {
      const TSysVar& var = SysVar(vt);
      names.push_back(var.Desc());
      colors.push_back(s.CanRead("sys" + var.Key()) ? var.GetsValue() : std::string());
    }
    return s.Send(TAdminOut("SystemColorTheme")
                      .Num("Count", static_cast<std::int64_t>(names.size()))
                      .Arr("Setting", names)
                      .Arr("Color", colors));
  }
  if (action != "Set") return;
  // Exactly 16 colours are required, one per kThemeColors entry and in the same order. Any other
  // count is refused before anything is checked.
  const std::vector<std::string> colors = call.List("Color");
  if (colors.size() != std::size(kThemeColors))
    return s.SendMessage("The colour theme needs " + std::to_string(std::size(kThemeColors)) + " colours");
  std::vector<std::pair<TSysVar*, std::string>> changes;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    TSysVar& var = SysVar(kThemeColors[i]);
    // An unchanged colour is skipped, so it needs no write right and is not validated.
    if (colors[i] == var.GetsValue()) continue;
    if (const std::string refusal = EditRefusal(s, var, true); !refusal.empty())
      return s.SendMessage(var.Desc() + ": " + refusal);
    // Colours are validated here only while the game server runs.
    if (GlobalVar().Running()) {
      if (const std::string invalid = var.Validate(colors[i]); !invalid.empty()) return s.SendMessage(invalid);
    }
    changes.emplace_back(&var, colors[i]);
  }
  // Each checked value is moved into ChangeSetting. The first refusal is sent and ends the loop.
  for (auto& [var, value] : changes) {
    if (const std::string refusal = Settings().ChangeSetting(*var, std::move(value), TChangeSource::kConsole);
        !refusal.empty())
      return s.SendMessage(refusal);
  }
}

// Every console that may read a setting sees its changes.
class TConsoleSettingFeed final : public ISettingListener {
 public:
  // The text is built once per change. Each logged-in session gets it only if it can read "sys"
  // plus the key, the same right that hides values in SystemInit.
  void SettingChanged(const TSysVar& var, TChangeSource) override {
    const std::string text = TAdminOut("SystemUpdate").Str("Key", var.Key()).Str("Value", var.DisplayValue()).Text();
    const std::string right = "sys" + var.Key();
    AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) {
      if (s.CanRead(right)) s.SendText(text);
    });
  }
};

// ---- Server.

void ServerStart(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // A session without the write right is also sent the current status message, as it is when the
  // server is already online.
  if (!s.WriteOk("sysStartButton", "Start")) return s.Send(StatusMessage());
  if (GlobalVar().Running()) {
    s.SendMessage("Poker server is already online");
    return s.Send(StatusMessage());
  }
  // An unset start link is refused before the ring-games queue is touched.
  if (!links.startServer) return s.SendMessage("Server start is not available");
  // The ring-games grid queue gets "Pause" with key "*" before the start and "Resume" after it,
  // whether or not the start returned an error.
  GUIUpdateQueue("RingGamesUpdate").QueueAdd("Pause", "*");
  const std::string error = links.startServer();
  GUIUpdateQueue("RingGamesUpdate").QueueAdd("Resume", "*");
  // On success no answer is sent here. Only an error is sent, followed by the status message.
  if (!error.empty()) {
    s.SendMessage(error);
    s.Send(StatusMessage());
  }
}

// Follows ServerStart: it needs the write right on sysStopButton, is refused when already offline,
// and brackets the stop with the same Pause and Resume.
void ServerStop(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("sysStopButton", "Stop")) return s.Send(StatusMessage());
  if (!GlobalVar().Running()) {
    s.SendMessage("Poker server is already offline");
    return s.Send(StatusMessage());
  }
  if (!links.stopServer) return s.SendMessage("Server stop is not available");
  GUIUpdateQueue("RingGamesUpdate").QueueAdd("Pause", "*");
  const std::string error = links.stopServer(false);
  GUIUpdateQueue("RingGamesUpdate").QueueAdd("Resume", "*");
  if (!error.empty()) {
    s.SendMessage(error);
    s.Send(StatusMessage());
  }
}

// Needs no right. LogMax is sent as the stored text of the setting.
void ServerInfo(const TAdminCall& call) {
  call.session.Send(TAdminOut("ServerInfo")
                        .Str("SessionID", call.session.ID())
                        .Str("Version", "7.31")
                        .Str("Is64Bit", "No")
                        .Str("LogMax", SysVar(vtLogMaxItems).GetsValue()));
}

void SystemThreads(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.CanRead("sysThreads")) return s.SendMessage("You do not have access to show threads");
  std::vector<std::string> ids, names;
  for (const TThreadInfo& thread : ProcessThreads()) {
    ids.push_back(thread.id);
    // An empty thread name is shown as "kernel thread".
    names.push_back(thread.name.empty() ? "kernel thread" : thread.name);
  }
  s.Send(TAdminOut("SystemThreads").Num("Count", static_cast<std::int64_t>(ids.size())).Arr("ID", ids).Arr("Name", names));
}

// ---- Databases.

void VacuumDatabases(const TAdminConnectContext& connect, TRingGamesStore& ringStore, TTournamentsStore& tourneyStore,
                     const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("VacuumDB", "Vacuum Databases")) return;
  // Each requested name is matched exactly against the table below. An unknown name adds a line
  // and the remaining names still run, and all the lines are sent together at the end.
  const std::vector<std::string> names = call.List("Databases");
  if (names.empty()) return s.SendMessage("No databases specified");
  // Each entry returns an empty string on success or error text, and that text becomes the line
  // for its database.
  const std::vector<std::pair<std::string, std::function<std::string()>>> stores = {
      {"Accounts.db", [] { return AccountsManager().Vacuum(); }},
      {"AdminData.db", [&connect] { return connect.prefs.Vacuum(); }},
      {"Blacklist.db", [&connect] { return connect.blacklist.Vacuum(); }},
      {"EMailLists.db", [&connect] { return connect.emailLists.Vacuum(); }},
      {"Language.db", [&connect] { return connect.languageStore.Vacuum(); }},
      {"PlayerData.db", [] { return AccountsManager().PlayerStore().Vacuum(); }},
      {"RingGames.db", [&ringStore] { return ringStore.Vacuum(); }},
      {"System.db", [] { return Settings().Store().Vacuum(); }},
      {"Tournaments.db", [&tourneyStore] { return tourneyStore.Vacuum(); }},
  };
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    auto it = std::find_if(stores.begin(), stores.end(), [&](const auto& store) { return store.first == name; });
    if (it == stores.end()) {
      lines.push_back("Unknown database: " + name);
      continue;
    }
    const std::string error = it->second();
    // For example, RingGames.db and Foo.db give "RingGames.db successfully vacuumed" and "Unknown
    // database: Foo.db".
    lines.push_back(error.empty() ? name + " successfully vacuumed" : error);
  }
  s.SendLines(lines);
}

// ---- Rights profiles.

void RightsInit(const TAdminRights& catalogue, const TAdminCall& call) {
  // Needs no right. For each of the seven families it sends two parallel arrays of the catalogue's
  // keys and labels, such as SysKey and SysProp.
  TAdminOut out("AdminRightsInit");
  const std::pair<TAdminRights::TFamily, const char*> families[] = {
      {TAdminRights::rfSys, "Sys"},   {TAdminRights::rfRing, "Ring"}, {TAdminRights::rfTrny, "Trny"},
      {TAdminRights::rfAcct, "Acct"}, {TAdminRights::rfConn, "Conn"}, {TAdminRights::rfLog, "Log"},
      {TAdminRights::rfLang, "Lang"}};
  for (const auto& [family, name] : families) {
    const TRightsFamily f = catalogue.Family(family);
    out.Arr(std::string(name) + "Key", f.keys).Arr(std::string(name) + "Prop", f.labels);
  }
  call.session.Send(out);
}

void RightsProfiles(const TAdminRights& catalogue, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.ReadOk("sysAdminButton", "Admin")) return;
  const std::vector<std::string> names = catalogue.ProfileNames();
  TAdminOut out("AdminRightsProfiles");
  out.Arr("Profiles", names);
  // Profiles are numbered from 1 in ProfileNames order, so the first profile's rights go in
  // Rights1. Stored text is re-read and written out as a JSON object, and an empty value is sent
  // as {}.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string rights = catalogue.GetRights(names[i]);
    out.Raw("Rights" + std::to_string(i + 1), rights.empty() ? "{}" : JsonObject(ReadJsonObject(rights, true)));
  }
  s.Send(out);
}

void RightsSet(TAdminRights& catalogue, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("sysAdminButton", "Admin")) return;
  const std::string profile(call.Arg("Profile"));
  // An empty profile name is ignored without an answer.
  if (profile.empty()) return;
  // Stored as a flat object of key to right, whatever form it came in.
  const TNameValues rights = ReadJsonObject(call.Arg("Rights"), true);
  // An object with no entries is stored as an empty string, which RightsProfiles sends back as {}.
  catalogue.SetRights(profile, rights.empty() ? std::string() : JsonObject(rights));
}

// ---- Admin connections.

const char* const kAconnKeys[] = {"aconnID",      "aconnAdmin",    "aconnIP",        "aconnProxy",
                                  "aconnCreated", "aconnLoggedIn", "aconnLastAction"};

// Returns one value per kAconnKeys entry, in the same order, with "?" wherever the viewer lacks
// that key's right. Login is blank until the session is logged in with a recorded time.
std::vector<std::string> AconnValues(const TAdminSession& viewer, const TAdminSession& s) {
  const TDateTime login = s.LoggedInAt();
  const std::string values[] = {s.ID(),
                                s.UserName(),
                                s.IP(),
                                s.ProxyIP(),
                                FormatDateTime(16, s.Created()),
                                s.LoggedIn() && login != 0 ? FormatDateTime(16, login) : std::string(),
                                FormatDateTime(16, s.LastAction())};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < std::size(kAconnKeys); ++i) out.push_back(viewer.CanRead(kAconnKeys[i]) ? values[i] : "?");
  return out;
}

void AdminConnectionsInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  // The family lock is held while the list is sent and the family marked ok. AdminConnectionsFeed
  // takes the same lock and skips sessions not yet marked, so no update can reach this session
  // before its initial list.
  std::lock_guard hold(s.FamilyLock(afAdminConnections));
  TAdminOut out("AdminConnectionsInit");
  // The seven headers match the seven values per row. Numbers holds "No" for each column.
  out.Arr("Headers", {"SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"})
      .Arr("Numbers", std::vector<std::string>(7, "No"));
  int n = 0;
  // Rows are numbered Values1 to ValuesN and cover every session, logged in or not, including the
  // viewer's own.
  for (const TAdminSessionPtr& other : AdminSessionList().All()) out.Arr("Values" + std::to_string(++n), AconnValues(s, *other));
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afAdminConnections);
}

// The feed for the "AdminConnectionsUpdate" queue, whose key is a session id. A session that no
// longer exists is sent as "Del" whatever the command. Otherwise each viewer gets the values
// filtered by its own rights.
void AdminConnectionsFeed(const std::string& command, const std::string& id) {
  TAdminSessionPtr subject = AdminSessionList().Get(id);
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afAdminConnections));
    if (!s->FamilyOk(afAdminConnections)) continue;
    TAdminOut out("AdminConnectionsUpdate");
    out.Str("ID", id).Str("Action", command == "Del" || !subject ? "Del" : command);
    if (subject && command != "Del") {
      const std::vector<std::string> values = AconnValues(*s, *subject);
      for (std::size_t i = 0; i < values.size(); ++i) out.Str(kAconnKeys[i], values[i]);
    }
    s->Send(out);
  }
}

void AdminConnectionsMessage(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("aconnMessageButton", "Admin Message")) return;
  // For example, user "ops" sending "restart soon" produces "Message from ops:", a blank line,
  // then "restart soon". Unknown ids are skipped, and the sender gets "Message sent" regardless.
  const std::string text = "Message from " + s.UserName() + ":\n\n" + call.Arg("Message");
  for (const std::string& id : call.List("Connections")) {
    if (auto other = AdminSessionList().Get(id)) other->SendMessage(text);
  }
  s.SendMessage("Message sent");
}

void AdminConnectionsTerminate(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("aconnTerminateButton", "Admin Terminate")) return;
  for (const std::string& id : call.List("Connections")) {
    // Unknown ids are skipped. A listed id equal to the caller's own logs the caller out as well.
    if (auto other = AdminSessionList().Get(id)) other->Logout("Your session has been terminated by " + s.UserName());
  }
}

// ---- Logs.

void LogInit(const TAdminCall& call, bool errors) {
  TAdminSession& s = call.session;
  // Needs logError or logEvent, the same rights InstallLogFeed uses to choose who gets new lines.
  if (!s.ReadOk(errors ? "logError" : "logEvent", errors ? "Error Log" : "Event Log")) return;
  const TAdminFamily family = errors ? afErrors : afEvents;
  std::vector<std::string> lines;
  {
    // The snapshot, the init message and SetFamilyOk all happen under the family lock.
    std::lock_guard hold(s.FamilyLock(family));
    lines = errors ? LogData().ErrorLines() : LogData().EventLines();
    s.Send(TAdminOut(errors ? "ErrorLogInit" : "EventLogInit")
               .Num("Count", static_cast<std::int64_t>(lines.size()))
               .Arr("Log", lines));
    s.SetFamilyOk(family);
  }
}

}  // namespace

// Binds every system command into list. The lambdas capture links, rights and both stores by
// reference, so these must outlive the bound commands; connect itself is copied into the vacuum
// command.
void AddSystemCommands(TAdminSessions& list, const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                       const TRingAdminContext& ring) {
  list.AddCommand("SystemInit", SystemInit);
  list.AddCommand("SystemEditRequest", SystemEditRequest);
  list.AddCommand("SystemEdit", SystemEdit);
  list.AddCommand("SystemColorTheme", SystemColorTheme);
  const TAdminLinks& links = connect.links;
  list.AddCommand("ServerStart", [&links](const TAdminCall& call) { ServerStart(links, call); });
  list.AddCommand("ServerStop", [&links](const TAdminCall& call) { ServerStop(links, call); });
  list.AddCommand("ServerInfo", ServerInfo);
  list.AddCommand("SystemThreads", SystemThreads);
  list.AddCommand("VacuumDatabases",
                  [connect, &ringStore = ring.store, &tourneyStore = tourneys.store](const TAdminCall& call) {
                    VacuumDatabases(connect, ringStore, tourneyStore, call);
                  });
  TAdminRights& rights = connect.rights;
  list.AddCommand("AdminRightsInit", [&rights](const TAdminCall& call) { RightsInit(rights, call); });
  list.AddCommand("AdminRightsProfiles", [&rights](const TAdminCall& call) { RightsProfiles(rights, call); });
  list.AddCommand("AdminRightsSet", [&rights](const TAdminCall& call) { RightsSet(rights, call); });
  list.AddCommand("AdminConnectionsInit", AdminConnectionsInit);
  list.AddCommand("AdminConnectionsMessage", AdminConnectionsMessage);
  list.AddCommand("AdminConnectionsTerminate", AdminConnectionsTerminate);
  list.AddCommand("ErrorLogInit", [](const TAdminCall& call) { LogInit(call, true); });
  list.AddCommand("EventLogInit", [](const TAdminCall& call) { LogInit(call, false); });
  // Runs on every call and replaces the earlier feed for the same queue name.
  SetUpdateFeed("AdminConnectionsUpdate", AdminConnectionsFeed);
  // One feed, however often the commands are bound.
  static std::once_flag feedOnce;
  std::call_once(feedOnce, [] { Settings().AddListener(std::make_shared<TConsoleSettingFeed>()); });
}

}  // namespace vl
