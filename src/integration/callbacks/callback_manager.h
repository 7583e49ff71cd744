#pragma once
// The callback queue: events are stamped, filed in the day's callback log and
// queued here by any thread; the poster thread is the only consumer. One
// manager exists while the poster runs (the game server is online); it is
// reached through CallbackManager(), and without one events are dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/helpers/json.h"

namespace vl {

class TLogData;
class TRegEx;

class TCallbackManager {
 public:
  static constexpr std::size_t kMaxQueue = 10000;

  explicit TCallbackManager(TLogData& log);
  ~TCallbackManager();
  TCallbackManager(const TCallbackManager&) = delete;
  TCallbackManager& operator=(const TCallbackManager&) = delete;

  // Appends "Time" (local, YYYY-MM-DD HH:MM:SS); with CallbackFileSave on,
  // files the event in that day's callback log and appends "Index" (its line
  // there); then queues it when CallbackURL is not blank and fewer than
  // kMaxQueue events wait.
  void QueueAdd(TNameValues event);
  bool QueueReady() const;
  // The oldest queued event, removed; nullopt when none.
  std::optional<TNameValues> QueueNext();
  std::size_t QueueSize() const;

  // The poster must rebuild its HTTP client.
  bool Reset() const;
  void SetReset(bool reset);

  // Whether a lobby chat line qualifies for the LobbyChat event under
  // CallbackLobbyChatRegEx: always when the setting is empty, never while it
  // does not compile. The expression is recompiled when the setting changed.
  bool LobbyChatMatch(std::string_view chat);

  // ---- The poster's side ----
  // Blocks until an event waits, a reset is asked for, or Terminate was
  // called; false once terminated.
  bool WaitForWork();
  // Waits for the time given or until terminated; false once terminated.
  bool Pause(std::chrono::milliseconds time);
  void Terminate();
  // The event taken with QueueNext is dealt with (posted or dropped).
  void EventDone();
  // Waits until no event is queued or being posted; false on time-out.
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  TLogData& log_;
  mutable std::shared_mutex lock_;
  std::condition_variable_any changed_;
  std::deque<TNameValues> queue_;
  bool reset_ = false;
  bool terminated_ = false;
  bool inFlight_ = false;
  std::string regExText_;
  std::unique_ptr<TRegEx> regEx_;  // null while regExText_ does not compile
};

// The manager of the running poster, or null while there is none.
std::shared_ptr<TCallbackManager> CallbackManager();
// Installed by the poster when it starts, removed (null) when it stops.
void SetCallbackManager(std::shared_ptr<TCallbackManager> manager);

}  // namespace vl
