#pragma once
// What a player session has to write to its client: the queue of texts in
// the order they were queued, the keep-alive after a silence, and the count
// of frames written.
//
// Use: the session adds each message's text (SendPacketShared) and the
// transport's passes write it out through the session (QueueSend,
// QueueSendSome), which hands its current connection to Send here. A text
// meant for many sessions is built once and queued to each as the same
// shared frame: the outbox never copies a text.
//
// Rules and failures: at most kMaxQueue texts wait; a text added to a full
// queue is dropped (Add says so) — a client that reads nothing cannot grow
// the server's memory. When nothing waits and nothing was written for more
// than kKeepAliveMs, a pass writes kKeepAlive instead. A text the connection
// refuses (or throws on) is gone and ends the pass; it still counts as
// written for the keep-alive and the frame count, so a dead connection is
// not pinged in a loop.
//
// Threading: every member takes the outbox's own mutex; Send holds it across
// the writes, so texts leave in queue order whoever calls. Lock order: the
// owning session's Lock, then this mutex, then the connection's own lock
// inside SendText; nothing here calls back into the session.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vl {

class IWsConnection;

class TPlayerOutbox {
 public:
  static constexpr std::size_t kMaxQueue = 1000;
  static constexpr std::uint32_t kKeepAliveMs = 20000;
  static constexpr std::string_view kKeepAlive = R"({"Command":"Ping","Pong":"No"})";

  // The silence before the first keep-alive counts from now.
  TPlayerOutbox();
  TPlayerOutbox(const TPlayerOutbox&) = delete;
  TPlayerOutbox& operator=(const TPlayerOutbox&) = delete;

  // Queues the frame itself (no copy). False when it was dropped: null, or
  // kMaxQueue texts wait already.
  bool Add(std::shared_ptr<const std::string> text);
  // The oldest text, removed; "" when none.
  std::string Next();
  void Clear();
  std::size_t Count() const;

  // What one Send did.
  struct TPass {
    bool attempted = false;  // something was handed to the connection
    unsigned written = 0;    // how many of those it took
  };
  // Writes up to `most` texts to via, oldest first, stopping at the first
  // the connection refuses; with nothing queued, the keep-alive when it is
  // due. The caller has made sure via is the right connection.
  TPass Send(IWsConnection& via, unsigned most);

  // Frames handed to a connection so far, keep-alives included.
  std::int64_t PacketsOut() const;

 private:
  mutable std::mutex m_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::uint32_t lastWrite_;  // TickCount of the last write, for the keep-alive
  std::int64_t packetsOut_ = 0;
};

}  // namespace vl
