#pragma once
// The server's side of one player client: the connection's life (handshake,
// disconnection, reconnection), the client message format, the dispatch of
// incoming commands and the duplicate checks. It composes three parts of
// its own:
//   - the identity (sessions/session_identity.h): who is logged in and how,
//     a plain value read as a copy (Identity) and changed in one call
//     (UpdateIdentity);
//   - the outbox (sessions/player_outbox.h): the queue of shared frames, the
//     keep-alive and the frame count;
//   - the table memberships (sessions/table_memberships.h): the open,
//     sitting and waiting key lists.
//
// Use: the registry (TPlayerSessions) creates sessions and hands out held
// references; handlers get the session in their TSessionCall. Every message
// goes through SendPacket / SendPacketText / SendPacketShared and is queued
// only while the session is connected; a broadcast builds its text once and
// queues the same frame to every session (SendPacketShared).
//
// Failure: what a client gets wrong is answered or logged (LogClientError),
// never thrown; a handler's exception is logged here and passed on to the
// transport, which closes the connection.
//
// Threading and lock order. The object's Lock (VLObject) guards the
// connection state, the identity and the memberships: reads shared, changes
// exclusive. PlayerLock serialises what ends the session or changes its
// connection: logout, reconnect, disconnect, expiry, and a newer login of
// the same player ending this session. Order: PlayerLock, then Lock, then
// the outbox's own mutex, then the connection's. A write to the connection
// holds Lock (shared) and the outbox's mutex, so a reconnect (Lock
// exclusive) waits for a write in progress and texts leave in queue order.
// The function given to UpdateIdentity / UpdateTables / ReadIdentity runs
// under Lock and must not call the session.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/json.h"
#include "core/objects/vl_object.h"
#include "platform/clock.h"
#include "sessions/player_outbox.h"
#include "sessions/session_identity.h"
#include "sessions/table_memberships.h"
#include "web/ws/ws_session.h"

namespace vl {

class TAccountData;
class TBlacklist;
class TPlayerSessions;

class TPlayerSession final : public VLObject, public IPlayerSession {
 public:
  static constexpr std::size_t kMaxQueue = TPlayerOutbox::kMaxQueue;
  static constexpr std::uint32_t kKeepAliveMs = TPlayerOutbox::kKeepAliveMs;
  static constexpr std::string_view kKeepAlive = TPlayerOutbox::kKeepAlive;
  static constexpr std::string_view kClientVersion = "7.31";

  TPlayerSession(std::weak_ptr<TPlayerSessions> owner, TWsConnectionPtr connection, std::string proxyIP,
                 std::string ip, std::string id);
  // Closes a connection that is still open and drops its unread input.
  ~TPlayerSession() override;

  // Serialises logout, reconnect, disconnect and expiry of this session.
  std::mutex PlayerLock;

  // ---- Set at creation, never changed.
  const std::string& GetID() const { return FID; }
  const std::string& GetIP() const { return FIP; }
  const std::string& GetProxyIP() const { return FProxyIP; }
  const std::string& GetReconKey() const { return FReconKey; }
  TDateTime GetCreated() const { return FCreated; }
  // IP, or IP + " (proxy " + proxy + ")".
  std::string AddressText() const;

  // ---- The identity.
  TSessionIdentity Identity() const;
  // Applies change(TSessionIdentity&) under the lock, at once for all the
  // fields it touches.
  template <class Change>
  void UpdateIdentity(Change&& change) {
    std::unique_lock lock(Lock);
    change(identity_);
  }
  // What read(const TSessionIdentity&) returns, read under the lock without
  // copying the rest (for loops over every session).
  template <class Read>
  auto ReadIdentity(Read&& read) const {
    std::shared_lock lock(Lock);
    return read(identity_);
  }
  // The player and the language are read for nearly every message built,
  // often for every session of a broadcast: narrow reads, no copy of the
  // identity.
  std::string GetPlayer() const;
  int GetLanguage() const;

  // ---- The connection.
  TWsConnectionPtr GetConnection() const;
  TDateTime GetDisconnected() const;
  // Connected: a current connection and not marked disconnected.
  bool IsConnected() const;
  // The last packet number accepted and the packets received.
  std::int64_t GetLastPNum() const;
  std::int64_t GetPacketsIn() const;

  // ---- Outgoing. The queue is the outbox's; only the session adds to it.
  const TPlayerOutbox& Outbox() const { return outbox_; }
  // Writes the oldest text, or the keep-alive after kKeepAliveMs of silence,
  // to via when via is the current connection.
  bool QueueSend(IWsConnection& via) override;
  // As many QueueSend calls, under one hold of the locks and with one
  // activity tick for the batch.
  unsigned QueueSendSome(IWsConnection& via, unsigned most) override;
  // Writes one text frame to the current connection at once.
  bool SendString(std::string_view text);

  // ---- Messages. Each is queued as one JSON object; nothing is queued
  // while the session is disconnected, and an empty list sends nothing.
  void SendPacket(const TNameValues& entries);
  // A message already written as its JSON text (one text for many sessions).
  void SendPacketText(std::string text);
  // The same text queued to many sessions without a copy for each.
  void SendPacketShared(std::shared_ptr<const std::string> text);
  void SendMessage(std::string_view title, std::string_view text, std::string_view type, std::string_view table);
  void SendLoginError(std::string_view text, bool redirect);
  void SendValidation();
  void BadPassword(std::string_view table, std::string_view type, bool local);
  // Only while connected: writes the kill message past the queue, takes the
  // session out of the registry and closes the connection a second later.
  void SendKillMessage(std::string_view text);
  // Takes the session out of its registry.
  void RemoveFromRegistry();
  // The registry the session belongs to; null once it is gone.
  std::shared_ptr<TPlayerSessions> Owner() const;

  // ---- Incoming.
  void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) override;
  void SetReconnection(const TWsConnectionPtr& via) override;
  void Disconnected(IWsConnection& via) override;

  // ---- The table memberships.
  TTableMemberships Tables() const;
  // Applies change(TTableMemberships&) under the lock.
  template <class Change>
  void UpdateTables(Change&& change) {
    std::unique_lock lock(Lock);
    change(tables_);
  }
  // Read for every session of every table broadcast: a narrow read.
  bool IsTableOpen(std::string_view table, std::string_view type) const;
  // Rebuilds sitting and waiting from the ring games and tournaments.
  void InitSitWait();
  bool IsSeated(std::string_view table, std::string_view type) const;
  // "" when allowed, else the refusal in the session's language. A table
  // that is not found allows chat.
  std::string AllowPlayerChat(const TAccountData& account, std::string_view table, std::string_view type) const;
  std::string AllowObserverChat(const TAccountData& account, std::string_view table, std::string_view type) const;

  // ---- Duplicate checks over the whole registry, this session included.
  bool IsDupeIP() const;
  bool IsDupePC() const;

  // ---- The handlers this subsystem implements (bound by
  // BindSessionHandlers). The handshake refuses a blacklisted address or
  // machine.
  void ProcessSession(const TNameValues& packet, const TWsConnectionPtr& via, const TBlacklist& blacklist);
  void ProcessReconnect(const TNameValues& packet, const TWsConnectionPtr& via);
  void ProcessDebug(const TNameValues& packet);

  // The errors a client causes, counted each on its own.
  enum TClientError {
    ceOutOfSequence,  // a packet number not above the last one
    ceOpenTable,      // OpenTable of a table that does not exist
    ceTableInfo,      // TableInfo of a table that does not exist
    ceKindCount
  };
  // An error the client caused: the first few of each kind in a connection
  // are logged (out-of-sequence packets 5, a refused request 1), the rest
  // only counted, and the counts are logged when the connection ends. One
  // client cannot fill the error log.
  void LogClientError(TClientError kind, std::string_view text);
  static constexpr int kLoggedClientErrors = 5;
  // Client texts kept or logged (PC, Version, a missing table's name) are cut
  // to this many characters.
  static constexpr std::size_t kMaxClientText = 100;

  // The handshake's two messages, as queued.
  TNameValues LanguageMessage() const;
  TNameValues SessionMessage() const;

 private:
  // The current connection when connected, else null.
  TWsConnectionPtr LiveConnection() const;
  // via is the current connection and the session is connected (Lock held).
  bool IsCurrent(const IWsConnection& via) const;
  void Wake() const;
  std::string AllowChat(const TAccountData& account, std::string_view table, std::string_view type,
                        bool player) const;

  const std::weak_ptr<TPlayerSessions> owner_;
  const std::string FID;
  const std::string FIP;
  const std::string FProxyIP;
  const std::string FReconKey;
  const TDateTime FCreated;

  // Guarded by Lock.
  TSessionIdentity identity_;
  TTableMemberships tables_;
  TWsConnectionPtr FConnection;
  TWsConnectionPtr FReconnection;
  TDateTime FDisconnected = 0;
  std::int64_t FLastPNum = 0;
  std::int64_t FPacketsIn = 0;
  int clientErrors_[ceKindCount] = {};  // caused since the last counts were logged
  // The Session message was seen on this session: another one is ignored.
  bool handshakeSeen_ = false;
  // The packet number a Reconnect on another connection carries; stored
  // only when the claim is accepted.
  std::int64_t claimPNum_ = 0;

  // Its own lock (taken after Lock when both are held).
  TPlayerOutbox outbox_;
};

// Held wake-ups: while a hold is open on a thread, the sessions that thread
// queues messages to are woken only when it is released (each connection
// once), so that what one table pass queues for a session leaves in one
// write instead of racing the connection's pass frame by frame. Holds nest;
// the outermost release wakes. DeliverHeldSessionWakes wakes what is held
// so far and keeps the hold open. Thread-local: other threads wake at once.
void HoldSessionWakes();
void DeliverHeldSessionWakes();
void ReleaseSessionWakes();

}  // namespace vl
