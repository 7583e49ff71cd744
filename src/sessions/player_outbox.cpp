/*
 * Holds a session's outgoing text frames in a bounded queue under m_ and writes them to a
 * websocket connection in passes. Add queues frames, Next and Clear take them out, and Send writes
 * up to `most` frames, or a keep-alive when the queue is empty and the line has been idle. Every
 * attempted write counts in packetsOut_ and stamps lastWrite_, whether it succeeds or not.
 */
#include "sessions/player_outbox.h"

#include <exception>

#include "platform/clock.h"
#include "web/ws/ws_session.h"

namespace vl {

TPlayerOutbox::TPlayerOutbox() : lastWrite_(static_cast<std::uint32_t>(TickCount())) {}

bool TPlayerOutbox::Add(std::shared_ptr<const std::string> text) {
  if (!text) return false;
  std::lock_guard lock(m_);
  // A full queue refuses the frame and returns false; the caller's frame is not kept.
  if (queue_.size() >= kMaxQueue) return false;
  queue_.push_back(std::move(text));
  return true;
}

std::string TPlayerOutbox::Next() {
  std::lock_guard lock(m_);
  // An empty queue returns an empty string, the same as an empty frame.
  if (queue_.empty()) return {};
  std::string text = *queue_.front();
  queue_.pop_front();
  return text;
}

void TPlayerOutbox::Clear() {
  std::lock_guard lock(m_);
  queue_.clear();
}

std::size_t TPlayerOutbox::Count() const {
  std::lock_guard lock(m_);
  return queue_.size();
}

std::int64_t TPlayerOutbox::PacketsOut() const {
  std::lock_guard lock(m_);
  return packetsOut_;
}

TPlayerOutbox::TPass TPlayerOutbox::Send(IWsConnection& via, unsigned most) {
  TPass pass;
  // Zero frames asked returns at once, with no keep-alive and no change to lastWrite_.
  if (most == 0) return pass;
  std::lock_guard lock(m_);
  const auto now = static_cast<std::uint32_t>(TickCount());
  const auto write = [&](std::string_view text) {
    pass.attempted = true;
    bool written = false;
    try {
      written = via.SendText(text);
    } catch (const std::exception&) {
      written = false;
    }
    ++packetsOut_;
    lastWrite_ = now;
    if (written) ++pass.written;
    return written;
  };
  if (queue_.empty()) {
    // Tick arithmetic wraps; the difference is right across the wrap.
    if (static_cast<std::uint32_t>(now - lastWrite_) > kKeepAliveMs) write(kKeepAlive);
    return pass;
  }
  while (pass.written < most && !queue_.empty()) {
    // Held while written: a frame shared with other sessions lives on.
    const std::shared_ptr<const std::string> text = std::move(queue_.front());
    queue_.pop_front();
    // A failed write ends the pass; the frames after it stay queued for the next Send.
    if (!write(*text)) break;
  }
  return pass;
}

}  // namespace vl
