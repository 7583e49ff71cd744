#pragma once
// The service and the game server inside it: service start and stop, and the
// routines that put the game server online (StartServer) and offline
// (StopServer). Subsystems that run only while the game server is online plug
// in as server parts.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace vl {

class TIoPool;
class TTimerThread;
class TListeners;
class TServiceStores;
class ISettingListener;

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

struct TServiceOptions {
  std::string registryPath;
  std::vector<std::string> startArgs;
};

class TVelloran7 {
 public:
  static constexpr const char* kServiceName = "Velloran7";
  static constexpr const char* kDisplayName = "Velloran 7";

  // With every server part of the system.
  TVelloran7();
  // With the given parts only: tests drive the start and stop through parts
  // that record their steps.
  explicit TVelloran7(std::vector<std::shared_ptr<IServerPart>> parts);
  ~TVelloran7();
  TVelloran7(const TVelloran7&) = delete;
  TVelloran7& operator=(const TVelloran7&) = delete;

  void AddPart(std::shared_ptr<IServerPart> part);

  // Runs the service start; false when it failed (the reason is logged and
  // returned in `error`).
  bool ServiceStart(const TServiceOptions& options, std::string& error);
  // The stop and shutdown routine. Safe to call more than once.
  void ServiceStop();

  std::string StartServer();
  std::string StopServer(bool force);

  bool Running() const;
  TDateTime OnlineSinceUtc() const;
  TDateTime ServiceStartDate() const { return startDate_; }
  TListeners* Listeners() { return listeners_.get(); }
  TServiceStores& Stores() { return *stores_; }

 private:
  std::string StartServerLocked();
  std::string StopServerLocked(bool force);
  void CreateDataFolders(const std::string& dataFolder);
  // Old logs, callback and chat files, and what the parts expire.
  void DailyExpiry();

  std::mutex serverLock_;  // serialises StartServer/StopServer
  std::vector<std::shared_ptr<IServerPart>> parts_;
  std::unique_ptr<TServiceStores> stores_;
  std::unique_ptr<TIoPool> io_;
  std::unique_ptr<TListeners> listeners_;
  std::shared_ptr<ISettingListener> listenerSettings_;
  std::unique_ptr<TTimerThread> timer_;
  TDateTime onlineSince_ = 0;
  TDateTime startDate_ = 0;
  bool serviceStarted_ = false;
};

// The data folder's subfolders, created at every service start.
extern const char* const kDataSubfolders[9];

}  // namespace vl
