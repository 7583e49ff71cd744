#pragma once
// The server's side of one player client: its properties, the outgoing
// queue with its keep-alive, the client message format, the dispatch of
// incoming commands, the table bookkeeping and the connection's life
// (handshake, disconnection, reconnection).
//
// Every property is guarded by the object's Lock (getters shared, setters
// exclusive). PlayerLock serialises what ends the session or changes its
// connection: logout, reconnect, disconnect, expiry, and a newer login of
// the same player ending this session.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/json.h"
#include "core/objects/vl_object.h"
#include "platform/clock.h"
#include "web/ws/ws_session.h"

namespace vl {

class TAccountData;
class TPlayerSessions;

class TPlayerSession final : public VLObject, public IPlayerSession {
 public:
  static constexpr std::size_t kMaxQueue = 1000;
  static constexpr std::uint32_t kKeepAliveMs = 20000;
  static constexpr std::string_view kKeepAlive = R"({"Command":"Ping","Pong":"No"})";
  static constexpr std::string_view kClientVersion = "7.31";

  TPlayerSession(std::weak_ptr<TPlayerSessions> owner, TWsConnectionPtr connection, std::string proxyIP,
                 std::string ip, std::string id);
  // Closes a connection that is still open and drops its unread input.
  ~TPlayerSession() override;

  // Serialises logout, reconnect, disconnect and expiry of this session.
  std::mutex PlayerLock;

  // ---- Properties.
  TWsConnectionPtr GetConnection() const;
  TDateTime GetCreated() const;
  std::string GetCurrentRingGame() const;
  void SetCurrentRingGame(std::string value);
  std::string GetCurrentTournament() const;
  void SetCurrentTournament(std::string value);
  std::string GetCurrentSitNGo() const;
  void SetCurrentSitNGo(std::string value);
  TDateTime GetDisconnected() const;
  // Set at creation, never changed.
  const std::string& GetID() const { return FID; }
  const std::string& GetIP() const { return FIP; }
  const std::string& GetProxyIP() const { return FProxyIP; }
  const std::string& GetReconKey() const { return FReconKey; }
  int GetLanguage() const;
  void SetLanguage(int value);
  TDateTime GetLastAction() const;
  void SetLastAction(TDateTime value);
  std::int64_t GetLastPNum() const;
  std::string GetLocation() const;
  void SetLocation(std::string value);
  TDateTime GetLoggedIn() const;
  void SetLoggedIn(TDateTime value);
  TDateTime GetLoginsRefresh() const;
  void SetLoginsRefresh(TDateTime value);
  int GetLogStage() const;
  void SetLogStage(int value);
  std::int64_t GetPacketsIn() const;
  std::int64_t GetPacketsOut() const;
  std::string GetPC() const;
  void SetPC(std::string value);
  std::uint32_t GetPing() const;
  std::string GetPlayer() const;
  void SetPlayer(std::string value);
  std::string GetPlayerKey() const;
  void SetPlayerKey(std::string value);
  std::string GetRealName() const;
  void SetRealName(std::string value);
  std::string GetSeed() const;
  void SetSeed(std::string value);
  std::string GetStatus() const;
  bool GetUnregOnLogout() const;
  // The logged-in player's client preferences, replaced wholesale at login.
  TNameValues GetClientSettings() const;
  void SetClientSettings(TNameValues settings);
  // Connected: a current connection and not marked disconnected.
  bool IsConnected() const;
  // IP, or IP + " (proxy " + proxy + ")".
  std::string AddressText() const;

  // ---- Outgoing queue.
  // Appends unless kMaxQueue texts wait already (the text is then dropped).
  void QueueAdd(std::string text);
  // The oldest text, removed; "" when none.
  std::string QueueNext();
  void QueueClear();
  std::size_t QueueCount() const;
  // Writes the oldest text, or the keep-alive after kKeepAliveMs of silence,
  // to via when via is the current connection.
  bool QueueSend(IWsConnection& via) override;
  // As many QueueSend calls, under one hold of the lock and with one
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

  // ---- Table bookkeeping. Keys are the type letter followed by the name;
  // the lists are sorted (letter case ignored) and hold each key once.
  void OpenTable(std::string_view table, std::string_view type);
  void CloseTable(std::string_view table, std::string_view type);
  bool IsTableOpen(std::string_view table, std::string_view type) const;
  void AddSitting(std::string_view table, std::string_view type);
  void RemoveSitting(std::string_view table, std::string_view type);
  void AddWaiting(std::string_view table, std::string_view type);
  void RemoveWaiting(std::string_view table, std::string_view type);
  std::vector<std::string> GetOpen() const;
  // The list as a JSON array of quoted keys.
  std::string GetSitting() const;
  std::string GetWaiting() const;
  // Rebuilds Sitting and Waiting from the ring games and tournaments.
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
  // BindSessionHandlers).
  void ProcessSession(const TNameValues& packet, const TWsConnectionPtr& via);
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
  void Wake() const;
  void AddKey(std::vector<std::string>& list, std::string_view table, std::string_view type);
  void RemoveKey(std::vector<std::string>& list, std::string_view table, std::string_view type);
  std::string KeyArray(const std::vector<std::string>& list) const;
  std::string AllowChat(const TAccountData& account, std::string_view table, std::string_view type,
                        bool player) const;

  const std::weak_ptr<TPlayerSessions> owner_;
  const std::string FID;
  const std::string FIP;
  const std::string FProxyIP;
  const std::string FReconKey;

  TNameValues FClientSettings;
  TWsConnectionPtr FConnection;
  TDateTime FCreated = 0;
  std::string FCurrentRingGame;
  std::string FCurrentTournament;
  std::string FCurrentSitNGo;
  TDateTime FDisconnected = 0;
  int FLanguage = 0;
  TDateTime FLastAction = 0;
  std::int64_t FLastPNum = 0;
  std::string FLocation;
  TDateTime FLoggedIn = 0;
  TDateTime FLoginsRefresh = 0;
  int FLogStage = 0;
  std::vector<std::string> FOpen;
  std::int64_t FPacketsIn = 0;
  std::int64_t FPacketsOut = 0;
  std::string FPC;
  std::uint32_t FPing = 0;
  std::string FPlayer;
  std::string FPlayerKey;
  // Texts shared by every session a broadcast went to.
  std::deque<std::shared_ptr<const std::string>> FQueue;
  TWsConnectionPtr FReconnection;
  std::string FRealName;
  std::string FSeed;
  std::vector<std::string> FSitting;
  std::string FStatus = "Ok";
  bool FUnregOnLogout = true;
  std::vector<std::string> FWaiting;

  int clientErrors_[ceKindCount] = {};  // caused since the last counts were logged

  // The Session message was seen on this session: another one is ignored.
  bool handshakeSeen_ = false;
  // The packet number a Reconnect on another connection carries; stored
  // only when the claim is accepted.
  std::int64_t claimPNum_ = 0;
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
