/*
 * Runs the service's lifecycle and the game server inside it. ServiceStart reads and rewrites the
 * registry, prepares the data folder, then opens the logs, System.db, Language.db and the
 * remaining stores. It runs crash recovery, wires the admin consoles, opens the listeners and may
 * put the game server online; ServiceStop takes these down again. StartServer and StopServer hold
 * serverLock_ and call each server part's hooks one stage at a time, every part finishing a stage
 * before the next begins. The timer thread made at server start drives the parts' per-minute and
 * daily work until StopServer destroys it.
 */
#include "service/server.h"

#include "accounts/accounts_manager.h"
#include "service/crash_recovery.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/helpers/dated_files.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "lang/lang_start.h"
#include "platform/stacktrace.h"
#include "rules/hand_text.h"
#include "rules/random.h"
#include "platform/thread.h"
#include "service/listeners.h"
#include "service/wiring.h"
#include "admin/admin_status.h"
#include "service/control_pipe.h"
#include "service/registry_file.h"
#include "service/stores.h"
#include "service/system.h"
#include "service/timer_thread.h"
#include "core/helpers/datetime.h"
#include "service/web_front.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// Applies setting changes that concern the listeners.
class TListenerSettings final : public ISettingListener {
 public:
  explicit TListenerSettings(TListeners& listeners) : listeners_(listeners) {}
  void KeepAliveChanged(bool on) override { listeners_.SetKeepAlive(on); }

 private:
  // This holds a reference: ServiceStop removes this listener from Settings before it resets
  // listeners_, so no later change reaches a freed object.
  TListeners& listeners_;
};

// Tournament result files older than TourneyDays days. (The hand history
// files are the ring tables' part's, which closes a table's open file first.)
void DeleteExpiredTourneyResults() {
  const int days = SysVar(vtTourneyDays).GetiValue();
  const std::string data = GlobalVar().DataFolder();
  // A TourneyDays of 0 or less, or no data folder set, means nothing is deleted.
  if (days <= 0 || data.empty()) return;
  // This passes the TourneyResults folder, the "TR" prefix and a cutoff `days` before now; an
  // error comes back in the result and is logged instead of thrown.
  const TExpiryResult r =
      DeleteDatedFilesBefore(fs::path(data) / "TourneyResults", "TR", ExpiryCutoff(NowLocal(), days));
  if (!r.error.empty()) LogData().AddError("DeleteExpiredTourneyResults error: " + r.error);
}

}  // namespace

// There are nine names, and the header declares the array with size 9, so adding a folder means
// changing both.
const char* const kDataSubfolders[9] = {"Audio",   "CrashProtect",   "Export",  "Graphics", "HandHistory",
                                        "Logs",    "SSL",            "TourneyResults", "WebRoot"};

TVelloran7::TVelloran7(std::vector<std::shared_ptr<IServerPart>> parts)
    : system_(std::make_unique<TSystem>()), parts_(std::move(parts)) {
  // system_ is built in the member initialisers before WireBasics runs; the default constructor
  // then adds the parts that WireSystem builds on the same system.
  WireBasics();
}

TVelloran7::TVelloran7() : TVelloran7(std::vector<std::shared_ptr<IServerPart>>{}) {
  for (auto& part : WireSystem(*system_)) AddPart(std::move(part));
}

TVelloran7::~TVelloran7() { ServiceStop(); }

void TVelloran7::AddPart(std::shared_ptr<IServerPart> part) { parts_.push_back(std::move(part)); }

// This reads the process-wide flag that StartServerLocked sets and StopServerLocked clears.
bool TVelloran7::Running() const { return GlobalVar().Running(); }

TDateTime TVelloran7::OnlineSinceUtc() const { return onlineSince_; }

void TVelloran7::CreateDataFolders(const std::string& dataFolder) {
  // Folders that already exist are left as they are. A failure throws, and ServiceStart calls this
  // inside its try, so the failure ends the start.
  fs::create_directories(dataFolder);
  for (const char* sub : kDataSubfolders) fs::create_directories(fs::path(dataFolder) / sub);
}

bool TVelloran7::ServiceStart(const TServiceOptions& options, std::string& error) {
  SetThreadName("VL_Service");

  // Registry: program path, data folder (default written back), manager settings.
  const std::string registryPath = ResolveRegistryPath(options.registryPath);
  TRegistryFile registry(registryPath);
  TManagerSettings manager;
  std::string dataFolder;
  // Any throw while the registry is read or saved or the folders are made ends the start with
  // e.what() in error. Nothing is logged, because the log folder is set only after this block.
  try {
    registry.Load();
    // The program path is rewritten on every start.
    registry.Set("ProgramPath", ProgramPath());
    dataFolder = registry.GetOr("DataFolder", "");
    if (dataFolder.empty()) {
      dataFolder = DefaultDataFolder();
      registry.Set("DataFolder", dataFolder);
    }
    // The slash is added after the Set, so a folder the registry already holds is stored back
    // unchanged; everything after this point uses the slashed form.
    dataFolder = WithTrailingSlash(dataFolder);
    // The manager values are read now but applied only once BuildSettings has loaded the settings.
    manager = registry.ReadManagerSettings();
    registry.Save();
    GlobalVar().SetDataFolder(dataFolder);
    CreateDataFolders(dataFolder);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }

  // The game server stays offline until StartServer.
  GlobalVar().SetRunning(false);
  startDate_ = DateOf(NowLocal());

  // Logs come before anything that might log.
  LogData().SetDataFolder(dataFolder);

  // System.db and the settings; without them nothing can run.
  try {
    const std::string msg = BuildSettings(dataFolder);
    if (!msg.empty()) {
      LogData().AddError(msg);
      error = msg;
      return false;
    }
  } catch (const std::exception& e) {
    error = std::string("Error opening System.db: ") + e.what();
    LogData().AddError(error);
    return false;
  }
  for (std::size_t i = 0; i < manager.values.size(); ++i) {
    // Each of the fifteen registry values replaces the loaded setting of the same name. A name
    // that Settings does not know is skipped.
    if (TSysVar* var = Settings().Find(TManagerSettings::kItems[i].name)) var->SetsValue(manager.values[i]);
  }

  // Language.db and the language strings.
  try {
    const std::string msg = StartLanguages(Languages(), system_->languageStore, dataFolder);
    // A language problem is only logged and the start goes on; only an exception ends it.
    if (!msg.empty()) LogData().AddError(msg);
  } catch (const std::exception& e) {
    error = std::string("Error opening Language.db: ") + e.what();
    LogData().AddError(error);
    return false;
  }

  // The remaining stores, in their order.
  if (!system_->stores.OpenAll(dataFolder, error)) return false;

  // Chips that tables held when the last run ended without closing them go
  // back before anyone can connect.
  if (SysVar(vtCrashRecovery).GetbValue()) {
    try {
      // CrashRecovery returns a count, and only a count above 0 is logged. An exception ends the
      // start.
      if (CrashRecovery(fs::path(dataFolder) / "CrashProtect", AccountsManager(), LogData()) > 0)
        LogData().AddError("Crash recovery implemented, details in Event Log");
    } catch (const std::exception& e) {
      error = std::string("Crash recovery error: ") + e.what();
      LogData().AddError(error);
      return false;
    }
  }

  // The admin consoles, before anyone can connect.
  WireAdmin(*this, registryPath);
  WireApi(*this, registryPath);

  // Listeners.
  io_ = std::make_unique<TIoPool>();
  listeners_ = std::make_unique<TListeners>(io_->Context(), [](const std::string& msg) { LogData().AddError(msg); });
  TListenerConfig config;
  config.localIP = SysVar(vtLocalIP).GetsValue();
  config.httpPort = SysVar(vtHTTPPort).GetsValue();
  config.wsPort = SysVar(vtWSPort).GetsValue();
  config.httpsPort = SysVar(vtHTTPSPort).GetsValue();
  config.wssPort = SysVar(vtWSSPort).GetsValue();
  config.ssl = SysVar(vtSSL).GetbValue();
  config.sslKey = SysVar(vtSSLKey).GetsValue();
  config.sslCert = SysVar(vtSSLCert).GetsValue();
  config.sslRoot = SysVar(vtSSLRoot).GetsValue();
  // The password is kept as a function, so its value is read when the listeners call it, not fixed
  // here.
  config.sslPassword = [] { return SysVar(vtSSLPassword).GetsValue(); };
  config.keepAlive = SysVar(vtKeepAlive).GetbValue();
  InstallWebFront(*listeners_, system_->HttpFront(), system_->wsFront, system_->connects);
  listeners_->Open(config);
  listenerSettings_ = std::make_shared<TListenerSettings>(*listeners_);
  // Registered after Open, so later KeepAlive changes reach the open listeners through
  // KeepAliveChanged.
  Settings().AddListener(listenerSettings_);
  // From here ServiceStop treats the start as complete.
  serviceStarted_ = true;

  // Automatic start unless the first start argument is "ManualStart".
  const bool manualStart = !options.startArgs.empty() && options.startArgs.front() == "ManualStart";
  if (!manualStart && SysVar(vtAutoStart).GetbValue()) {
    const std::string msg = StartServer();
    // An autostart failure is logged, but the service start still returns true.
    if (!msg.empty()) LogData().AddError("Autostart error: " + msg);
  }

  // The control program's pipe; the service runs on without it.
  std::string pipeError;
  pipe_ = TControlPipe::Start(io_->Context(), dataFolder + TControlPipe::kPipeName, pipeError);
  if (pipe_) {
    // A weak_ptr is used so the observer does not keep the pipe alive; once pipe_ is reset,
    // broadcasts stop.
    SetStatusObserver([pipe = std::weak_ptr<TControlPipe>(pipe_)](const TStatusFigures& figures) {
      if (auto p = pipe.lock()) p->Broadcast(PipeStatusMessage(figures));
    });
  } else {
    // A missing pipe is logged on two lines, and the start still succeeds.
    LogData().AddError("Named Pipe server could not be started");
    LogData().AddError("Named Pipe server: " + pipeError);
  }
  return true;
}

void TVelloran7::ServiceStop() {
  // If nothing started, only the admin threads are stopped. A second call also lands here, because
  // the full path clears the flag, the listeners and the pool.
  if (!serviceStarted_ && !listeners_ && !io_) {
    // A start that failed after the consoles were wired left their threads
    // running on this service's objects.
    StopAdminThreads();
    return;
  }
  // force = true, so the parts' StopGames are not allowed to refuse on the way down.
  if (Running()) StopServer(true);
  for (auto& part : parts_) {
    try {
      // One part's error is logged so that the other parts still get ServiceStopping.
      part->ServiceStopping();
    } catch (const std::exception& e) {
      LogData().AddError(std::string("Service stop error: ") + e.what());
    }
  }
  // The observer is cleared before the pipe stops, so no status broadcast reaches a stopping pipe.
  SetStatusObserver(nullptr);
  if (pipe_) pipe_->Stop();
  pipe_.reset();
  if (listenerSettings_) Settings().RemoveListener(listenerSettings_);
  listenerSettings_.reset();
  if (listeners_) listeners_->Close();
  if (io_) io_->Stop();
  // The listeners close and the pool stops before the admin threads end; the objects are freed
  // only after all of these.
  StopAdminThreads();
  listeners_.reset();
  io_.reset();
  system_->stores.CloseAll();
  LogData().CloseLogFiles();
  serviceStarted_ = false;
}

std::string TVelloran7::StartServer() {
  // The lock serialises StartServer and StopServer, so the two never run at the same time.
  std::lock_guard lock(serverLock_);
  return StartServerLocked();
}

std::string TVelloran7::StopServer(bool force) {
  std::lock_guard lock(serverLock_);
  return StopServerLocked(force);
}

std::string TVelloran7::StartServerLocked() {
  // Starting a server that is already online returns "" and changes nothing.
  if (Running()) return {};
  std::string message;
  // Each check returns its message before anything is loaded or the running flag is set, so a
  // refused start leaves everything as it was.
  for (auto& part : parts_) {
    message = part->StoresReady();
    if (!message.empty()) return message;
  }
  message = LanguageChainError();
  if (!message.empty()) return message;

  // Every setting, in display order, as if it were being set now.
  message = Settings().ValidateAll();
  if (!message.empty()) return message;
  for (auto& part : parts_) {
    message = part->ValidateAutoStart();
    if (!message.empty()) return message;
  }
  for (auto& part : parts_) {
    // An expired start time is only a warning: the start goes on and returns this message, so a
    // non-empty result can still mean the server is online.
    if (part->HasExpiredStartTime()) {
      message = "Warning: you have an expired Start Time set in one or more tournaments.";
      break;
    }
  }

  // Files are loaded before onlineSince_ and the running flag are set.
  for (auto& part : parts_) part->LoadFiles();
  onlineSince_ = NowUtc();
  for (auto& part : parts_) part->EmptySessions();
  GlobalVar().ResetSessionID();
  GlobalVar().SetRunning(true);

  // Expiry runs once at each start, and afterwards the timer thread runs it through
  // work.dailyExpiry.
  DailyExpiry();
  LogData().AddEvent("System", "Game server started");
  for (auto& part : parts_) part->StartLobby();
  for (auto& part : parts_) part->StartAutoGames();
  for (auto& part : parts_) part->StartThreads();
  TTimerWork work;
  // These lambdas capture `this`; StopServerLocked resets timer_ before the parts stop, and the
  // destructor stops the server first.
  work.clockMinute = [this] {
    for (auto& part : parts_) part->ClockMinute();
  };
  work.dailyExpiry = [this] { DailyExpiry(); };
  work.everyMinute = [this] {
    for (auto& part : parts_) part->EveryMinute();
    system_->connects.Report(LogData());
  };
  timer_ = std::make_unique<TTimerThread>(std::move(work), FormatDateTime(10, NowLocal()));
  return message;
}

void TVelloran7::DailyExpiry() {
  DeleteExpiredTourneyResults();
  LogData().DeleteExpiredLogs();
  LogData().DeleteExpiredCallbacks();
  LogData().DeleteExpiredChat();
  // This runs on the starting thread and on the timer thread.
  for (auto& part : parts_) part->ExpireOld();
}

std::string TVelloran7::StopServerLocked(bool force) {
  // A server that is offline gets this text back, and nothing is stopped.
  if (!Running()) return "Server not running";
  std::string message;
  bool failed = false;
  // Every step is tried even when an earlier one failed, so that no online
  // thread is left behind for a later start to duplicate.
  auto step = [&](auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      failed = true;
      LogData().AddError(std::string("Stop Server error: ") + e.what());
      LogData().AddError("StopServer stack trace 7.31: " + StackTraceLine());
    }
  };
  for (auto& part : parts_) {
    // A part that refuses with a message ends the loop: the steps below are skipped and the server
    // stays online. A part that throws is logged, and the stop goes on.
    step([&] { message = part->StopGames(force); });
    if (!message.empty()) break;
  }
  if (message.empty()) {
    // The timer goes first, so no minute or daily work runs during the teardown.
    step([&] { timer_.reset(); });
    for (auto& part : parts_) step([&] { part->StopTimer(); });
    step([] {
      GlobalVar().ResetBytesIn();
      GlobalVar().ResetBytesOut();
    });
    for (auto& part : parts_) step([&] { part->StopLobby(); });
    // The flag is cleared outside `step`, after the lobbies stop and before everyone is logged
    // out.
    GlobalVar().SetRunning(false);
    for (auto& part : parts_) step([&] { part->LogoutAll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (auto& part : parts_) step([&] { part->StopThreads(); });
    for (auto& part : parts_) step([&] { part->EmptySessions(); });
    for (auto& part : parts_) step([&] { part->FreeFiles(); });
    step([] { LogData().AddEvent("System", "Game server stopped"); });
  }
  // Any failed step replaces the message with a pointer to the Error Log.
  if (failed) message = "Error stopping server. See Error Log.";
  // The log files are closed even when a part refused to stop.
  LogData().CloseLogFiles();
  return message;
}

}  // namespace vl
