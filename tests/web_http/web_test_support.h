#pragma once
// Shared fixture pieces for the web front's unit tests: settings changed for
// the length of a scope, a data folder with the game server online, and
// waits for what the server's threads do (a change told by a signal, a log
// line) rather than polling for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "temp_folder.h"
#include "web/http/http_hooks.h"
#include "web/http/mem_files.h"
#include "web/http/routes.h"

namespace vl::testing {

// Sets a setting and puts the old value back at the end of the scope.
class ScopedSetting {
 public:
  ScopedSetting(TVarType var, std::string value) : var_(var), old_(SysVar(var).GetsValue()) {
    SysVar(var).SetsValue(value);
  }
  ~ScopedSetting() { SysVar(var_).SetsValue(old_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  TVarType var_;
  std::string old_;
};

// A data folder with a WebRoot, the client tables loaded and the game server
// marked online, with empty logs that keep repeated errors; all undone at
// the end. The file tables are its own, or given ones that outlive it (to
// see what a stop leaves and a new start loads); the HTTP front answers
// from them and from hooks of its own.
class TOnlineServer {
 public:
  TOnlineServer() : own_(std::make_unique<TWebFiles>()), files_(*own_) { Start(); }
  explicit TOnlineServer(TWebFiles& files) : files_(files) { Start(); }
  ~TOnlineServer() {
    GlobalVar().SetRunning(false);
    files_.FreeClient();
  }
  const TempFolder& Dir() const { return dir_; }
  TWebFiles& Files() { return files_; }
  THttpHooks& Hooks() { return hooks_; }
  THttpFront Front() { return {files_, hooks_}; }

 private:
  void Start() {
    LogData().ClearErrorLog();
    LogData().ClearEventLog();
    GlobalVar().SetDataFolder(dir_.Folder());
    std::filesystem::create_directories(dir_ / "WebRoot");
    files_.LoadClient();
    GlobalVar().SetRunning(true);
  }

  ScopedSetting dupes_{vtLogErrorDupes, "0"};
  TempFolder dir_;
  std::unique_ptr<TWebFiles> own_;
  TWebFiles& files_;
  THttpHooks hooks_;
};

// Wakes whoever waits for a change: the party that changes something calls
// Notify (without holding a lock the waiter's condition takes), the waiter
// checks its condition again at each change.
class TSignal {
 public:
  void Notify() {
    {
      std::lock_guard lock(m_);
      ++changes_;
    }
    changed_.notify_all();
  }
  // True once done() holds; false when limit passes without it.
  template <class Done>
  bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_);
    for (;;) {
      const std::uint64_t seen = changes_;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      // A change after `seen` was read wakes the wait at once.
      if (!changed_.wait_until(lock, end, [&] { return changes_ != seen; })) return false;
    }
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
};

// While it lives, every new log line signals it (it takes the logs' one
// listener), so a test waits for the line it expects.
class TLogWatch {
 public:
  TLogWatch() {
    LogData().SetListener([signal = signal_](std::string_view, const std::string&) { signal->Notify(); });
  }
  ~TLogWatch() { LogData().SetListener(nullptr); }
  TLogWatch(const TLogWatch&) = delete;
  TLogWatch& operator=(const TLogWatch&) = delete;

  // True once the event or error log holds a line containing text.
  bool WaitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return signal_->WaitUntil(
        [&] {
          return LogData().GetAllEvents().find(text) != std::string::npos ||
                 LogData().GetAllErrors().find(text) != std::string::npos;
        },
        limit);
  }

 private:
  // Shared with the listener, which a logging thread may still be running
  // when the watch goes.
  std::shared_ptr<TSignal> signal_ = std::make_shared<TSignal>();
};

}  // namespace vl::testing
