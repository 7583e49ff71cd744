// The lists family: the blacklist editor and the e-mail list editor, with
// their live updates.

#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_shared.h"
#include "admin/admin_status.h"
#include "core/helpers/datetime.h"
#include "core/helpers/strings.h"
#include "core/objects/gui_update.h"
#include "integration/mail/email_lists.h"
#include "integration/mail/send_mail.h"
#include "platform/clock.h"
#include "web/connect/blacklist.h"

namespace vl {

namespace {

// ---- Blacklist.

TAdminOut BlacklistUpdate(const std::string& id, const std::string& action, const TBlacklistFields* f) {
  // With f null, every column is sent with a default-constructed TBlacklistFields, so a "Del"
  // packet has the same field names as an "Add" or "Ref" and only the ID and Action matter.
  TAdminOut out("BlacklistUpdate");
  out.Str("ID", id).Str("Action", action);
  const TBlacklistFields none;
  const TBlacklistFields& v = f ? *f : none;
  out.Str("Player", v.Player).Str("Date", v.Date).Str("IP", v.IP).Str("PC", v.PC).Str("Match", v.Match).Str("Note", v.Note);
  return out;
}

}  // namespace

// Every console showing the blacklist sees the change.
void SendBlacklistUpdate(const TBlacklist& blacklist, const std::string& id, const std::string& action) {
  // The entry is looked up again after the change rather than trusting the caller's action: if the
  // id is gone, the update goes out as "Del" with no fields, whatever action was asked.
  auto entry = blacklist.List().GetKeyObject(id);
  TBlacklistFields fields;
  if (entry) fields = entry->Fields();
  // Goes to every console in the blacklist family, scoped by the acctBlacklist key, not only to
  // the console that made the change.
  AdminSessionList().SendToFamily(afBlacklist, "acctBlacklist",
                                  BlacklistUpdate(id, entry ? action : "Del", entry ? &fields : nullptr).Text());
}

namespace {

void BlacklistInit(const TBlacklist& blacklist, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // The read check comes before the lock and the snapshot, so a refused console never reaches
  // SetFamilyOk for this family.
  if (!s.ReadOk("acctBlacklist", "Blacklist")) return;
  // The initial list and the family flag that admits later updates are both set under the
  // session's family lock, so a sender that takes the same lock sees neither or both.
  std::lock_guard hold(s.FamilyLock(afBlacklist));
  // Parallel column arrays: index i of each array belongs to the same entry, in snapshot order.
  std::vector<std::string> id, date, player, ip, pc, match, note;
  for (const auto& entry : blacklist.List().Snapshot()) {
    const TBlacklistFields f = entry->Fields();
    id.push_back(entry->ID());
    date.push_back(f.Date);
    player.push_back(f.Player);
    ip.push_back(f.IP);
    pc.push_back(f.PC);
    match.push_back(f.Match);
    note.push_back(f.Note);
  }
  s.Send(TAdminOut("BlacklistInit")
             .Arr("ID", id)
             .Arr("Date", date)
             .Arr("Player", player)
             .Arr("IP", ip)
             .Arr("PC", pc)
             .Arr("Match", match)
             .Arr("Note", note));
  s.SetFamilyOk(afBlacklist);
}

// Reads the six editable columns from the packet as sent; the add lambda fills an empty Date and
// Match afterwards, while Edit passes them unchanged.
TBlacklistFields FieldsOf(const TAdminCall& call) {
  TBlacklistFields f;
  f.Date = call.Arg("Date");
  f.Player = call.Arg("Player");
  f.IP = call.Arg("IP");
  f.PC = call.Arg("PC");
  f.Match = call.Arg("Match");
  f.Note = call.Arg("Note");
  return f;
}

// Problems are collected rather than stopping at the first, so a batch is partly applied. The file
// is saved once at the end, and all problems are answered together. An unknown Action changes
// nothing and sends nothing.
void BlacklistAction(TBlacklist& blacklist, const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctBlacklist", "Blacklist")) return;
  const std::string action = call.Arg("Action");
  std::vector<std::string> problems;
  bool changed = false;
  // Entries with no player, address or machine would bar everyone: the
  // blacklist refuses them, and the refusal is answered.
  auto add = [&](TBlacklistFields f) {
    // An empty Date becomes the current local time from FormatDateTime(16, NowLocal()).
    if (f.Date.empty()) f.Date = FormatDateTime(16, NowLocal());
    if (f.Match.empty()) f.Match = "Any";
    const TBlacklist::TAddResult added = blacklist.AddEntry(std::move(f));
    // A refused entry only adds its error text; no update is sent and changed is left as it was.
    if (!added.error.empty()) return problems.push_back(added.error);
    changed = true;
    // Each accepted entry is broadcast under the id that AddEntry assigned.
    SendBlacklistUpdate(blacklist, added.id, "Add");
  };
  if (action == "AddAccounts") {
    // One entry per account name, each matched "Any" and sharing the single Note argument.
    for (const std::string& player : call.List("Accounts")) {
      TBlacklistFields f;
      f.Player = player;
      f.Match = "Any";
      f.Note = call.Arg("Note");
      add(std::move(f));
    }
  } else if (action == "AddConnections") {
    for (const std::string& id : call.List("IDs")) {
      // A missing connectionValues link is treated like an unknown id, so every id gets its own
      // not-found line.
      const std::optional<TConnSessionValues> v = links.connectionValues ? links.connectionValues(id) : std::nullopt;
      if (!v) {
        problems.push_back("Session ID not found: " + id);
        continue;
      }
      TBlacklistFields f;
      // Only the columns flagged exactly "Yes" are copied from the live session. For example,
      // Player=Yes and IP=No gives an entry with only the player name. An empty Match is later
      // defaulted to "Any" by the add lambda.
      if (call.Arg("Player") == "Yes") f.Player = v->player;
      if (call.Arg("IP") == "Yes") f.IP = v->ip;
      if (call.Arg("PC") == "Yes") f.PC = v->pc;
      f.Match = call.Arg("Match");
      f.Note = call.Arg("Note");
      add(std::move(f));
    }
  } else if (action == "Add") {
    add(FieldsOf(call));
  } else if (action == "Edit") {
    // Existence is checked first so that a missing id gets its own message instead of whatever
    // EditEntry would report.
    const std::string id = call.Arg("BLID");
    if (!blacklist.List().IsObject(id)) {
      problems.push_back("Blacklist entry not found for ID \"" + id + "\"");
    } else if (const std::string error = blacklist.EditEntry(id, FieldsOf(call)); !error.empty()) {
      problems.push_back(error);
    } else {
      changed = true;
      // "Ref" tells consoles to refresh the row in place.
      SendBlacklistUpdate(blacklist, id, "Ref");
    }
  } else if (action == "Remove") {
    // Every id is tried; unknown ones are noted and the rest are still removed.
    for (const std::string& id : call.List("BLIDs")) {
      if (!blacklist.RemoveEntry(id)) {
        problems.push_back("Blacklist entry not found for ID \"" + id + "\"");
        continue;
      }
      changed = true;
      SendBlacklistUpdate(blacklist, id, "Del");
    }
  }
  // Saved once per request and only after a change. A save failure joins the problems, but the
  // in-memory changes and the updates already broadcast stay.
  if (changed) {
    if (const std::string error = blacklist.Save(); !error.empty()) problems.push_back(error);
  }
  // When everything succeeds, the requester gets nothing back beyond the family updates it also
  // receives.
  if (!problems.empty()) s.SendLines(problems);
}

// ---- E-mail lists.

void EMailListsInit(const TEMailLists& emailLists, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Showing the lists needs read access to both the addresses and the list editor.
  if (!s.ReadOk("acctEmail", "Email") || !s.ReadOk("acctEmailList", "Email List")) return;
  std::lock_guard hold(s.FamilyLock(afEMailLists));
  std::vector<std::string> names;
  TAdminOut out("EMailListsInit");
  std::vector<std::string> lists;
  // Names is one array, and each list's text goes in its own field, List1 to ListN, numbered from
  // 1 in snapshot order. For example, two lists give Names [a, b], List1 and List2.
  for (const auto& list : emailLists.List().Snapshot()) {
    names.push_back(list->ID());
    lists.push_back(list->EList());
  }
  out.Arr("Names", names);
  for (std::size_t i = 0; i < lists.size(); ++i) out.Str("List" + std::to_string(i + 1), lists[i]);
  s.Send(out);
  s.SetFamilyOk(afEMailLists);
}

void SendEMailListUpdate(const std::string& name, const std::string& action, const std::string& list) {
  // Goes to the whole e-mail list family with an empty key, unlike the blacklist's acctBlacklist
  // scope.
  AdminSessionList().SendToFamily(
      afEMailLists, "", TAdminOut("EMailListsUpdate").Str("Name", name).Str("Action", action).Str("List", list).Text());
}

void EMailListsAction(TEMailLists& emailLists, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Only write access is checked here; reading the lists is checked in EMailListsInit.
  if (!s.WriteOk("acctEmailList", "Email List", "You do not have write access to email list functions")) return;
  const std::string action = call.Arg("Action");
  const std::string name = call.Arg("Name");
  const std::string list = call.Arg("List");
  std::string error;
  if (action == "Add") {
    // AddList and SetList return error text, or an empty string on success.
    error = emailLists.AddList(name, list);
  } else if (action == "Ref") {
    error = emailLists.SetList(name, list);
  } else if (action == "Del") {
    if (!emailLists.RemoveList(name)) error = "Error: EMail list \"" + name + "\" not found";
  } else {
    // An unknown Action returns silently: no answer, no update, no save.
    return;
  }
  if (!error.empty()) return s.SendMessage(error);
  // A "Del" update carries an empty List.
  SendEMailListUpdate(name, action, action == "Del" ? std::string() : list);
  // A save failure is reported only to the requester, after the update has already reached every
  // console.
  if (const std::string saved = emailLists.Save(); !saved.empty()) s.SendMessage(saved);
}

// ---- Player connections.

std::vector<std::string> ConnRow(TAdminSession& s, const TConnSessionValues& v) {
  // Columns come from TConnSettings::Props, the same order ConnectionsInit uses for its headers,
  // so row cells line up with the headings. A column whose AdminKey the viewer cannot read shows
  // "?".
  TConnSettings columns;
  columns.LoadFrom(v);
  std::vector<std::string> row;
  for (const TConnProp& p : columns.Props()) row.push_back(s.CanRead(p.AdminKey) ? p.Value : "?");
  return row;
}

void ConnectionsInit(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::lock_guard hold(s.FamilyLock(afConnections));
  // A default TConnSettings is used only for its column headings and numeric flags, not for
  // values.
  const TConnSettings columns;
  std::vector<std::string> headers, numbers;
  for (const TConnProp& p : columns.Props()) {
    headers.emplace_back(p.heading);
    numbers.push_back(p.isNum() ? "Yes" : "No");
  }
  TAdminOut out("ConnectionsInit");
  out.Arr("Headers", headers).Arr("Numbers", numbers);
  // Rows are numbered Values1, Values2, and so on, and Count is the last number. With no
  // connections link, Count is 0 and no rows are sent.
  int n = 0;
  if (links.connections) {
    for (const TConnSessionValues& v : links.connections()) out.Arr("Values" + std::to_string(++n), ConnRow(s, v));
  }
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afConnections);
}

void ConnectionsFeed(const TAdminLinks& links, const std::string& command, const std::string& id) {
  // For "Del", or when the link is missing, no values are fetched. A session that has vanished
  // before the lookup also yields no values, so its update is sent as "Del".
  const std::optional<TConnSessionValues> v =
      command == "Del" || !links.connectionValues ? std::nullopt : links.connectionValues(id);
  // The row is rebuilt for each console because each console's rights mask different columns.
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afConnections));
    // Consoles that have not finished ConnectionsInit are skipped. The flag is checked under the
    // same family lock that ConnectionsInit holds while sending the grid.
    if (!s->FamilyOk(afConnections)) continue;
    TAdminOut out("ConnectionsUpdate");
    out.Str("ID", id).Str("Action", v ? command : "Del");
    if (v) out.Arr("Values", ConnRow(*s, *v));
    s->Send(out);
  }
}

void ConnectionsMessage(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("connMessageButton", "Message")) return;
  if (!links.messageConnection) return s.SendMessage("Player messages are not available");
  // Each id is tried and its false result is not counted; "Message sent" is answered however many
  // ids matched.
  for (const std::string& id : call.List("Connections")) links.messageConnection(id, call.Arg("Message"));
  s.SendMessage("Message sent");
}

void ConnectionsTerminate(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("connTerminateButton", "Terminate")) return;
  if (!links.terminateConnection) return s.SendMessage("Terminating player sessions is not available");
  std::vector<std::string> lines;
  // For example, three ids with one unknown give one not-found line and then "Sessions terminated:
  // 2".
  int ended = 0;
  for (const std::string& id : call.List("Connections")) {
    if (links.terminateConnection(id))
      ++ended;
    else
      lines.push_back("Session ID not found: " + id);
  }
  lines.push_back("Sessions terminated: " + std::to_string(ended));
  s.SendLines(lines);
}

void ConnectionsSearch(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.ReadOk("connSearchButton", "Search", "You do not have access to the Search feature")) return;
  const std::string player(Trim(call.Arg("Player")));
  // A blank or all-space name gets no answer at all.
  if (player.empty()) return;
  if (!links.searchPlayer) return s.SendMessage("The player search is not available");
  // Bold tags are stripped, <br> becomes a newline and trailing newlines are dropped. For example,
  // "a<br><b>b</b><br>" becomes "a\nb".
  std::string text = ReplaceAll(ReplaceAll(links.searchPlayer(player), "<b>", ""), "</b>", "");
  text = ReplaceAll(text, "<br>", "\n");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  s.SendMessage(text);
}

void ConnectionsDebug(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.ReadOk("connDebugButton", "Debug", "You do not have read access to the Debug feature")) return;
  const std::string id = call.Arg("Connection");
  // On success nothing is sent now; the client's answer arrives later through SendConnectionDebug,
  // addressed by this session's ID. A missing link is reported as not found.
  if (!links.debugConnection || !links.debugConnection(id, s.ID())) s.SendMessage("Session ID not found: " + id);
}

void LobbyMessage(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("sysMessageButton", "Message")) return;
  const std::string message(Trim(call.Arg("Message")));
  if (message.empty()) return s.SendMessage("Error: No message specified");
  // An onlineSinceUtc of 0 means offline, and a missing link of either kind is reported the same
  // way.
  if (!links.onlineSinceUtc || links.onlineSinceUtc() == 0 || !links.lobbyChat)
    return s.SendMessage("Error: Game server is not running");
  links.lobbyChat(message);
  s.SendMessage("Message broadcast to lobby chat");
}

}  // namespace

// A client's answer to ConnectionsDebug, for the console that asked.
void SendConnectionDebug(const std::string& adminID, const std::string& sessionID, const std::string& info) {
  // The answer is dropped if the asking console has gone or is no longer logged in.
  const TAdminSessionPtr s = AdminSessionList().Get(adminID);
  if (s && s->LoggedIn()) s->Send(TAdminOut("ConnectionsDebug").Str("ID", sessionID).Str("Info", info));
}

// One mail to the addresses, or one to each address of To; sent on this
// console's thread, which waits for the mail server.
void EMailListsSend(TMailSender& sender, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // Sending needs both read access to addresses and write access to the list editor.
  if (!s.ReadOk("acctEmail", "Email", "You do not have access to account email addresses")) return;
  if (!s.WriteOk("acctEmailList", "Email List", "You do not have write access to email list functions")) return;
  TListMail mail;
  mail.to = call.Arg("To");
  mail.cc = call.Arg("CC");
  mail.bcc = call.Arg("BCC");
  mail.subject = call.Arg("Subject");
  mail.body = call.Arg("Body");
  // Only an exact "Yes" sends one mail per To address; anything else sends a single mail.
  mail.separate = call.Arg("Separate") == "Yes";
  s.SendMessage(ListMailAnswer(sender.SendList(CurrentMailSettings(), mail)));
}

// Handlers keep references to objects reached through connect, so those objects must stay alive
// while the commands can run.
void AddListCommands(TAdminSessions& list, const TAdminConnectContext& connect) {
  TBlacklist& blacklist = connect.blacklist;
  TEMailLists& emailLists = connect.emailLists;
  list.AddCommand("EMailListsSend",
                  [&sender = connect.mailSender](const TAdminCall& call) { EMailListsSend(sender, call); });
  const TAdminLinks& links = connect.links;
  // The with helper adapts a plain function that takes links first into a command handler, sharing
  // the one links reference.
  const auto with = [&links](void (*handler)(const TAdminLinks&, const TAdminCall&)) {
    return [&links, handler](const TAdminCall& call) { handler(links, call); };
  };
  list.AddCommand("ConnectionsInit", with(ConnectionsInit));
  list.AddCommand("ConnectionsMessage", with(ConnectionsMessage));
  list.AddCommand("ConnectionsTerminate", with(ConnectionsTerminate));
  list.AddCommand("ConnectionsSearch", with(ConnectionsSearch));
  list.AddCommand("ConnectionsDebug", with(ConnectionsDebug));
  list.AddCommand("LobbyMessage", with(LobbyMessage));
  // The feed is registered under "ConnectionsUpdate", and ConnectionsFeed turns each command and
  // id pair into per-console updates.
  SetUpdateFeed("ConnectionsUpdate",
                [&links](const std::string& command, const std::string& id) { ConnectionsFeed(links, command, id); });
  list.AddCommand("BlacklistInit", [&blacklist](const TAdminCall& call) { BlacklistInit(blacklist, call); });
  list.AddCommand("BlacklistAction",
                  [&blacklist, &links](const TAdminCall& call) { BlacklistAction(blacklist, links, call); });
  list.AddCommand("EMailListsInit", [&emailLists](const TAdminCall& call) { EMailListsInit(emailLists, call); });
  list.AddCommand("EMailListsAction",
                  [&emailLists](const TAdminCall& call) { EMailListsAction(emailLists, call); });
}

}  // namespace vl
