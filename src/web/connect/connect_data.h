#pragma once
// Connection control: counts the raw connections on the HTTP and WS ports,
// refuses new ones over the configured limits and sweeps those that stay
// silent too long.
//
// A connection owns its record through a TConnectHandle; dropping the handle
// takes the record off its list. The tracker never reaches into the
// connection: to sweep one it calls the close function the web layer handed
// over at admission.
//
// Use: the service owns one tracker (service/system.h); the web front hands
// it to every connection, and the timer thread calls Report once a minute.
//
// Threading: any thread; one lock guards both lists, and close functions
// run outside it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vl {

class TLogData;
class TConnectData;

// Closes a connection's socket and discards its unread input. A sweep calls
// it at most once, without the tracker's lock held, possibly after the
// connection has already ended, so it must hold only what it needs (a weak
// reference to the connection). Whatever it raises is ignored.
using TConnCloser = std::function<void()>;

class TConnectRec {
 public:
  TConnectRec(const TConnectRec&) = delete;
  TConnectRec& operator=(const TConnectRec&) = delete;

  // The address the limits count by; for WS the player's address.
  const std::string& IP() const { return ip_; }
  // WS only: the proxy address, empty without a proxy.
  const std::string& Proxy() const { return proxy_; }
  bool isHTTP() const { return isHTTP_; }
  // Admin records are never listed, counted or swept.
  bool isAdmin() const { return isAdmin_; }

  // The player session bound to a WS connection; empty before and for HTTP.
  std::string ID() const;
  void SetID(std::string id);

  // TickCount() of the last activity.
  std::uint64_t LastTick() const { return lastTick_.load(); }
  // Set once a sweep has taken the record off its list and closed it.
  bool Killed() const { return killed_.load(); }

 private:
  friend class TConnectData;
  struct TState;
  TConnectRec(std::weak_ptr<TState> owner, bool isHTTP, bool isAdmin, std::string id, std::string proxy,
              std::string ip, std::uint64_t tick, TConnCloser closer);

  const std::weak_ptr<TState> owner_;
  const bool isHTTP_;
  const bool isAdmin_;
  const std::string proxy_;
  const std::string ip_;
  mutable std::mutex idLock_;
  std::string id_;
  mutable std::atomic<std::uint64_t> lastTick_;  // ticking is not a change of the record
  std::atomic<bool> killed_{false};

  // Guarded by the tracker's lock.
  bool onList_ = false;
  std::list<std::shared_ptr<TConnectRec>>::iterator pos_;
  TConnCloser closer_;
};

// The connection's hold on its record. Move-only; when it goes (or on Reset)
// a counted record still on its list is taken off it. It may outlive the
// tracker.
class TConnectHandle {
 public:
  TConnectHandle() = default;
  TConnectHandle(TConnectHandle&&) noexcept = default;
  TConnectHandle& operator=(TConnectHandle&& other) noexcept;
  TConnectHandle(const TConnectHandle&) = delete;
  TConnectHandle& operator=(const TConnectHandle&) = delete;
  ~TConnectHandle() { Reset(); }

  void Reset();
  explicit operator bool() const { return rec_ != nullptr; }
  TConnectRec* Get() const { return rec_.get(); }
  TConnectRec* operator->() const { return rec_.get(); }
  TConnectRec& operator*() const { return *rec_; }

 private:
  friend class TConnectData;
  explicit TConnectHandle(std::shared_ptr<TConnectRec> rec) : rec_(std::move(rec)) {}
  std::shared_ptr<TConnectRec> rec_;
};

class TConnectData {
 public:
  // Admission results.
  static constexpr int kAdmitted = 0;
  static constexpr int kTotalLimit = 1;    // refused: the list is full
  static constexpr int kAddressLimit = 2;  // refused: too many from this address

  struct TAdmission {
    int result = kAdmitted;
    TConnectHandle record;  // set only when admitted
  };

  TConnectData();
  ~TConnectData();
  TConnectData(const TConnectData&) = delete;
  TConnectData& operator=(const TConnectData&) = delete;

  // An HTTP connection, counted by its socket's peer address (normalised,
  // see NormalizePeerAddress).
  TAdmission AddHTTP(std::string peerIP, TConnCloser closer);
  // A player WebSocket, counted by the player's address.
  TAdmission AddTCP(std::string id, std::string proxy, std::string ip, TConnCloser closer);
  // An admin WebSocket: a record that tells the handlers what it is, never
  // counted or swept.
  static TConnectHandle AddAdmin(std::string id, std::string proxy, std::string ip);

  // Takes the record off its list (nothing when it is not on one). The handle
  // does this itself; callers rarely need it.
  void RemoveConn(TConnectRec& rec);

  // Marks activity, when the record is still on that list.
  void TickHTTP(const TConnectRec& rec);
  void TickTCP(const TConnectRec& rec);

  // Sweeps the connections silent for ConnectionSweep minutes or more,
  // newest first; the number swept.
  int KillIdleHTTP();
  int KillIdleTCP();

  // The refusals since the last call; the count starts again from 0.
  std::uint32_t ClearHTTPRejects();
  std::uint32_t ClearTCPRejects();

  // True when an entry of MaxWhitelist matches (host names are looked up).
  static bool IsWhitelisted(std::string_view ip);

  // The timer thread's once-a-minute report: sweeps both lists, clears both
  // refusal counts and writes each non-zero figure as a "Connect" event.
  void Report(TLogData& log);

  // Records now on each list.
  std::size_t HTTPCount() const;
  std::size_t TCPCount() const;
  // Waits until done(HTTPCount, TCPCount) holds, at most limit; false when
  // it does not by then. done runs under the lists' lock. For tests, which
  // wait for a connection to be counted or to end rather than guess.
  bool WaitForCounts(const std::function<bool(std::size_t http, std::size_t tcp)>& done,
                     std::chrono::milliseconds limit) const;

 private:
  using TState = TConnectRec::TState;
  friend class TConnectHandle;
  // The handle's way back to the tracker, which may be gone by then.
  static void Release(TConnectRec& rec);
  static void Remove(TState& state, TConnectRec& rec);
  TAdmission Admit(bool http, std::string id, std::string proxy, std::string ip, TConnCloser closer);
  void Tick(const TConnectRec& rec, bool http);
  int KillIdle(bool http);
  std::uint32_t ClearRejects(bool http);

  std::shared_ptr<TState> state_;
};

}  // namespace vl
