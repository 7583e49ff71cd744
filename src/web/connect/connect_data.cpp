/*
 * Tracks admitted HTTP and TCP connections in two lists, each with per-address counts, and
 * enforces the limits held in system variables. Admit checks the limits under the exclusive lock,
 * creates a record that points weakly back to the shared state, and returns a handle. Dropping or
 * resetting that handle calls Release, which takes the record off its list. KillIdle removes
 * records whose last tick is older than the sweep period and calls their closers after the lock is
 * let go. Report runs both sweeps and clears both reject counters. Every list change wakes
 * WaitForCounts.
 */
#include "web/connect/connect_data.h"

#include <condition_variable>
#include <vector>

#include "core/helpers/net.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {

// The tracker's lists live apart from the tracker object so that a handle
// dropped after the tracker is gone finds nothing rather than freed memory.
struct TConnectRec::TState {
  // Each record keeps its own iterator into the records list, so removing it needs no search.
  // perIP holds only addresses with at least one record, and rejects counts refusals since the
  // last ClearRejects.
  struct TList {
    std::list<std::shared_ptr<TConnectRec>> records;  // in order of admission
    std::unordered_map<std::string, std::size_t> perIP;
    std::uint32_t rejects = 0;
  };
  // Counts are read under a shared lock; every change takes it exclusively.
  mutable std::shared_mutex lock;
  // Told of every change of the lists (WaitForCounts).
  mutable std::condition_variable_any changed;
  TList http;
  TList tcp;

  TList& ListOf(bool isHTTP) { return isHTTP ? http : tcp; }
};

namespace {

struct TLimits {
  int total = 0;
  int perIP = 0;
};

// Limits are read at each admission, so a changed setting applies to the next one. Zero or a
// negative value means no limit, since every check requires a value above 0.
TLimits LimitsFor(bool http) {
  if (http) return {SysVar(vtMaxHTTPConnections).GetiValue(), SysVar(vtMaxHTTPConnectionsIP).GetiValue()};
  return {SysVar(vtMaxWSConnections).GetiValue(), SysVar(vtMaxWSConnectionsIP).GetiValue()};
}

}  // namespace

// ---- TConnectRec ----

TConnectRec::TConnectRec(std::weak_ptr<TState> owner, bool isHTTP, bool isAdmin, std::string id,
                         std::string proxy, std::string ip, std::uint64_t tick, TConnCloser closer)
    : owner_(std::move(owner)),
      isHTTP_(isHTTP),
      isAdmin_(isAdmin),
      proxy_(std::move(proxy)),
      ip_(std::move(ip)),
      id_(std::move(id)),
      lastTick_(tick),
      closer_(std::move(closer)) {}

// The ID has its own lock because SetID may run while other threads read it.
std::string TConnectRec::ID() const {
  std::lock_guard lock(idLock_);
  return id_;
}

void TConnectRec::SetID(std::string id) {
  std::lock_guard lock(idLock_);
  id_ = std::move(id);
}

// ---- TConnectHandle ----

TConnectHandle& TConnectHandle::operator=(TConnectHandle&& other) noexcept {
  // The self-move guard matters: without it, Reset would release the record and the move would
  // then bring back nothing.
  if (this != &other) {
    Reset();
    rec_ = std::move(other.rec_);
  }
  return *this;
}

void TConnectHandle::Reset() {
  if (!rec_) return;
  // The record is taken off its list while the handle still holds it, and the reference is dropped
  // only afterwards.
  TConnectData::Release(*rec_);
  rec_.reset();
}

// ---- TConnectData ----

TConnectData::TConnectData() : state_(std::make_shared<TState>()) {}

TConnectData::~TConnectData() = default;

TConnectData::TAdmission TConnectData::Admit(bool http, std::string id, std::string proxy, std::string ip,
                                             TConnCloser closer) {
  const TLimits limits = LimitsFor(http);
  // The whitelist may look host names up: do it before taking the lock so
  // that a slow name server does not hold up every other admission.
  const bool whitelisted = (limits.total > 0 || limits.perIP > 0) && IsWhitelisted(ip);

  std::unique_lock lock(state_->lock);
  TState::TList& list = state_->ListOf(http);
  int result = kAdmitted;
  if (!whitelisted) {
    // The total limit is checked first. Example: with a total limit of 100 and 100 records, the
    // result is kTotalLimit even for a new address. With a per-address limit of 3 and an address
    // already at 3, the result is kAddressLimit.
    if (limits.total > 0 && list.records.size() >= static_cast<std::size_t>(limits.total)) {
      result = kTotalLimit;
    } else if (limits.perIP > 0) {
      const auto it = list.perIP.find(ip);
      if (it != list.perIP.end() && it->second >= static_cast<std::size_t>(limits.perIP)) result = kAddressLimit;
    }
  }
  TAdmission admission;
  admission.result = result;
  if (result != kAdmitted) {
    // The refused record is never created, and the closer is dropped with the arguments.
    ++list.rejects;
    return admission;
  }
  auto rec = std::shared_ptr<TConnectRec>(new TConnectRec(state_, http, false, std::move(id), std::move(proxy),
                                                          std::move(ip), TickCount(), std::move(closer)));
  // Counted through rec->ip_ because ip was moved into the record.
  ++list.perIP[rec->ip_];
  rec->pos_ = list.records.insert(list.records.end(), rec);
  rec->onList_ = true;
  admission.record = TConnectHandle(std::move(rec));
  state_->changed.notify_all();
  return admission;
}

TConnectData::TAdmission TConnectData::AddHTTP(std::string peerIP, TConnCloser closer) {
  return Admit(true, {}, {}, std::move(peerIP), std::move(closer));
}

TConnectData::TAdmission TConnectData::AddTCP(std::string id, std::string proxy, std::string ip,
                                              TConnCloser closer) {
  return Admit(false, std::move(id), std::move(proxy), std::move(ip), std::move(closer));
}

TConnectHandle TConnectData::AddAdmin(std::string id, std::string proxy, std::string ip) {
  // An admin record has no owner and is never listed, counted or limited; Release returns at once
  // for it.
  return TConnectHandle(std::shared_ptr<TConnectRec>(
      new TConnectRec({}, false, true, std::move(id), std::move(proxy), std::move(ip), TickCount(), {})));
}

void TConnectData::Remove(TState& state, TConnectRec& rec) {
  // Called with the lock held. A swept record is already off its list.
  if (!rec.onList_) return;
  TState::TList& list = state.ListOf(rec.isHTTP_);
  // The count is decremented, and an address that reaches zero is erased from the map.
  if (auto it = list.perIP.find(rec.ip_); it != list.perIP.end() && --it->second == 0) list.perIP.erase(it);
  rec.onList_ = false;
  rec.closer_ = nullptr;
  // Erasing may drop the list's reference last: the record must not be used
  // after this line.
  list.records.erase(rec.pos_);
  state.changed.notify_all();
}

void TConnectData::Release(TConnectRec& rec) {
  if (rec.isAdmin_) return;
  // If the tracker's state is already gone, there is no list left to leave.
  const std::shared_ptr<TState> state = rec.owner_.lock();
  if (!state) return;
  std::unique_lock lock(state->lock);
  Remove(*state, rec);
}

void TConnectData::RemoveConn(TConnectRec& rec) {
  // Only records of this tracker are removed; any other record is ignored.
  if (rec.isAdmin_ || rec.owner_.lock() != state_) return;
  std::unique_lock lock(state_->lock);
  Remove(*state_, rec);
}

void TConnectData::Tick(const TConnectRec& rec, bool http) {
  std::unique_lock lock(state_->lock);
  // A record of another tracker is guarded by that tracker's lock.
  if (rec.owner_.lock() == state_ && rec.onList_ && rec.isHTTP_ == http) rec.lastTick_.store(TickCount());
}

void TConnectData::TickHTTP(const TConnectRec& rec) { Tick(rec, true); }
void TConnectData::TickTCP(const TConnectRec& rec) { Tick(rec, false); }

int TConnectData::KillIdle(bool http) {
  const int minutes = SysVar(vtConnectionSweep).GetiValue();
  if (minutes <= 0) return 0;
  // Example: 5 minutes gives 300000 ms, so a record last ticked 299999 ms ago survives the sweep.
  const std::uint64_t idleMs = static_cast<std::uint64_t>(minutes) * 60000;
  std::vector<TConnCloser> closers;
  {
    std::unique_lock lock(state_->lock);
    TState::TList& list = state_->ListOf(http);
    const std::uint64_t now = TickCount();
    // Newest to oldest, so that erasing never disturbs the walk.
    for (auto next = list.records.end(); next != list.records.begin();) {
      // This copy keeps the record alive after Remove erases the list's reference.
      const std::shared_ptr<TConnectRec> rec = *std::prev(next);
      const std::uint64_t last = rec->lastTick_.load();
      // A tick stored after now was read would make now minus last wrap around, so that case
      // counts as active.
      if (last > now || now - last < idleMs) {
        --next;
        continue;
      }
      // The closer is moved out before Remove clears it, so it can still be called after the lock
      // is released.
      closers.push_back(std::move(rec->closer_));
      rec->killed_.store(true);
      Remove(*state_, *rec);
    }
  }
  // Closing happens outside the lock: a connection that ends at once drops
  // its handle, which takes the lock again.
  for (auto& close : closers) {
    if (!close) continue;
    try {
      close();
    } catch (...) {
      // The record is off the list either way.
    }
  }
  // Counts every swept record, including those that had no closer.
  return static_cast<int>(closers.size());
}

int TConnectData::KillIdleHTTP() { return KillIdle(true); }
int TConnectData::KillIdleTCP() { return KillIdle(false); }

std::uint32_t TConnectData::ClearRejects(bool http) {
  std::unique_lock lock(state_->lock);
  TState::TList& list = state_->ListOf(http);
  // The counter is read and reset under one lock, so no reject is counted twice or lost.
  const std::uint32_t n = list.rejects;
  list.rejects = 0;
  return n;
}

std::uint32_t TConnectData::ClearHTTPRejects() { return ClearRejects(true); }
std::uint32_t TConnectData::ClearTCPRejects() { return ClearRejects(false); }

bool TConnectData::IsWhitelisted(std::string_view ip) {
  return MatchWhitelist(ip, SysVar(vtMaxWhitelist).GetsValue(), true, true);
}

void TConnectData::Report(TLogData& log) {
  // Sweeps run before the counters are cleared. Only nonzero counts are logged, and the TCP
  // figures appear under "WS".
  const int httpSweeps = KillIdleHTTP();
  const int wsSweeps = KillIdleTCP();
  const std::uint32_t httpRejects = ClearHTTPRejects();
  const std::uint32_t wsRejects = ClearTCPRejects();
  if (httpSweeps != 0) log.AddEvent("Connect", "HTTP port sweeps: " + std::to_string(httpSweeps));
  if (wsSweeps != 0) log.AddEvent("Connect", "WS port sweeps: " + std::to_string(wsSweeps));
  if (httpRejects != 0) log.AddEvent("Connect", "HTTP port rejections: " + std::to_string(httpRejects));
  if (wsRejects != 0) log.AddEvent("Connect", "WS port rejections: " + std::to_string(wsRejects));
}

std::size_t TConnectData::HTTPCount() const {
  std::shared_lock lock(state_->lock);
  return state_->http.records.size();
}

std::size_t TConnectData::TCPCount() const {
  std::shared_lock lock(state_->lock);
  return state_->tcp.records.size();
}

bool TConnectData::WaitForCounts(const std::function<bool(std::size_t http, std::size_t tcp)>& done,
                                 std::chrono::milliseconds limit) const {
  std::shared_lock lock(state_->lock);
  // Returns true as soon as done holds and false when the limit passes with done still false. done
  // runs while the shared lock is held, so it must not call back into the tracker.
  return state_->changed.wait_for(lock, limit,
                                  [&] { return done(state_->http.records.size(), state_->tcp.records.size()); });
}

}  // namespace vl
