#pragma once
// The service and the game server inside it: service start and stop, and the
// routines that put the game server online (StartServer) and offline
// (StopServer). Subsystems that run only while the game server is online plug
// in as server parts (core/lifecycle/server_part.h).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/lifecycle/server_part.h"
#include "platform/clock.h"

namespace vl {

class TControlPipe;
class TIoPool;
class TTimerThread;
class TListeners;
class TSystem;
class ISettingListener;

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
  // The object graph (built by either constructor; only the default one
  // wires the parts that use it).
  TSystem& System() { return *system_; }

 private:
  std::string StartServerLocked();
  std::string StopServerLocked(bool force);
  void CreateDataFolders(const std::string& dataFolder);
  // Old logs, callback and chat files, and what the parts expire.
  void DailyExpiry();

  // First, so that it outlives every part and thread that uses its objects.
  std::unique_ptr<TSystem> system_;
  std::mutex serverLock_;  // serialises StartServer/StopServer
  std::vector<std::shared_ptr<IServerPart>> parts_;
  std::unique_ptr<TIoPool> io_;
  std::unique_ptr<TListeners> listeners_;
  std::shared_ptr<ISettingListener> listenerSettings_;
  std::unique_ptr<TTimerThread> timer_;
  std::shared_ptr<TControlPipe> pipe_;
  TDateTime onlineSince_ = 0;
  TDateTime startDate_ = 0;
  bool serviceStarted_ = false;
};

// The data folder's subfolders, created at every service start.
extern const char* const kDataSubfolders[9];

}  // namespace vl
