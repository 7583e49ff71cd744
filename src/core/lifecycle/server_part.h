#pragma once
// The interface through which a subsystem takes part in the game server's
// start (StartServer) and stop (StopServer). It lives below every subsystem
// so that none of them needs the service host to plug in; the service owns
// the parts and calls their hooks.
//
// Threading: the start and stop hooks run on the thread calling StartServer
// or StopServer, one part after another, under the service's start/stop lock.
// ClockMinute, EveryMinute and ExpireOld also run on the "VL_Timer" thread
// while the game server is online, so they must not assume that lock.
// Failure: the hooks that can refuse return a message ("" when fine). An
// exception from a stop hook is logged and the remaining steps still run;
// one from ServiceStopping is logged and the stop goes on.

#include <string>

namespace vl {

// A subsystem of the game server. Each hook runs at its step of StartServer or
// StopServer, in the order the parts were added.
class IServerPart {
 public:
  virtual ~IServerPart() = default;
  // "" when the stores this part books into are loaded; else why the game
  // server cannot start (checked before anything else, so nothing runs
  // against a store that would drop its writes).
  virtual std::string StoresReady() { return {}; }
  // Full check of what starts automatically; "" when fine, else the message
  // that refuses the start (for example "Error in ring game X: ...").
  virtual std::string ValidateAutoStart() { return {}; }
  // True when something that starts automatically has a start time already
  // past (the start goes on with a warning).
  virtual bool HasExpiredStartTime() { return false; }
  // Loads what clients are served while online (pages, images, sounds).
  virtual void LoadFiles() {}
  // Expires old files and records.
  virtual void ExpireOld() {}
  // Starts the lobby list thread.
  virtual void StartLobby() {}
  // Starts every game marked for automatic start.
  virtual void StartAutoGames() {}
  // Starts the logins, callback and timer threads.
  virtual void StartThreads() {}
  // The timer's work while online: when the clock's minute changed, and
  // once a minute (session expiry).
  virtual void ClockMinute() {}
  virtual void EveryMinute() {}

  // Stops games; "" when all stopped, else why not (the stop ends there).
  virtual std::string StopGames(bool /*force*/) { return {}; }
  virtual void StopTimer() {}
  virtual void StopLobby() {}
  virtual void LogoutAll() {}
  virtual void StopThreads() {}
  virtual void EmptySessions() {}
  virtual void FreeFiles() {}

  // The service is stopping, after the game server went offline (saving
  // what must survive, such as the accounts).
  virtual void ServiceStopping() {}
};

}  // namespace vl
