#pragma once
// Shared fixture pieces for the web front's unit tests: settings changed for
// the length of a scope, and a data folder with the game server online.

#include <string>

#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "temp_folder.h"
#include "web/http/mem_files.h"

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
// the end.
class TOnlineServer {
 public:
  TOnlineServer() {
    LogData().ClearErrorLog();
    LogData().ClearEventLog();
    GlobalVar().SetDataFolder(dir_.Folder());
    std::filesystem::create_directories(dir_ / "WebRoot");
    WebFiles().LoadClient();
    GlobalVar().SetRunning(true);
  }
  ~TOnlineServer() {
    GlobalVar().SetRunning(false);
    WebFiles().FreeClient();
  }
  const TempFolder& Dir() const { return dir_; }

 private:
  ScopedSetting dupes_{vtLogErrorDupes, "0"};
  TempFolder dir_;
};

}  // namespace vl::testing
