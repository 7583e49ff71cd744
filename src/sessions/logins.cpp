/*
 * Turns logins and logouts into the lobby's "Logins" packets. NewLogin and NewLogout queue changes
 * under lock_. The VL_Logins thread (Start, Run) polls QueueReady and calls BroadcastLogins, which
 * rebuilds the full list from a registry snapshot, sends it to sessions at stage 1 while moving
 * them to stage 2, and sends one increment to sessions already at stage 2. The last full list
 * stays in logAllPacket_ for GetLoginList and RefreshLogins, and inOutTotal_ keeps adding logins
 * minus logouts across broadcasts until Reset.
 */
#include "sessions/logins.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_set>

#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"
#include "sessions/player_sessions.h"

namespace vl {

namespace {

// Quotes each value, e.g. {"ann","bo"} gives ["ann","bo"], and an empty vector gives [].
std::string Array(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += JsonQuote(values[i]);
  }
  out += ']';
  return out;
}

struct TColumns {
  std::vector<std::string> player, realName, location, login;
  // Pushes to all four columns at once, so index i of every column is the same player.
  void Add(std::string p, std::string r, std::string l, std::string t) {
    player.push_back(std::move(p));
    realName.push_back(std::move(r));
    location.push_back(std::move(l));
    login.push_back(std::move(t));
  }
  // Starts with a comma and ends with the closing brace, so FullList and the increment both supply
  // only the opening fields.
  std::string Text() const {
    return ",\"Player\":" + Array(player) + ",\"RealName\":" + Array(realName) + ",\"Location\":" + Array(location) +
           ",\"Login\":" + Array(login) + "}";
  }
};

// Total is the row count: an empty TColumns gives Total 0 and four empty arrays.
std::string FullList(const TColumns& columns) {
  return "{\"Command\":\"Logins\",\"Clear\":\"Yes\",\"Total\":" + std::to_string(columns.player.size()) +
         columns.Text();
}

}  // namespace

// Starts with the empty full list, so GetLoginList has a packet before the first broadcast.
TLoginsManager::TLoginsManager(TPlayerSessions* sessions) : sessions_(sessions), logAllPacket_(FullList({})) {}

TLoginsManager::~TLoginsManager() { Stop(); }

// A null registry pointer falls back to the process-wide Sessions().
TPlayerSessions& TLoginsManager::Registry() const { return sessions_ ? *sessions_ : Sessions(); }

void TLoginsManager::NewLogin(TPlayerSession& session) {
  const bool realNames = SysVar(vtClientRealNames).GetbValue();
  const TSessionIdentity identity = session.Identity();
  TLogin login{identity.player, realNames ? identity.realName : std::string(), identity.location,
               LocalTextToUtc(FormatDateTime(19, identity.loggedIn), 19)};
  // Taking lock_ before setting stage 1 and queuing means a broadcast sees both changes or
  // neither, because BroadcastLogins holds lock_ throughout.
  std::lock_guard l(lock_);
  session.UpdateIdentity([](TSessionIdentity& changed) { changed.logStage = 1; });
  loginQueue_.push_back(std::move(login));
}

void TLoginsManager::NewLogout(const std::string& player) {
  std::lock_guard l(lock_);
  // A login not yet broadcast is taken back instead.
  const auto it = std::find_if(loginQueue_.rbegin(), loginQueue_.rend(),
                               [&](const TLogin& login) { return login.player == player; });
  if (it != loginQueue_.rend()) {
    // std::next(it).base() is the forward iterator to the same element, so only the latest queued
    // login of that player is erased.
    loginQueue_.erase(std::next(it).base());
    return;
  }
  // Reached only when no queued login matched, so a login taken back sends no logout either.
  logoutQueue_.push_back(player);
}

bool TLoginsManager::QueueReady() const {
  std::lock_guard l(lock_);
  return !loginQueue_.empty() || !logoutQueue_.empty();
}

void TLoginsManager::BroadcastLogins() {
  std::lock_guard l(lock_);
  const auto sessions = Registry().Snapshot();
  const bool realNames = SysVar(vtClientRealNames).GetbValue();

  // A session whose logout is queued may still be in the registry for a
  // moment: its player is left out unless he has logged in again since.
  std::unordered_set<std::string> leaving(logoutQueue_.begin(), logoutQueue_.end()), listed;
  // A logout followed by a new login in the same window leaves the player listed, e.g. "ann" out
  // and back in stays in the full list.
  for (const auto& login : loginQueue_) leaving.erase(login.player);
  TColumns all;
  for (const auto& session : sessions) {
    // Only the listed fields are copied, under the session's shared lock.
    struct TListed {
      int stage;
      std::string player, realName, location;
      TDateTime loggedIn;
    };
    TListed row = session->ReadIdentity([&](const TSessionIdentity& identity) {
      if (identity.logStage <= 0 || identity.player.empty()) return TListed{identity.logStage, {}, {}, {}, 0};
      return TListed{identity.logStage, identity.player, realNames ? identity.realName : std::string(),
                     identity.location, identity.loggedIn};
    });
    // Listed players are kept in a set so one with several sessions gets one row; the first in
    // snapshot order wins.
    if (row.stage <= 0 || row.player.empty() || leaving.count(row.player) || !listed.insert(row.player).second) continue;
    all.Add(std::move(row.player), std::move(row.realName), std::move(row.location),
            LocalTextToUtc(FormatDateTime(19, row.loggedIn), 19));
  }
  logAllPacket_ = FullList(all);

  TColumns added;
  for (auto& login : loginQueue_) added.Add(login.player, login.realName, login.location, login.time);
  // Worked example: total 10, two logouts and three logins gives 11.
  inOutTotal_ -= static_cast<std::int32_t>(logoutQueue_.size());
  inOutTotal_ += static_cast<std::int32_t>(loginQueue_.size());
  const auto increment = std::make_shared<const std::string>("{\"Command\":\"Logins\",\"Remove\":" +
                                                              Array(logoutQueue_) + ",\"Total\":" +
                                                              std::to_string(inOutTotal_) + added.Text());
  // Both packets are built once and handed as shared pointers to every session.
  const auto full = std::make_shared<const std::string>(logAllPacket_);

  const TDateTime now = NowUtc();
  for (const auto& session : sessions) {
    // Most sessions are at stage 2 or not listed: a shared read tells them;
    // only a session at stage 1 is moved on, under the write lock, where the
    // stage is read again (a login may have changed it in between).
    int stage = session->ReadIdentity([](const TSessionIdentity& identity) { return identity.logStage; });
    if (stage == 1) {
      session->UpdateIdentity([&](TSessionIdentity& identity) {
        stage = identity.logStage;
        if (stage != 1) return;
        identity.loginsRefresh = now;
        identity.logStage = 2;
      });
    }
    // A session moved from 1 to 2 here gets the full list, which already holds this broadcast's
    // logins, so it skips the increment; stage 0 gets nothing.
    if (stage == 1) {
      session->SendPacketShared(full);
    } else if (stage == 2) {
      session->SendPacketShared(increment);
    }
  }
  // Cleared only after delivery and still under lock_, so no change queued meanwhile is lost.
  loginQueue_.clear();
  logoutQueue_.clear();
}

std::string TLoginsManager::GetLoginList() const {
  std::lock_guard l(lock_);
  return logAllPacket_;
}

void TLoginsManager::RefreshLogins(TPlayerSession& session) {
  const TDateTime now = NowUtc();
  std::lock_guard l(lock_);
  bool due = false;
  session.UpdateIdentity([&](TSessionIdentity& identity) {
    const TDateTime last = identity.loginsRefresh;
    // A zero stamp means never refreshed; otherwise, e.g. 30 s after the last one, nothing is
    // sent.
    due = last == 0 || now - last >= kRefreshMs;
    if (due) identity.loginsRefresh = now;
  });
  if (due) session.SendPacketText(logAllPacket_);
}

std::int32_t TLoginsManager::InOutTotal() const {
  std::lock_guard l(lock_);
  return inOutTotal_;
}

void TLoginsManager::Reset() {
  std::lock_guard l(lock_);
  loginQueue_.clear();
  logoutQueue_.clear();
  // Session stages are left as they are; only the manager's own state is reset.
  inOutTotal_ = 0;
  logAllPacket_ = FullList({});
}

void TLoginsManager::Start() {
  std::lock_guard l(threadLock_);
  // A second Start while the thread runs does nothing; stopping_ is cleared so a restart after
  // Stop loops again.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TLoginsManager::Stop() {
  {
    std::lock_guard l(threadLock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joining only when joinable lets Stop run when the thread was never started, and the destructor
  // can call it.
  if (thread_.joinable()) thread_.join();
}

void TLoginsManager::Run() {
  SetThreadName("VL_Logins");
  std::unique_lock l(threadLock_);
  for (;;) {
    // The predicate returns true only on Stop; otherwise the loop wakes every 25 ms.
    if (wake_.wait_for(l, std::chrono::milliseconds(kPassMs), [this] { return stopping_; })) return;
    // threadLock_ is released during the broadcast so Stop can set stopping_ without waiting for
    // it.
    l.unlock();
    bool sent = false;
    const std::uint64_t started = TickCount();
    try {
      if (QueueReady()) {
        BroadcastLogins();
        sent = true;
      }
    } catch (const std::exception& e) {
      LogData().AddError(std::string("LoginsThread error: ") + e.what());
      LogData().AddError("LoginsThread stack trace 7.31: " + StackTraceLine());
    }
    l.lock();
    if (sent) {
      // Increments go at most once a second.
      const auto waited = [&] { return stopping_ || TickCount() - started >= kBroadcastMs; };
      // Waits in 25 ms steps until a second after the broadcast began, e.g. 700 ms more after a
      // 300 ms broadcast, and returns early on Stop.
      while (!waited()) {
        if (wake_.wait_for(l, std::chrono::milliseconds(kPassMs), [this] { return stopping_; })) return;
      }
    }
  }
}

}  // namespace vl
