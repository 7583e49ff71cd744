#pragma once
// The lobby's list of logged-in players.
//
// TLoginsManager collects logins and logouts and, on its thread
// "VL_Logins", sends them at most once a second as one increment ("Logins"
// with "Remove" and the new logins) to every session following the list.
// With each broadcast it also rebuilds the full list ("Logins" with Clear
// "Yes"), kept ready for sessions that have just connected or ask for it.
//
// A session follows the list by its LogStage: 0 not at all (a lurker while
// lurkers are not allowed), 1 when its full list is due (set at login; the
// next broadcast sends the full list instead of the increment), 2 when it
// gets increments. "Total" of an increment is InOutTotal, the logins minus
// the logouts broadcast since the game server started.
//
// A login and a logout of the same player within one broadcast cancel out
// (neither is sent), so a client that applies "Remove" before the new
// logins never shows a player who has already left.
//
// Use: one per server (service/system.h); the session hooks call
// NewLogin, NewLogout, RefreshLogins and GetLoginList; the lobby part starts
// and stops the thread with the game server.
//
// Failure: a broadcast that throws is written to the error log and the loop
// goes on.
//
// Threading: any thread. BroadcastLogins holds the manager's lock for the
// whole build and delivery, so NewLogin and NewLogout wait for a broadcast
// that is running; the lock is never held while a registry's lock is taken
// other than for the sessions' snapshot.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace vl {

class TPlayerSession;
class TPlayerSessions;

class TLoginsManager {
 public:
  static constexpr std::uint64_t kBroadcastMs = 1000;
  static constexpr std::uint64_t kPassMs = 25;
  // A session's own "Logins" requests are answered at most this often.
  static constexpr TDateTime kRefreshMs = 60 * kMsPerSecond;

  // Broadcasts to the sessions of the registry (the process's by default).
  explicit TLoginsManager(TPlayerSessions* sessions = nullptr);
  ~TLoginsManager();
  TLoginsManager(const TLoginsManager&) = delete;
  TLoginsManager& operator=(const TLoginsManager&) = delete;

  // The session's player just logged in: its full list is due and the
  // player joins the next increment.
  void NewLogin(TPlayerSession& session);
  // The player logged out: queued for the next increment, then the account's
  // logged-in flag is cleared (and the consoles told).
  void NewLogout(const std::string& player);
  bool QueueReady() const;
  void BroadcastLogins();
  // The last full list, ready to send.
  std::string GetLoginList() const;
  // Queues the full list to the session unless it had one within the last
  // minute.
  void RefreshLogins(TPlayerSession& session);
  std::int32_t InOutTotal() const;
  // Back to the start state (no logins, an empty full list); at each start
  // of the game server.
  void Reset();

  void Start();
  void Stop();

 private:
  struct TLogin {
    std::string player, realName, location, time;
  };
  void Run();
  TPlayerSessions& Registry() const;

  TPlayerSessions* sessions_;
  mutable std::mutex lock_;
  std::vector<TLogin> loginQueue_;
  std::vector<std::string> logoutQueue_;
  std::string logAllPacket_;
  std::int32_t inOutTotal_ = 0;

  std::mutex threadLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vl
