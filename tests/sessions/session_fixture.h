/*
 * Runs player sessions against in-memory connections instead of a network. FakeConnection records
 * frames, kill messages, closes and wakes under its own mutex, and treats a kill, a close or
 * SendClose as the end of its open state. SessionTest owns a manual clock that ScopedClock
 * installs for the test, a blacklist bound to the session handlers, and a fresh session registry.
 * Create registers a session the way the transport does, and Open adds the default handshake and
 * throws away its answer. Drain repeats QueueSend until a pass writes nothing. The destructor
 * resets touched settings to their defaults, empties the hooks and clears the registry so tests
 * don't leak state.
 */
#pragma once
// A player session without a network: connections that record what the
// session does to them, a registry and a blacklist of its own, a manual
// clock, and settings put back after each test.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/helpers/json.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "sessions/player_sessions.h"
#include "sessions/session_hooks.h"
#include "web/connect/blacklist.h"

namespace vl::testing {

// Stays open until SendClose, SendKillMessage or Close; after that SendText refuses every write,
// which is how tests see that a session stopped writing.
class FakeConnection final : public IWsConnection {
 public:
  explicit FakeConnection(std::string ip = "10.0.0.5") : ip_(std::move(ip)) {}

  // Frames are recorded only while open; a false return tells the caller the write was refused.
  bool SendText(std::string_view utf8) override {
    std::lock_guard lock(m_);
    if (!open_) return false;
    frames_.emplace_back(utf8);
    return true;
  }
  void SendClose(std::uint16_t code) override {
    std::lock_guard lock(m_);
    closeCode_ = code;
    open_ = false;
  }
  // A kill message is recorded as a delayed close, the same flag Close(true) sets, so tests can
  // check either path through ClosedAfterDelay.
  void SendKillMessage(std::string_view text) override {
    std::lock_guard lock(m_);
    kills_.emplace_back(text);
    closedAfterDelay_ = true;
    open_ = false;
  }
  // The afterDelay flag picks which of the two close flags is set; both end the open state.
  void Close(bool afterDelay) override {
    std::lock_guard lock(m_);
    (afterDelay ? closedAfterDelay_ : closedNow_) = true;
    open_ = false;
  }
  void Wake() override {
    std::lock_guard lock(m_);
    ++wakes_;
  }
  void BindSession(const std::string& id) override {
    std::lock_guard lock(m_);
    boundTo_ = id;
  }
  // Empty until BindSession runs; tests compare it with a session's ID to see which session
  // claimed the connection.
  std::string SessionID() const override {
    std::lock_guard lock(m_);
    return boundTo_;
  }
  void Tick() override {}
  std::string IP() const override { return ip_; }
  std::string ProxyIP() const override { return {}; }
  std::string PeerIP() const override { return ip_; }
  bool IsAdmin() const override { return false; }
  bool IsOpen() const override {
    std::lock_guard lock(m_);
    return open_;
  }

  std::vector<std::string> Frames() const {
    std::lock_guard lock(m_);
    return frames_;
  }
  std::vector<std::string> Kills() const {
    std::lock_guard lock(m_);
    return kills_;
  }
  bool ClosedAfterDelay() const {
    std::lock_guard lock(m_);
    return closedAfterDelay_;
  }
  bool ClosedNow() const {
    std::lock_guard lock(m_);
    return closedNow_;
  }
  int Wakes() const {
    std::lock_guard lock(m_);
    return wakes_;
  }

 private:
  const std::string ip_;
  mutable std::mutex m_;
  std::vector<std::string> frames_, kills_;
  std::string boundTo_;
  int closeCode_ = 0, wakes_ = 0;
  // closeCode_ is written by SendClose but has no getter, so tests observe SendClose only through
  // IsOpen.
  bool open_ = true, closedAfterDelay_ = false, closedNow_ = false;
};

// The "Command" of each queued or written text, in order.
inline std::vector<std::string> Commands(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  // A Command value is compared without JSON quotes in the tests (for example "Language"), so
  // Value returns the decoded text.
  for (const auto& t : texts) out.push_back(ReadJsonObject(t).Value("Command"));
  return out;
}

class SessionTest : public ::testing::Test {
 protected:
  // scoped_ takes clock_ by reference, so clock_ must be declared before it; the logs are cleared
  // so Contains checks see only this test's lines.
  SessionTest() : clock_(EncodeDateTime(2025, 3, 1, 12, 0), 5'000'000), scoped_(clock_) {
    BindSessionHandlers(blacklist_);
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }
  ~SessionTest() override {
    // Each touched setting goes back to its default, not to the value it had before; a setting set
    // twice is simply reset twice.
    for (TVarType vt : touched_) SysVar(vt).SetsValue(SysVar(vt).Default());
    UpdateSessionHooks([](TSessionHooks& h) { h = TSessionHooks{}; });
    registry_->Clear();
  }

  void Set(TVarType vt, const std::string& value) {
    // The variable is recorded before it changes, so the destructor resets it even if the
    // assignment throws.
    touched_.push_back(vt);
    SysVar(vt).SetsValue(value);
  }

  struct TOpened {
    std::shared_ptr<FakeConnection> conn;
    VLRef<TPlayerSession> session;
  };

  // A session created the way the transport creates one, before its
  // handshake.
  TOpened Create(const std::string& ip = "10.0.0.5") {
    TOpened o;
    o.conn = std::make_shared<FakeConnection>(ip);
    // IDs run S1, S2, ... per fixture, so each session in a test gets a distinct ID.
    const std::string id = "S" + std::to_string(++ids_);
    // The connection is bound before the registry creates the session, as the transport does, so
    // SessionID already matches the registry key.
    o.conn->BindSession(id);
    registry_->Create(o.conn, "", ip, id);
    o.session = registry_->Get(id);
    return o;
  }

  static TNameValues Handshake(std::string pnum = "1", std::string version = "7.31", std::string sitePassword = "") {
    // Defaults give a valid first message: packet number 1, the server's version string and an
    // empty site password.
    return {{"Response", "Session"}, {"Language", "0"},      {"SitePassword", std::move(sitePassword)},
            {"PC", "PC-1"},          {"Version", std::move(version)}, {"PNum", std::move(pnum)}};
  }

  // Created and handshaken, with the handshake's messages drained.
  TOpened Open(const std::string& ip = "10.0.0.5") {
    TOpened o = Create(ip);
    // The session's own connection is passed, so the handshake is accepted as coming from the
    // current connection.
    o.session->ProcessPacket(Handshake(), o.conn);
    Drain(o);
    return o;
  }

  // Everything the session would write now (the transport's passes).
  static std::vector<std::string> Drain(const TOpened& o) {
    // Frames are counted first so that only texts written by this call are returned; earlier
    // frames stay with the caller's earlier drains.
    const std::size_t before = o.conn->Frames().size();
    // Each QueueSend is one transport pass; the loop stops at the first pass that reports nothing
    // sent.
    while (o.session->QueueSend(*o.conn)) {
    }
    const auto all = o.conn->Frames();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  static TNameValues Msg(const TOpened& o, std::string response, std::int64_t pnum,
                         std::vector<std::pair<std::string, std::string>> more = {}) {
    // Response, ID and PNum come first, then any extra name/value pairs in the order given.
    TNameValues m{{"Response", std::move(response)}, {"ID", o.session->GetID()}, {"PNum", std::to_string(pnum)}};
    for (auto& [n, v] : more) m.Add(n, v);
    return m;
  }

  ManualClock clock_;
  ScopedClock scoped_;
  TBlacklist blacklist_;
  // Each test gets its own registry, so sessions from one test are never found by another.
  std::shared_ptr<TPlayerSessions> registry_ = std::make_shared<TPlayerSessions>();
  std::vector<TVarType> touched_;
  int ids_ = 0;
};

}  // namespace vl::testing
