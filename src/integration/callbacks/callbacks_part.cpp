/*
 * Ties the poster's lifetime to the part's StartThreads and StopThreads. A settings listener is
 * registered only while the poster runs. While registered, it sets the reset flag on the live
 * manager whenever CallbackEnabled fires.
 */
#include "integration/callbacks/callbacks_part.h"

#include "core/logs/log_data.h"
#include "core/settings/setting_change.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callback_manager.h"
#include "integration/callbacks/callback_thread.h"

namespace vl {

namespace {

class TCallbackSettings final : public ISettingListener {
 public:
  void CallbackEnabled() override {
    // With no manager running the notification does nothing.
    if (auto manager = CallbackManager()) manager->SetReset(true);
  }
};

class TCallbacksPart final : public IServerPart {
 public:
  TCallbacksPart(TLogData& log, const TCallbackOptions& options) : poster_(log, options) {}
  void StartThreads() override {
    // Repeated StartThreads calls start nothing and never register the listener twice.
    if (poster_.Started()) return;
    poster_.Start();
    // Registered after Start, so a manager already exists for the listener to reach.
    Settings().AddListener(settings_);
  }

  void StopThreads() override {
    if (!poster_.Started()) return;
    // Removed before the poster stops, the reverse of StartThreads.
    Settings().RemoveListener(settings_);
    poster_.Stop();
  }

 private:
  TCallbackThread poster_;
  // The same listener object is added and removed, so RemoveListener gets exactly the one that was
  // added.
  std::shared_ptr<TCallbackSettings> settings_ = std::make_shared<TCallbackSettings>();
};

}  // namespace

std::shared_ptr<IServerPart> MakeCallbacksPart() { return MakeCallbacksPart(LogData(), TCallbackOptions{}); }

std::shared_ptr<IServerPart> MakeCallbacksPart(TLogData& log, const TCallbackOptions& options) {
  return std::make_shared<TCallbacksPart>(log, options);
}

}  // namespace vl
