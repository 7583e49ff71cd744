#pragma once
// The admin console's session: one per console connection, registered under
// its ID ("A-" + 8 hex digits) in the admin session registry that the
// WebSocket transport hands admin connections to.
//
// A session authenticates its operator (the built-in administrator through
// the salted verifier AdminHash, or a player account that names a rights
// profile), dispatches the console's commands to their handlers, applies the
// operator's rights, and carries the live updates that the rest of the
// server announces. Until login only AdminLoginRequest, AdminLogin and
// AdminReconnect are heard; a command whose SessionID is not the session's
// is ignored.
//
// Use: the service's wiring calls InstallAdminSessions at each service
// start, before the consoles can connect, with the objects the commands use,
// and hands the registry (AdminSessionsPtr) to the WebSocket transport.
// Handlers get
// a TAdminCall; they answer with Send/SendMessage and check rights with
// ReadOk/WriteOk, which send the refusal themselves.
//
// Failure: a handler's exception is logged ("AdminExecute error: ...") by
// the transport, which then closes the connection.
//
// Threading: a session's commands run on its connection's strand, one at a
// time. Everything else (queuing messages, the flags, Logout) may be called
// from any thread; the session's fields are guarded by its lock, and each
// grid family has its own lock that serialises the family's initial load
// with its live updates (FamilyLock). Lock order: registry lock, released
// before any session lock is taken; a family lock before the session lock.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin_rights.h"
#include "core/helpers/json.h"
#include "core/objects/prop_form.h"
#include "platform/clock.h"
#include "web/ws/ws_session.h"

namespace vl {

struct TAdminConnectContext;
class TAdminData;

// One console message under construction: "Command" first, then the
// members in the order they are added.
struct TRingAdminContext;

class TAdminOut {
 public:
  explicit TAdminOut(std::string_view command) { entries_.Add("Command", JsonQuote(command)); }
  TAdminOut& Str(std::string name, std::string_view text) {
    entries_.Add(std::move(name), JsonQuote(text));
    return *this;
  }
  TAdminOut& Num(std::string name, std::int64_t value) {
    entries_.Add(std::move(name), std::to_string(value));
    return *this;
  }
  // value is JSON text already.
  TAdminOut& Raw(std::string name, std::string json) {
    entries_.Add(std::move(name), std::move(json));
    return *this;
  }
  TAdminOut& Arr(std::string name, const std::vector<std::string>& items, bool quote = true) {
    entries_.Add(std::move(name), JsonArray(items, quote));
    return *this;
  }
  std::string Text() const { return JsonObject(entries_); }

 private:
  TNameValues entries_;
};

// The grid and log families whose live updates a console receives once it
// has loaded them.
enum TAdminFamily {
  afEvents,
  afErrors,
  afAccounts,
  afAdminConnections,
  afBlacklist,
  afConnections,
  afEMailLists,
  afRingGames,
  afTournaments,
  afFamilyCount
};

class TAdminSession final : public IAdminSession, public std::enable_shared_from_this<TAdminSession> {
 public:
  static constexpr std::size_t kQueueMax = 10000;
  static constexpr std::uint64_t kPingMs = 20000;
  static constexpr const char* kAdministrator = "Administrator";

  TAdminSession(const TWsConnectionPtr& connection, std::string proxyIP, std::string ip, std::string id);

  // IAdminSession.
  bool ReleasePacket(IWsConnection& via) override;
  void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) override;

  const std::string& ID() const { return id_; }
  const std::string& IP() const { return ip_; }
  const std::string& ProxyIP() const { return proxyIP_; }
  // The address as the event log writes it (with the proxy's, if any).
  std::string AddressText() const;
  std::string UserName() const;
  bool LoggedIn() const { return !UserName().empty(); }
  TDateTime Created() const { return created_; }
  TDateTime LastAction() const;
  TDateTime LoggedInAt() const;
  std::uint64_t LastActionTick() const;

  // Queues a message (dropped beyond kQueueMax) and wakes the connection.
  // delayMs holds it (and everything queued after it) back that long.
  void Send(const TAdminOut& message, std::uint64_t delayMs = 0);
  void SendText(std::string text, std::uint64_t delayMs = 0);
  // "AdminMessage" with the text's lines.
  void SendMessage(std::string_view text, std::uint64_t delayMs = 0);
  // "AdminMessage" with these lines (a multi-object command's summary).
  void SendLines(const std::vector<std::string>& lines);
  bool HasDueMessages() const;
  // Wakes the connection (a held-back message fell due).
  void Wake();

  // Sends AdminLogout with the message, forgets the operator and closes the
  // connection a second later.
  void Logout(std::string_view message);

  // Rights of the operator; false when nobody is logged in.
  bool CanRead(std::string_view key) const;
  bool CanWrite(std::string_view key) const;
  // The checks with their refusals: "You do not have access rights to the
  // <feature> feature" / "You do not have write access to the <feature>
  // feature", or the given text. A write refusal is shown once until the
  // next permitted read.
  bool ReadOk(std::string_view key, std::string_view feature, std::string_view refusal = {});
  bool WriteOk(std::string_view key, std::string_view feature, std::string_view refusal = {});
  // The creator rule: the operator's own records, else the NonCreator right.
  bool CanReadOwned(std::string_view creator, std::string_view nonCreatorKey) const;
  bool CanWriteOwned(std::string_view creator, std::string_view nonCreatorKey) const;

  // The family's live updates flow once set.
  void SetFamilyOk(TAdminFamily family, bool ok = true);
  bool FamilyOk(TAdminFamily family) const;
  std::mutex& FamilyLock(TAdminFamily family) { return familyLocks_[family]; }

  std::string RingView() const;
  void SetRingView(std::string game);
  std::string TrnyView() const;
  void SetTrnyView(std::string tourney);
  // A one-time download key for a file; the key. TakeDownload gives the
  // path once for the matching key ("" otherwise) and clears it.
  std::string SetDownload(const std::string& path);
  std::string TakeDownload(std::string_view key);

  // Grid column configuration (names, shown flags, widths) per grid key
  // ("AcctFields", "RingFields").
  struct TColumns {
    std::vector<std::string> names, numeric, shown, widths;
  };
  TColumns Columns(const std::string& gridKey) const;
  void SetColumns(const std::string& gridKey, TColumns columns);

  // Login: the operator and his rights; the event (user + " " + how +
  // " session " ...) logged and every other console of the operator ended.
  void CompleteLogin(const std::string& user, TRightsSet rights, const std::string& how);

 private:
  struct TQueued {
    std::string text;
    std::uint64_t due;  // TickCount() before which it stays
  };

  const std::string id_, ip_, proxyIP_;
  const TDateTime created_;
  std::weak_ptr<IWsConnection> connection_;

  mutable std::mutex lock_;
  std::deque<TQueued> queue_;
  std::uint64_t lastSend_;
  std::string user_;
  TRightsSet rights_;
  TDateTime lastAction_ = 0, loggedIn_ = 0;
  std::uint64_t lastActionTick_;
  std::array<bool, afFamilyCount> ok_{};
  bool messageOk_ = true;
  std::string ringView_;
  std::string trnyView_;
  std::string downloadKey_, downloadPath_;
  std::map<std::string, TColumns> columns_;

  std::array<std::mutex, afFamilyCount> familyLocks_;
};

using TAdminSessionPtr = std::shared_ptr<TAdminSession>;

// One console request: the session, the decoded message and its values.
struct TAdminCall {
  TAdminSession& session;
  const TNameValues& packet;
  std::string Arg(std::string_view name) const { return packet.Value(name); }
  // A JSON array parameter's items.
  std::vector<std::string> List(std::string_view name) const { return ReadJsonArray(packet.Value(name)); }
};
using TAdminHandler = std::function<void(const TAdminCall&)>;

class TAdminSessions final : public IAdminSessions {
 public:
  std::shared_ptr<IAdminSession> Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                        const std::string& ip, const std::string& id) override;
  std::shared_ptr<IAdminSession> Find(const std::string& id) override;
  std::optional<TRemoved> Remove(const std::string& id) override;

  TAdminSessionPtr Get(const std::string& id) const;
  // A snapshot of the registered sessions, in ID order.
  std::vector<TAdminSessionPtr> All() const;
  // Calls fn for each logged-in session (outside the registry lock).
  void ForEachLoggedIn(const std::function<void(TAdminSession&)>& fn) const;
  // A live update of a family: to each session that has loaded it and may
  // read the right (none: every such session), under the family's lock.
  void SendToFamily(TAdminFamily family, std::string_view right, const std::string& text) const;
  std::size_t Count() const;

  // Reconnect keys: issued at login and reconnect, each good once, for the
  // user it was issued to, until kReconnectMs after it was issued.
  static constexpr std::uint64_t kReconnectMs = 24ull * 60 * 60 * 1000;
  std::string IssueReconnectKey(const std::string& user);
  bool TakeReconnectKey(std::string_view key, std::string_view user);

  // The command handlers by name.
  void AddCommand(std::string name, TAdminHandler handler);
  const TAdminHandler* Command(std::string_view name) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, TAdminSessionPtr, std::less<>> sessions_;
  struct TReconKey {
    std::string user;
    std::uint64_t issued;
  };
  std::map<std::string, TReconKey, std::less<>> reconKeys_;
  std::map<std::string, TAdminHandler, std::less<>> commands_;  // filled before the first connection
};

// One column a grid may show.
struct TGridColumn {
  std::string name;
  bool numeric = false;
  bool readable = false;
};
// The operator's grid from his stored entries ("name|shown|width"): their
// order kept, names that are no longer columns dropped, every other column
// appended (shown when readable, width 125); numeric flags from the form.
TAdminSession::TColumns ConfigureColumns(const std::vector<std::string>& stored,
                                         const std::vector<TGridColumn>& columns);
// The session's columns for the grid key ("RingFields", "AcctFields"):
// configured from the operator's preferences (in store) at first use.
TAdminSession::TColumns GridColumnsOf(TAdminSession& session, const TAdminData& store, const std::string& gridKey,
                                      const std::vector<TGridColumn>& columns);
// A row's values (given in the form's grid order, names gridNames) in the
// configured column order.
std::vector<std::string> InColumnOrder(const TAdminSession::TColumns& columns, const std::vector<TGridColumn>& grid,
                                       const std::vector<std::string>& values);
// Stores a new column choice in the operator's preferences (other keys
// kept), reconfigures the grid and answers with command.
void ChangeGridColumns(TAdminData& store, const TAdminCall& call, const std::string& command,
                       const std::string& gridKey, const std::vector<TGridColumn>& columns);

// An edit dialog ("<Family>EditRequest"): Action, the rows member (Edit
// only, rowsJson as received), Online, and the parallel arrays Key, Prop,
// Val ("?" where the operator may not read), Edit, Type, Pick and Help over
// the properties given.
void SendEditDialog(TAdminSession& session, const std::string& command, const std::string& action,
                    const std::string& rowsMember, const std::string& rowsJson, bool online,
                    const TPropForm::TPropList& props);

// The process's admin session registry, also as the transport holds it.
TAdminSessions& AdminSessionList();
std::shared_ptr<TAdminSessions> AdminSessionsPtr();
// Fills the command table, the families in a fixed order the first time;
// the commands that hold the system's objects (connect's, the tournaments'
// and the ring's) are bound again at every later call. The objects must
// outlive the console's commands: until the service has stopped, or the
// next install. Only while no console command runs.
struct TTourneyAdminContext;
struct TRingAdminContext;
void InstallAdminSessions(const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                          const TRingAdminContext& ring);

// The built-in refusals.
std::string NoReadText(std::string_view feature);
std::string NoWriteText(std::string_view feature);

}  // namespace vl
