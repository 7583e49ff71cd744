#pragma once
// System.db: the stored settings, one row per key. The file stays open for the
// whole run and every change is written at once on the caller's thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/db/kept_open_store.h"

namespace vl {

class TSystemDB final : public TKeptOpenStore {
 public:
  TSystemDB();

  // Opens or creates System.db in the data folder and reads every stored
  // setting. "" when ready (also when it already was); else the version
  // message, and nothing is read or ever written. Raises when the file cannot
  // be opened.
  std::string LoadSettings(const std::string& dataFolder);

  // The stored value of a key; a key not stored yet gets the default saved
  // under it, and the default is returned.
  std::string ReadSetting(const std::string& key, const std::string& defaultValue);
  // Writes one setting; ignored for an empty key or a store that is not
  // ready. A failed write goes to the error log.
  void SaveSetting(const std::string& key, const std::string& value);

  // The same two without logging, for callers that hold a setting's lock:
  // logging reads settings, so it must wait until that lock is released.
  // TrySaveSetting gives the error text ("" when written or ignored).
  std::optional<std::string> StoredValue(const std::string& key);
  std::string TrySaveSetting(const std::string& key, const std::string& value);

  // Groups the writes between them into one transaction.
  void PauseUpdates();
  // Commits; a failure goes to the error log.
  void ResumeUpdates();

 protected:
  void LoadRows(TDatabase& db, bool created) override;

 private:
  struct NoCaseLess {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::mutex rawLock_;
  // What the file held at load, kept in step with later saves so that a
  // second build never reads stale values.
  std::map<std::string, std::string, NoCaseLess> rawSettings_;
};

}  // namespace vl
