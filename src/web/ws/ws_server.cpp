#include "web/ws/ws_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/helpers/json.h"
#include "core/helpers/net.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "platform/stacktrace.h"
#include "web/connect/connect_data.h"
#include "web/connect/peer_address.h"
#include "web/http/net_stream.h"
#include "web/ws/ws_frame.h"
#include "web/ws/ws_session.h"

namespace vl {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;

namespace {
class TWsConnection;
}  // namespace

// Which connection currently carries each player session. After an accepted
// Reconnect the session belongs to the new connection; the old one may no
// longer write the session's queue or report it disconnected.
class TSessionOwners {
 public:
  // conn carries the session from now on; the previous carrier loses it.
  void Bind(const std::string& id, const std::shared_ptr<TWsConnection>& conn);
  // Drops the entry when conn still owns it.
  bool Release(const std::string& id, TWsConnection* conn);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<TWsConnection>> owners_;
};

namespace {

class TWsConnection final : public IWsConnection, public std::enable_shared_from_this<TWsConnection> {
 public:
  TWsConnection(TWsFront& front, tcp::socket socket, std::shared_ptr<asio::ssl::context> tls, TWsLimits limits)
      : front_(front),
        strand_(asio::make_strand(socket.get_executor())),
        readTimer_(strand_),
        frameTimer_(strand_),
        delayTimer_(strand_),
        idleTimer_(strand_),
        limits_(limits),
        stream_(std::move(socket), std::move(tls)) {
    boost::system::error_code ec;
    const auto peer = stream_.Socket().remote_endpoint(ec);
    peerIP_ = ec ? std::string() : NormalizePeerAddress(peer.address());
    const auto local = stream_.Socket().local_endpoint(ec);
    port_ = ec ? 0 : local.port();
    // Direct writes (Flush) must never block an I/O thread.
    if (!stream_.IsTls()) stream_.Socket().non_blocking(true, ec);
    // Messages are small and each should leave at once: with Nagle's rule a
    // frame waits for the client's delayed ACK, up to 40 ms.
    stream_.Socket().set_option(tcp::no_delay(true), ec);
  }

  void Start() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->Guard("WSServerConnect error: ", [&] {
        self->ArmLineTimer();
        self->stream_.AsyncHandshake(
            asio::bind_executor(self->strand_, [self](const boost::system::error_code& ec) {
              self->Guard("WSServerConnect error: ", [&] {
                if (ec) return self->CloseNow();
                self->ReadHead();
              });
            }));
      });
    });
  }

  // IWsConnection
  // Framed straight into the pending output: a message shared by many
  // watchers is never copied into a frame of its own per connection.
  bool SendText(std::string_view utf8) override {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || closing_) return false;
      AppendTextFrame(pending_, utf8);
    }
    FlushSoon();
    return true;
  }

  void SendClose(std::uint16_t code) override {
    Queue(EncodeCloseFrame(code));
    Close(true);
  }

  void SendKillMessage(std::string_view text) override {
    Queue(EncodeTextFrame(KillMessage(text)));
    Close(true);
  }

  void Close(bool afterDelay) override {
    asio::post(strand_, [self = shared_from_this(), afterDelay] {
      if (afterDelay)
        self->CloseAfterDelay();
      else
        self->CloseNow();
    });
  }

  void Wake() override {
    if (wakePosted_.exchange(true)) return;
    asio::post(strand_, [self = shared_from_this()] {
      self->wakePosted_ = false;
      self->Pass();
    });
  }

  void BindSession(const std::string& id) override {
    {
      std::lock_guard lock(mutex_);
      if (!record_) return;
      record_->SetID(id);
    }
    front_.Owners().Bind(id, shared_from_this());
  }

  std::string SessionID() const override {
    std::lock_guard lock(mutex_);
    return record_ ? record_->ID() : std::string();
  }

  void Tick() override {
    std::lock_guard lock(mutex_);
    if (record_ && !record_->isAdmin()) ConnectData().TickTCP(*record_);
  }

  std::string IP() const override { return ip_; }
  std::string ProxyIP() const override { return proxyIP_; }
  std::string PeerIP() const override { return peerIP_; }
  bool IsAdmin() const override { return isAdmin_; }
  bool IsOpen() const override {
    std::lock_guard lock(mutex_);
    return !closed_ && !closing_;
  }

 private:
  friend class vl::TSessionOwners;
  // Set while this connection carries its session (see TSessionOwners);
  // read on every pass without a lock.
  std::atomic<bool> ownsSession_{false};

  // Runs one step on the strand. A failure other than a network one is
  // logged with the given prefix and closes the connection.
  template <class F>
  void Guard(const char* prefix, F&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      LogData().AddError(prefix + std::string(e.what()));
      if (std::string_view(prefix) != "WSServerConnect error: ") {
        LogData().AddError(std::string("WSServerExecute error: ") + e.what());
        LogData().AddError("WSServerExecute stack trace 7.31: " + StackTraceLine());
      }
      CloseNow();
    }
  }

  const char* ExecutePrefix() const { return isAdmin_ ? "AdminExecute error: " : "PlayerExecute error: "; }

  // ---- Output: frames collect in pending_ (any thread) and go out in
  // order, one write at a time, on the strand.

  bool Queue(std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || closing_) return false;
      pending_ += bytes;
    }
    FlushSoon();
    return true;
  }

  void FlushSoon() {
    // A pass flushes what it queued before it ends; a post would only cost
    // another trip through the strand.
    if (strand_.running_in_this_thread() && inPass_) return;
    if (!flushPosted_.exchange(true)) {
      asio::post(strand_, [self = shared_from_this()] {
        self->flushPosted_ = false;
        self->Flush();
      });
    }
  }

  // Empties the written buffer. A large one (the handshake's captions, a
  // full table) is given back: an idle connection keeps only a small buffer,
  // which matters with thousands of them.
  void ReleaseWriteBuffer() {
    if (writeBuf_.capacity() > kKeptWriteCapacity)
      std::string().swap(writeBuf_);
    else
      writeBuf_.clear();
  }
  static constexpr std::size_t kKeptWriteCapacity = 4096;
  static constexpr std::size_t kKeptReadCapacity = 16384;

  void Flush() {
    if (writing_ || closedOnStrand_) return;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      writeBuf_.swap(pending_);
      pending_.clear();
    }
    lastWrite_ = TClock::now();
    std::size_t sent = 0;
    if (!stream_.IsTls()) {
      // What fits the socket's send buffer goes out now, which spares the
      // completion's trip through the strand; the rest is written as usual.
      boost::system::error_code ec;
      sent = stream_.Socket().write_some(asio::buffer(writeBuf_), ec);
      if (sent > 0) GlobalVar().SumBytesOut(sent);
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return CloseNow();
      if (sent == writeBuf_.size()) return ReleaseWriteBuffer();
    }
    writing_ = true;
    stream_.AsyncWrite(asio::buffer(writeBuf_.data() + sent, writeBuf_.size() - sent),
                       asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec,
                                                                               std::size_t) {
                         self->writing_ = false;
                         self->ReleaseWriteBuffer();
                         if (ec) return self->CloseNow();
                         self->Flush();
                         if (self->passDue_) self->Pass();
                       }));
  }

  // ---- Handshake.

  void ArmLineTimer() {
    readTimer_.expires_after(std::chrono::milliseconds(limits_.handshake.lineMs));
    readTimer_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->CloseNow();
    }));
  }

  // Reads into its own buffer, so passes that run meanwhile never see bytes
  // that have not arrived.
  void ReadSome(bool handshake) {
    if (reading_ || closedOnStrand_) return;
    reading_ = true;
    stream_.AsyncReadSome(asio::buffer(readBuf_),
                          asio::bind_executor(strand_, [self = shared_from_this(), handshake](
                                                           const boost::system::error_code& ec, std::size_t n) {
                            self->reading_ = false;
                            if (ec) return self->CloseNow();
                            self->in_.append(self->readBuf_.data(), n);
                            if (handshake) {
                              self->Guard("WSServerConnect error: ", [&] { self->ReadHead(); });
                            } else {
                              self->Pass();
                            }
                          }));
  }

  void ReadHead() {
    const THandshakeLimits& lim = limits_.handshake;
    const std::string proxyHeader = SysVar(vtProxyIPHeader).GetsValue();
    for (;;) {
      const auto lf = in_.find('\n');
      if (lf == std::string::npos) {
        // A line that never ends, or a head that never ends, is dropped.
        if (in_.size() > lim.maxLine || headBytes_ + in_.size() > lim.maxHead) return CloseNow();
        return ReadSome(true);
      }
      std::string_view line(in_.data(), lf);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (lf + 1 > lim.maxLine || headBytes_ + lf + 1 > lim.maxHead) return CloseNow();
      headBytes_ += lf + 1;
      ++lines_;
      const bool end = line.empty();
      if (!end) hs_.AddLine(line, proxyHeader);
      in_.erase(0, lf + 1);
      if (end || lines_ >= lim.maxLines) return HeadDone();
      ArmLineTimer();
    }
  }

  void HeadDone() {
    readTimer_.cancel();
    isAdmin_ = hs_.isAdmin;
    if (hs_.hasProxyIP && ProxyHeaderTrusted(peerIP_)) {
      ip_ = NormalizePeerAddress(std::string_view(hs_.proxyIP));
      proxyIP_ = peerIP_;
    } else {
      ip_ = peerIP_;
    }
    const std::string address = AddressWithProxy(ip_, proxyIP_);

    if (hs_.key.empty()) {
      if (SysVar(vtLogRogue).GetbValue())
        LogData().AddEvent("Connect", "Rogue connection on port " + std::to_string(port_) + " rejected from " + address);
      return CloseNow();
    }
    if (!GlobalVar().Running() && !isAdmin_) return CloseNow();

    Queue(HandshakeAnswer(hs_.key));
    if (SysVar(vtSameOriginPolicy).GetbValue() && !hs_.SameOrigin()) return SendClose(4000);

    if (isAdmin_) {
      adminID_ = GlobalVar().NextAdminID();
      {
        std::lock_guard lock(mutex_);
        record_ = TConnectData::AddAdmin(adminID_, proxyIP_, ip_);
      }
      if (auto host = front_.Hosts().AdminSessions()) host->Create(shared_from_this(), proxyIP_, ip_, adminID_);
      AdminConnectionsUpdate().QueueAdd("Add", adminID_);
      LogData().AddEvent("Admin", "Admin connection " + adminID_ + " accepted from IP " + address);
    } else {
      auto admission = ConnectData().AddTCP("", proxyIP_, ip_, Closer());
      if (admission.result != TConnectData::kAdmitted)
        return SendClose(admission.result == TConnectData::kTotalLimit ? 4001 : 4002);
      std::lock_guard lock(mutex_);
      record_ = std::move(admission.record);
    }
    accepted_ = true;
    Pass();
  }

  TConnCloser Closer() {
    return [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->Close(false);
    };
  }

  // ---- Passes: write up to the pass limit of queued messages, then read
  // and hand over at most one frame.

  void Pass() {
    if (!accepted_ || closedOnStrand_) return;
    // One write at a time: the pass runs when this one completes.
    if (writing_) {
      passDue_ = true;
      return;
    }
    passDue_ = false;
    bool closing;
    {
      std::lock_guard lock(mutex_);
      closing = closing_;
    }
    if (closing) return Flush();
    inPass_ = true;
    Guard(ExecutePrefix(), [&] {
      SendQueued();
      Flush();
      ReadOneFrame();
      // Answers the frame's handler queued.
      Flush();
    });
    inPass_ = false;
    // A full pass leaves messages behind; a write in progress runs the next
    // pass when it completes, otherwise it is posted now.
    if (passDue_ && !writing_ && !closedOnStrand_) Wake();
    ArmKeepAlive();
  }

  void SendQueued() {
    if (isAdmin_) {
      auto host = front_.Hosts().AdminSessions();
      if (!host) return;
      auto session = host->Find(adminID_);
      if (!session) return CloseNow();
      unsigned i = 0;
      while (i < limits_.messagesPerPass && session->ReleasePacket(*this)) ++i;
      if (i == limits_.messagesPerPass) passDue_ = true;
    } else {
      auto session = CurrentSession();
      if (!session) return;
      // Everything queued goes into this pass's one write.
      if (session->QueueSendSome(*this, limits_.messagesPerPass) == limits_.messagesPerPass) passDue_ = true;
    }
  }

  // The player session this connection carries, when it still does.
  std::shared_ptr<IPlayerSession> CurrentSession() {
    const std::string id = SessionID();
    if (id.empty()) return nullptr;
    if (!ownsSession_.load(std::memory_order_acquire)) {
      // Another connection took the session over.
      std::lock_guard lock(mutex_);
      if (record_) record_->SetID("");
      return nullptr;
    }
    auto host = front_.Hosts().PlayerSessions();
    return host ? host->Find(id) : nullptr;
  }

  void ReadOneFrame() {
    if (closedOnStrand_) return;
    TFrameResult frame = ReadFrame(in_);
    switch (frame.status) {
      case TFrameStatus::fsError:
        return CloseAfterDelay();
      case TFrameStatus::fsNeedMore:
        if (!in_.empty() && !frameTimerArmed_) {
          frameTimerArmed_ = true;
          frameTimer_.expires_after(std::chrono::milliseconds(limits_.frameMs));
          frameTimer_.async_wait(
              asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec) {
                if (!ec) self->CloseNow();
              }));
        }
        return ReadSome(false);
      case TFrameStatus::fsText:
        break;
    }
    in_.erase(0, frame.consumed);
    // A large frame's buffer is given back at once: a connection that sent
    // one may live on idle (or a second until it is closed), and many of
    // them would hold their largest frame each.
    if (in_.capacity() > kKeptReadCapacity && in_.size() <= kKeptReadCapacity) in_.shrink_to_fit();
    if (frameTimerArmed_) {
      frameTimerArmed_ = false;
      frameTimer_.cancel();
    }
    // A text frame carries UTF-8 only; anything else is refused like any
    // other protocol error, before a session sees it.
    if (SanitizeUtf8(frame.payload) != frame.payload) return CloseAfterDelay();
    HandleText(frame.payload);
    // More frames may be buffered; each gets its own pass.
    Wake();
  }

  void HandleText(const std::string& payload) {
    const TNameValues packet = ReadJsonObject(payload);
    if (isAdmin_) {
      auto host = front_.Hosts().AdminSessions();
      if (!host) return;
      if (auto session = host->Find(adminID_)) session->ProcessPacket(packet, shared_from_this());
      return;
    }
    if (auto session = CurrentSession()) return session->ProcessPacket(packet, shared_from_this());

    const std::string response = packet.Value("Response");
    auto host = front_.Hosts().PlayerSessions();
    if (response == "Session") {
      const int maxSessions = SysVar(vtMaxSessions).GetiValue();
      if (!host) return maxSessions <= 0 ? SendClose(4003) : void();
      if (!host->AdmitFrom(ip_, maxSessions)) return SendClose(4003);
      const std::string id = GlobalVar().NextSessionID();
      BindSession(id);
      auto session = host->Create(shared_from_this(), proxyIP_, ip_, id);
      if (session) session->ProcessPacket(packet, shared_from_this());
    } else if (response == "Reconnect") {
      auto session = host ? host->Find(packet.Value("ID")) : nullptr;
      if (!session) return SendKillMessage(LangText(LangKey::MessageSessionExpired, 0));
      // The session decides; a refusal closes this connection only.
      session->SetReconnection(shared_from_this());
      session->ProcessPacket(packet, shared_from_this());
    }
  }

  // Passes after 20 quiet seconds let a session send its keep-alive; a
  // connection without a session has nothing to send.
  void ArmKeepAlive() {
    if (closedOnStrand_) return;
    const bool hasSession = isAdmin_ ? front_.Hosts().AdminSessions() != nullptr : !SessionID().empty();
    if (!hasSession) {
      if (keepAliveArmed_) idleTimer_.cancel();
      keepAliveArmed_ = false;
      return;
    }
    const auto due = KeepAliveDue();
    // Writes move the deadline later; a timer that fires early finds that out
    // and waits again, which costs less than re-arming it after every write.
    if (keepAliveArmed_ && keepAliveDue_ <= due) return;
    keepAliveArmed_ = true;
    WaitKeepAlive(due);
  }

  TClock::time_point KeepAliveDue() const {
    const auto due = lastWrite_ + std::chrono::milliseconds(limits_.keepAliveMs + 20);
    const auto now = TClock::now();
    return due > now ? due : now + std::chrono::milliseconds(limits_.keepAliveMs);
  }

  void WaitKeepAlive(TClock::time_point due) {
    keepAliveDue_ = due;
    idleTimer_.expires_at(due);
    idleTimer_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || !self->keepAliveArmed_) return;
      const auto wanted = self->lastWrite_ + std::chrono::milliseconds(self->limits_.keepAliveMs + 20);
      if (wanted > TClock::now()) return self->WaitKeepAlive(wanted);
      self->keepAliveArmed_ = false;
      self->Pass();
    }));
  }

  // ---- Closing.

  void CloseAfterDelay() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closing_ = true;
    }
    Flush();
    if (delayArmed_) return;
    delayArmed_ = true;
    delayTimer_.expires_after(std::chrono::milliseconds(limits_.closeDelayMs));
    delayTimer_.async_wait(
        asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code&) { self->CloseNow(); }));
  }

  void CloseNow() {
    if (closedOnStrand_) return;
    closedOnStrand_ = true;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      pending_.clear();
    }
    readTimer_.cancel();
    frameTimer_.cancel();
    delayTimer_.cancel();
    idleTimer_.cancel();
    stream_.Close();
    in_.clear();
    if (accepted_) Disconnect();
    std::lock_guard lock(mutex_);
    record_.Reset();
  }

  void Disconnect() {
    try {
      if (isAdmin_) {
        std::optional<IAdminSessions::TRemoved> removed;
        if (auto host = front_.Hosts().AdminSessions()) removed = host->Remove(adminID_);
        AdminConnectionsUpdate().QueueAdd("Del", adminID_);
        const std::string user = removed ? removed->userName : "?";
        const std::string ip = removed ? removed->ip : "?";
        LogData().AddEvent("Admin", user + " disconnects/logged out session " + adminID_ + " from IP " + ip);
        return;
      }
      const std::string id = SessionID();
      if (id.empty() || !front_.Owners().Release(id, this)) return;
      auto host = front_.Hosts().PlayerSessions();
      if (auto session = host ? host->Find(id) : nullptr) session->Disconnected(*this);
    } catch (const std::exception& e) {
      LogData().AddError(std::string("WSServerDisconnect error: ") + e.what());
    }
  }

  TWsFront& front_;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer readTimer_, frameTimer_, delayTimer_, idleTimer_;
  TWsLimits limits_;
  TNetStream stream_;
  std::string peerIP_;
  unsigned short port_ = 0;

  // Strand only.
  std::array<char, 4096> readBuf_;
  std::string in_;
  std::string writeBuf_;
  TWsHandshake hs_;
  std::size_t lines_ = 0, headBytes_ = 0;
  bool reading_ = false, writing_ = false, accepted_ = false, closedOnStrand_ = false;
  // inPass_: a pass is running; passDue_: a pass was put off or left messages.
  bool inPass_ = false, passDue_ = false;
  bool frameTimerArmed_ = false, delayArmed_ = false, keepAliveArmed_ = false;
  TClock::time_point lastWrite_ = TClock::now(), keepAliveDue_{};
  std::string adminID_;

  // Set once during the handshake, before any other thread sees the
  // connection.
  std::string ip_, proxyIP_;
  bool isAdmin_ = false;

  // Shared with other threads.
  mutable std::mutex mutex_;
  std::string pending_;
  bool closing_ = false, closed_ = false;
  TConnectHandle record_;
  std::atomic<bool> wakePosted_{false}, flushPosted_{false};
};

}  // namespace

void TSessionOwners::Bind(const std::string& id, const std::shared_ptr<TWsConnection>& conn) {
  std::lock_guard lock(mutex_);
  auto& slot = owners_[id];
  if (auto previous = slot.lock(); previous && previous != conn) previous->ownsSession_.store(false);
  slot = conn;
  conn->ownsSession_.store(true, std::memory_order_release);
}

bool TSessionOwners::Release(const std::string& id, TWsConnection* conn) {
  std::lock_guard lock(mutex_);
  auto it = owners_.find(id);
  if (it == owners_.end()) return false;
  auto owner = it->second.lock();
  if (owner && owner.get() != conn) return false;
  owners_.erase(it);
  conn->ownsSession_.store(false);
  return owner != nullptr;
}

TWsFront::TWsFront() : owners_(std::make_unique<TSessionOwners>()) {}
TWsFront::~TWsFront() = default;

void ServeWebSocket(TWsFront& front, tcp::socket socket, std::shared_ptr<asio::ssl::context> tls, TWsLimits limits) {
  std::make_shared<TWsConnection>(front, std::move(socket), std::move(tls), limits)->Start();
}

}  // namespace vl
