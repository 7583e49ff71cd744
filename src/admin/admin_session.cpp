/*
 * Implements the admin console session and its registry. Each session keeps a queue of outgoing
 * JSON messages that the connection pulls one at a time with ReleasePacket, and holds the
 * logged-in operator, their rights and the per-family flags under its lock. Incoming packets pass
 * a login and SessionID gate and then go to a handler looked up in the registry's command table,
 * which InstallAdminSessions fills. The registry maps session IDs to sessions, hands out snapshots
 * so callers never hold its lock while touching a session, and issues one-time reconnect keys. The
 * grid helpers build each operator's column layout from stored "name|shown|width" entries, cache
 * it in the session and put row values into that order.
 */
#include "admin/admin_session.h"

#include <algorithm>
#include <cctype>

#include "admin/admin_commands.h"
#include "admin/admin_data.h"
#include "admin/admin_links.h"
#include "core/helpers/datetime.h"
#include "core/helpers/net.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/objects/vl_object.h"
#include "rules/random.h"

namespace vl {

// ReadOk sends this text when the caller passes no refusal of its own.
std::string NoReadText(std::string_view feature) {
  return "You do not have access rights to the " + std::string(feature) + " feature";
}

std::string NoWriteText(std::string_view feature) {
  return "You do not have write access to the " + std::string(feature) + " feature";
}

// ---- TAdminSession ----

TAdminSession::TAdminSession(const TWsConnectionPtr& connection, std::string proxyIP, std::string ip, std::string id)
    : id_(std::move(id)),
      ip_(std::move(ip)),
      proxyIP_(std::move(proxyIP)),
      created_(NowLocal()),
      connection_(connection),
      lastSend_(TickCount()),
      lastAction_(created_),
      lastActionTick_(TickCount()) {}

std::string TAdminSession::AddressText() const { return AddressWithProxy(ip_, proxyIP_); }

// These getters return copies taken under the lock, because other threads may change the fields at
// the same time.
std::string TAdminSession::UserName() const {
  std::lock_guard lock(lock_);
  return user_;
}

TDateTime TAdminSession::LastAction() const {
  std::lock_guard lock(lock_);
  return lastAction_;
}

TDateTime TAdminSession::LoggedInAt() const {
  std::lock_guard lock(lock_);
  return loggedIn_;
}

std::uint64_t TAdminSession::LastActionTick() const {
  std::lock_guard lock(lock_);
  return lastActionTick_;
}

// Sends at most one message per call: the front of the queue if it is due, else a Ping if nothing
// went out for over kPingMs, else nothing (false). The text is taken under the lock but sent after
// the lock is released, so a slow socket never blocks threads that are queuing.
bool TAdminSession::ReleasePacket(IWsConnection& via) {
  std::string text;
  {
    std::lock_guard lock(lock_);
    const std::uint64_t now = TickCount();
    // The due times in the queue never decrease, because SendText raises each one to the last, so
    // only the front needs checking.
    if (!queue_.empty() && queue_.front().due <= now) {
      text = std::move(queue_.front().text);
      queue_.pop_front();
    } else if (now - lastSend_ > kPingMs) {
      text = R"({"Command":"Ping"})";
    } else {
      return false;
    }
    // A Ping counts as a send too, so pings go out at most once per kPingMs of silence.
    lastSend_ = now;
  }
  return via.SendText(text);
}

// When the queue is full the message is dropped without any signal. A delayed message does not
// wake the connection here; it goes out on a later ReleasePacket.
void TAdminSession::SendText(std::string text, std::uint64_t delayMs) {
  {
    std::lock_guard lock(lock_);
    if (queue_.size() >= kQueueMax) return;
    // Example: TickCount() is 1000, delayMs is 0 and the last queued message is due at 4000, so
    // due becomes 4000 and this message waits behind that one.
    std::uint64_t due = TickCount() + delayMs;
    // Messages keep their order: none overtakes one held back.
    if (!queue_.empty() && queue_.back().due > due) due = queue_.back().due;
    queue_.push_back({std::move(text), due});
  }
  if (delayMs == 0) Wake();
}

void TAdminSession::Send(const TAdminOut& message, std::uint64_t delayMs) { SendText(message.Text(), delayMs); }

// Splits on '\n' and strips one trailing '\r' from each line. For example, "a\r\nb\n" gives
// ["a","b",""]; empty text gives one empty line.
void TAdminSession::SendMessage(std::string_view text, std::uint64_t delayMs) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  Send(TAdminOut("AdminMessage").Arr("Message", lines), delayMs);
}

void TAdminSession::SendLines(const std::vector<std::string>& lines) { Send(TAdminOut("AdminMessage").Arr("Message", lines)); }

// Uses the same front-of-queue test as ReleasePacket, which is enough because due times are
// ordered.
bool TAdminSession::HasDueMessages() const {
  std::lock_guard lock(lock_);
  return !queue_.empty() && queue_.front().due <= TickCount();
}

// The connection is held weakly, so this does nothing once the connection is gone.
void TAdminSession::Wake() {
  if (auto connection = connection_.lock()) connection->Wake();
}

// The AdminLogout message is queued before the operator is cleared. Clearing the user, rights and
// every family flag makes later commands and live updates fail their checks.
void TAdminSession::Logout(std::string_view message) {
  Send(TAdminOut("AdminLogout").Str("Message", message));
  {
    std::lock_guard lock(lock_);
    user_.clear();
    rights_ = TRightsSet();
    ok_.fill(false);
  }
  AdminConnectionsUpdate().QueueAdd("Ref", id_);
  // The logout message goes out first; the close follows a second later.
  if (auto connection = connection_.lock()) {
    connection->Wake();
    connection->Close(true);
  }
}

bool TAdminSession::CanRead(std::string_view key) const {
  std::lock_guard lock(lock_);
  return !user_.empty() && rights_.CanRead(key);
}

bool TAdminSession::CanWrite(std::string_view key) const {
  std::lock_guard lock(lock_);
  return !user_.empty() && rights_.CanWrite(key);
}

// A permitted read sets messageOk_ again, so the next refused write shows its refusal.
bool TAdminSession::ReadOk(std::string_view key, std::string_view feature, std::string_view refusal) {
  if (CanRead(key)) {
    std::lock_guard lock(lock_);
    messageOk_ = true;
    return true;
  }
  SendMessage(refusal.empty() ? NoReadText(feature) : std::string(refusal));
  return false;
}

// A refused write shows its message only if messageOk_ was set, then clears the flag. Example:
// three refused writes in a row show one message, and the next one appears only after a successful
// ReadOk or a new login.
bool TAdminSession::WriteOk(std::string_view key, std::string_view feature, std::string_view refusal) {
  if (CanWrite(key)) return true;
  bool show;
  {
    std::lock_guard lock(lock_);
    show = messageOk_;
    messageOk_ = false;
  }
  if (show) SendMessage(refusal.empty() ? NoWriteText(feature) : std::string(refusal));
  return false;
}

// Both names go through FoldKey before comparing. With nobody logged in the creator match never
// applies, and the check falls through to CanRead, which is false without a user.
bool TAdminSession::CanReadOwned(std::string_view creator, std::string_view nonCreatorKey) const {
  const std::string user = UserName();
  if (!user.empty() && FoldKey(creator) == FoldKey(user)) return true;
  return CanRead(nonCreatorKey);
}

bool TAdminSession::CanWriteOwned(std::string_view creator, std::string_view nonCreatorKey) const {
  const std::string user = UserName();
  if (!user.empty() && FoldKey(creator) == FoldKey(user)) return true;
  return CanWrite(nonCreatorKey);
}

// This sets the flag even with nobody logged in; FamilyOk adds the login test.
void TAdminSession::SetFamilyOk(TAdminFamily family, bool ok) {
  std::lock_guard lock(lock_);
  ok_[family] = ok;
}

bool TAdminSession::FamilyOk(TAdminFamily family) const {
  std::lock_guard lock(lock_);
  return !user_.empty() && ok_[family];
}

std::string TAdminSession::RingView() const {
  std::lock_guard lock(lock_);
  return ringView_;
}

void TAdminSession::SetRingView(std::string game) {
  std::lock_guard lock(lock_);
  ringView_ = std::move(game);
}

std::string TAdminSession::TrnyView() const {
  std::lock_guard lock(lock_);
  return trnyView_;
}

void TAdminSession::SetTrnyView(std::string tourney) {
  std::lock_guard lock(lock_);
  trnyView_ = std::move(tourney);
}

// Only one download is pending per session, so a second call replaces the previous key and path.
// The key is generated before the lock is taken.
std::string TAdminSession::SetDownload(const std::string& path) {
  const std::string key = RandomHex(10);
  std::lock_guard lock(lock_);
  downloadKey_ = key;
  downloadPath_ = path;
  return key;
}

// The key works once: a match clears both the key and the path. An empty key is always refused.
std::string TAdminSession::TakeDownload(std::string_view key) {
  std::lock_guard lock(lock_);
  if (key.empty() || key != downloadKey_) return {};
  std::string path = std::move(downloadPath_);
  downloadKey_.clear();
  downloadPath_.clear();
  return path;
}

// Returns a copy. The empty TColumns it gives for an unknown key is how GridColumnsOf tells that a
// grid is not yet configured.
TAdminSession::TColumns TAdminSession::Columns(const std::string& gridKey) const {
  std::lock_guard lock(lock_);
  auto it = columns_.find(gridKey);
  return it == columns_.end() ? TColumns{} : it->second;
}

void TAdminSession::SetColumns(const std::string& gridKey, TColumns columns) {
  std::lock_guard lock(lock_);
  columns_[gridKey] = std::move(columns);
}

// Takes the user, rights and login time and re-arms the write-refusal message. The session lock is
// released before other sessions are visited, because each Logout takes that session's own lock.
void TAdminSession::CompleteLogin(const std::string& user, TRightsSet rights, const std::string& how) {
  {
    std::lock_guard lock(lock_);
    user_ = user;
    rights_ = std::move(rights);
    loggedIn_ = NowLocal();
    messageOk_ = true;
  }
  AdminConnectionsUpdate().QueueAdd("Ref", id_);
  LogData().AddEvent("Admin", user + " " + how + " session " + id_ + " from IP " + AddressText());
  // One console per operator: the others are told and let go.
  for (const TAdminSessionPtr& other : AdminSessionList().All()) {
    // The name comparison uses FoldKey, so sessions of the same operator match even when the
    // letter case of the names differs.
    if (other.get() == this || FoldKey(other->UserName()) != FoldKey(user)) continue;
    other->Logout("Your session has been terminated. Another user with this ID (" + user +
                  ") has logged in from another location.");
  }
}

// Before login only the three session commands get through; after login, every other command must
// carry this session's ID as SessionID. The three session commands pass whatever SessionID they
// carry.
void TAdminSession::ProcessPacket(const TNameValues& packet, const TWsConnectionPtr&) {
  const std::string command = packet.Value("Command");
  const bool sessionCommand = command == "AdminLoginRequest" || command == "AdminLogin" || command == "AdminReconnect";
  const std::string user = UserName();
  // Packets that fail the gate are dropped without a log entry; only unknown commands that pass it
  // are logged as errors.
  if (!sessionCommand && (user.empty() || packet.Value("SessionID") != id_)) return;
  const TAdminHandler* handler = AdminSessionList().Command(command);
  if (handler == nullptr) {
    LogData().AddError((user.empty() ? "?" : user) + " (" + id_ + ") unknown command: " + command);
    return;
  }
  LogData().AddEvent("Admin", command + " from " + id_ + (user.empty() ? "" : " (" + user + ")"));
  {
    std::lock_guard lock(lock_);
    lastAction_ = NowLocal();
    lastActionTick_ = TickCount();
  }
  (*handler)(TAdminCall{*this, packet});
  AdminConnectionsUpdate().QueueAdd("Ref", id_);
}

// ---- Grid columns ----

TAdminSession::TColumns ConfigureColumns(const std::vector<std::string>& stored,
                                         const std::vector<TGridColumn>& columns) {
  // Entries are kept in stored order, and unknown or duplicate names are skipped. Examples: "Name"
  // gives shown Yes, width 125; "Name|No|80" gives No, 80; "Name|x|abc" gives No, 125, because any
  // shown text other than "Yes" means No and the width must be 1 to 5 digits.
  TAdminSession::TColumns c;
  auto add = [&](const TGridColumn& column, std::string shown, std::string width) {
    c.names.push_back(column.name);
    c.numeric.push_back(column.numeric ? "Yes" : "No");
    c.shown.push_back(std::move(shown));
    c.widths.push_back(std::move(width));
  };
  for (const std::string& entry : stored) {
    const std::size_t bar1 = entry.find('|');
    const std::string name = entry.substr(0, bar1);
    auto column = std::find_if(columns.begin(), columns.end(), [&](const TGridColumn& g) { return g.name == name; });
    if (column == columns.end() || std::find(c.names.begin(), c.names.end(), name) != c.names.end()) continue;
    std::string shown = "Yes", width = "125";
    if (bar1 != std::string::npos) {
      const std::size_t bar2 = entry.find('|', bar1 + 1);
      shown = entry.substr(bar1 + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar1 - 1);
      // A trailing bar with nothing after it ("Name|Yes|") leaves the width at 125.
      if (bar2 != std::string::npos && bar2 + 1 < entry.size()) width = entry.substr(bar2 + 1);
    }
    const bool widthOk = !width.empty() && width.size() <= 5 && std::all_of(width.begin(), width.end(), ::isdigit);
    add(*column, shown == "Yes" ? "Yes" : "No", widthOk ? width : "125");
  }
  // Columns that were never stored are added after the stored ones, shown only when readable.
  for (const TGridColumn& column : columns) {
    if (std::find(c.names.begin(), c.names.end(), column.name) == c.names.end())
      add(column, column.readable ? "Yes" : "No", "125");
  }
  return c;
}

// The layout is cached in the session, so stored preferences are read only when the cache for this
// key is empty. A missing gridKey entry reads as "[]", which gives every column in form order.
TAdminSession::TColumns GridColumnsOf(TAdminSession& session, const TAdminData& store, const std::string& gridKey,
                                      const std::vector<TGridColumn>& columns) {
  TAdminSession::TColumns c = session.Columns(gridKey);
  if (!c.names.empty()) return c;
  const TNameValues prefs = ReadJsonObject(store.GetSettings(session.UserName()));
  c = ConfigureColumns(ReadJsonArray(prefs.Value(gridKey, "[]")), columns);
  session.SetColumns(gridKey, c);
  return c;
}

// Looks up each configured name's index in grid and takes the value at that index, or "?" when
// values is too short. Example: grid [A,B,C], values [1,2,3], names [C,A] gives [3,1].
std::vector<std::string> InColumnOrder(const TAdminSession::TColumns& columns, const std::vector<TGridColumn>& grid,
                                       const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const std::string& name : columns.names) {
    std::size_t i = 0;
    while (i < grid.size() && grid[i].name != name) ++i;
    out.push_back(i < values.size() ? values[i] : "?");
  }
  return out;
}

void ChangeGridColumns(TAdminData& store, const TAdminCall& call, const std::string& command,
                       const std::string& gridKey, const std::vector<TGridColumn>& columns) {
  TAdminSession& s = call.session;
  const std::vector<std::string> fields = call.List("Fields");
  const std::string user = s.UserName();
  TNameValues prefs;
  // Copies every stored key except gridKey, then adds gridKey again with the new fields, so other
  // grids' settings survive.
  for (const auto& [name, value] : ReadJsonObject(store.GetSettings(user), true)) {
    if (name != gridKey) prefs.Add(name, value);
  }
  prefs.Add(gridKey, JsonArray(fields, true));
  // If saving fails, the operator is told, but the new layout still applies to this session.
  if (!store.SaveSettings(user, JsonObject(prefs))) s.SendMessage("AdminData.db not open");
  const TAdminSession::TColumns c = ConfigureColumns(fields, columns);
  s.SetColumns(gridKey, c);
  // Replies with the layout as configured, not the raw fields, so dropped or added columns show
  // up. Widths are sent unquoted.
  s.Send(TAdminOut(command).Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false));
}

// The seven arrays are parallel: index i describes the same property in each. The Val array is
// masked per property by the operator's read right.
void SendEditDialog(TAdminSession& s, const std::string& command, const std::string& action,
                    const std::string& rowsMember, const std::string& rowsJson, bool online,
                    const TPropForm::TPropList& props) {
  std::vector<std::string> key, prop, val, edit, type, pick, help;
  for (const auto& [name, p] : props) {
    key.push_back(name);
    prop.push_back(p->PropLabel);
    val.push_back(s.CanRead(p->AdminKey) ? p->Value : "?");
    edit.push_back(s.CanWrite(p->AdminKey) ? "Yes" : "No");
    type.emplace_back(PropTypeName(p->PropType));
    pick.push_back(p->PickList);
    help.push_back(p->Help);
  }
  TAdminOut out(command);
  out.Str("Action", action);
  if (action == "Edit") out.Raw(rowsMember, rowsJson);
  out.Str("Online", online ? "Yes" : "No")
      .Arr("Key", key)
      .Arr("Prop", prop)
      .Arr("Val", val)
      .Arr("Edit", edit)
      .Arr("Type", type)
      .Arr("Pick", pick)
      .Arr("Help", help);
  s.Send(out);
}

// ---- TAdminSessions ----

std::shared_ptr<IAdminSession> TAdminSessions::Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                                      const std::string& ip, const std::string& id) {
  // The session is built before the lock is taken; an existing entry with the same ID is replaced.
  auto session = std::make_shared<TAdminSession>(connection, proxyIP, ip, id);
  std::lock_guard lock(lock_);
  sessions_[id] = session;
  return session;
}

std::shared_ptr<IAdminSession> TAdminSessions::Find(const std::string& id) { return Get(id); }

TAdminSessionPtr TAdminSessions::Get(const std::string& id) const {
  std::lock_guard lock(lock_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

// The user name and address are read after the registry lock is released, keeping registry and
// session locks apart. "?" stands for a session that never logged in.
std::optional<IAdminSessions::TRemoved> TAdminSessions::Remove(const std::string& id) {
  TAdminSessionPtr session;
  {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    session = std::move(it->second);
    sessions_.erase(it);
  }
  const std::string user = session->UserName();
  return TRemoved{user.empty() ? "?" : user, session->AddressText()};
}

// A snapshot in map (ID) order, so callers can lock sessions without holding the registry lock.
std::vector<TAdminSessionPtr> TAdminSessions::All() const {
  std::lock_guard lock(lock_);
  std::vector<TAdminSessionPtr> out;
  out.reserve(sessions_.size());
  for (const auto& [id, session] : sessions_) out.push_back(session);
  return out;
}

void TAdminSessions::ForEachLoggedIn(const std::function<void(TAdminSession&)>& fn) const {
  for (const TAdminSessionPtr& session : All()) {
    if (session->LoggedIn()) fn(*session);
  }
}

void TAdminSessions::SendToFamily(TAdminFamily family, std::string_view right, const std::string& text) const {
  for (const TAdminSessionPtr& s : All()) {
    // The family lock is taken before FamilyOk and CanRead, which take the session lock, so a live
    // update cannot interleave with the family's initial load.
    std::lock_guard hold(s->FamilyLock(family));
    if (s->FamilyOk(family) && (right.empty() || s->CanRead(right))) s->SendText(text);
  }
}

std::size_t TAdminSessions::Count() const {
  std::lock_guard lock(lock_);
  return sessions_.size();
}

// Expired keys are pruned only here, on each issue. Example: a key issued at tick 0 is erased once
// now exceeds 86,400,000.
std::string TAdminSessions::IssueReconnectKey(const std::string& user) {
  const std::string key = RandomHex(10);
  const std::uint64_t now = TickCount();
  std::lock_guard lock(lock_);
  for (auto it = reconKeys_.begin(); it != reconKeys_.end();) {
    it = now - it->second.issued > kReconnectMs ? reconKeys_.erase(it) : std::next(it);
  }
  reconKeys_[key] = TReconKey{user, now};
  return key;
}

bool TAdminSessions::TakeReconnectKey(std::string_view key, std::string_view user) {
  std::lock_guard lock(lock_);
  auto it = reconKeys_.find(key);
  if (it == reconKeys_.end()) return false;
  // An expired key fails as well, and is still erased. A key exactly kReconnectMs old is still
  // accepted.
  const bool ok = FoldKey(it->second.user) == FoldKey(user) && TickCount() - it->second.issued <= kReconnectMs;
  // A key is good once; a wrong user spends it too, so it cannot be tried
  // name after name.
  reconKeys_.erase(it);
  return ok;
}

void TAdminSessions::AddCommand(std::string name, TAdminHandler handler) {
  std::lock_guard lock(lock_);
  commands_[std::move(name)] = std::move(handler);
}

// Returns a pointer into the command map rather than a copy, so the handler is not copied on each
// packet.
const TAdminHandler* TAdminSessions::Command(std::string_view name) const {
  std::lock_guard lock(lock_);
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

namespace {
// The transport holds the registry by shared pointer.
const std::shared_ptr<TAdminSessions>& SharedList() {
  // A function-local static, so it is created once even if several threads call this first.
  static const auto sessions = std::make_shared<TAdminSessions>();
  return sessions;
}
}  // namespace

TAdminSessions& AdminSessionList() { return *SharedList(); }

std::shared_ptr<TAdminSessions> AdminSessionsPtr() { return SharedList(); }

// std::call_once lets only one caller run the full registration; that caller returns right away.
// Later calls, and a concurrent caller once it stops waiting, rebind every group except the file
// commands and the language feed.
void InstallAdminSessions(const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                          const TRingAdminContext& ring) {
  TAdminSessions& list = AdminSessionList();
  static std::once_flag once;
  bool first = false;
  std::call_once(once, [&] {
    // In this order: the setting feeds the families add hear a change in it.
    AddLoginCommands(list, connect);
    AddSystemCommands(list, connect, tourneys, ring);
    AddListCommands(list, connect);
    AddFileCommands(list);
    AddRingCommands(list, connect, ring);
    AddTourneyCommands(list, connect, tourneys);
    AddAccountCommands(list, connect, tourneys, ring);
    AddLanguageCommands(list, connect.languageStore);
    AddLanguageFeed();
    first = true;
  });
  if (first) return;
  // Bound again at each later wiring: they hold this server's objects (a
  // command added again replaces the one before).
  AddLoginCommands(list, connect);
  AddSystemCommands(list, connect, tourneys, ring);
  AddListCommands(list, connect);
  AddRingCommands(list, connect, ring);
  AddTourneyCommands(list, connect, tourneys);
  AddAccountCommands(list, connect, tourneys, ring);
  AddLanguageCommands(list, connect.languageStore);
}

}  // namespace vl
