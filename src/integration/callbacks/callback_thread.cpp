#include "integration/callbacks/callback_thread.h"

#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "core/helpers/strings.h"
#include "integration/callbacks/callback_event.h"
#include "integration/callbacks/callback_manager.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"

namespace vl {

TCallbackThread::TCallbackThread(TLogData& log, TCallbackOptions options) : log_(log), options_(options) {}

TCallbackThread::~TCallbackThread() { Stop(); }

void TCallbackThread::Start() {
  if (thread_.joinable()) return;
  // The manager exists before Start returns, so no event raised right after
  // the game server went online is lost.
  manager_ = std::make_shared<TCallbackManager>(log_);
  SetCallbackManager(manager_);
  thread_ = std::thread([this] { Execute(); });
}

void TCallbackThread::Stop() {
  if (!thread_.joinable()) return;
  manager_->Terminate();
  thread_.join();
  // The process-wide reference goes before the manager itself.
  if (CallbackManager() == manager_) SetCallbackManager(nullptr);
  manager_.reset();
}

bool TCallbackThread::WaitIdle(std::chrono::milliseconds timeout) {
  return manager_ && manager_->WaitIdle(timeout);
}

void TCallbackThread::Execute() {
  SetThreadName("VL_Callback");
  std::unique_ptr<TCallbackClient> client;
  bool outage = false;
  while (true) {
    try {
      if (!client) client = std::make_unique<TCallbackClient>(options_);
      if (!manager_->WaitForWork()) break;
      if (manager_->Reset()) {
        client.reset();
        client = std::make_unique<TCallbackClient>(options_);
        manager_->SetReset(false);
        log_.AddEvent("System", "Callback socket reset");
      }
      PostOne(*client, outage);
    } catch (const std::exception& e) {
      manager_->EventDone();
      log_.AddError(std::string("Callback thread error: ") + e.what());
      log_.AddError("Callback thread stack trace 7.31: " + StackTraceLine());
      if (!manager_->Pause(options_.failurePause)) break;
    }
  }
}

void TCallbackThread::PostOne(TCallbackClient& client, bool& outage) {
  std::optional<TNameValues> event = manager_->QueueNext();
  if (!event) return;
  // The password is added at send time only, so it never reaches the file.
  const std::string password = SysVar(vtCallbackPassword).GetsValue();
  if (!password.empty()) event->Add("Password", password);
  const std::string url(Trim(SysVar(vtCallbackURL).GetsValue()));
  const std::string body = CallbackFormBody(*event);

  std::string failure = client.Post(url, body);
  if (!failure.empty()) {
    // Once more on a fresh connection; the retry's failure is the one told.
    client.Disconnect();
    failure = client.Post(url, body);
  }
  if (failure.empty()) {
    if (outage) log_.AddError("Callback events resumed");
    outage = false;
    manager_->EventDone();
    return;
  }
  if (!outage) log_.AddError("Callback event error: " + failure);
  outage = true;
  manager_->Pause(options_.failurePause);
  manager_->EventDone();
}

}  // namespace vl
