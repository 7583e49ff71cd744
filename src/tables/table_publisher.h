#pragma once
// What a table keeps ready for readers on other threads: the fields of its
// table state, its players list and its waiting list, each an immutable
// text swapped in whole when it changed. Readers take a pointer and send
// or read the text as it is, with no copy and no table lock; the table
// builds the next text holding no lock at all.
//
// Invariants: a snapshot is never null and never changes once published;
// publishing the text already published changes nothing (so readers and
// watchers are told of real changes only). The lock is held only to swap
// or copy a pointer, and nothing else is taken while it is held.
//
// Use: readers call State/Players/Waiting from any thread; the table
// thread alone publishes.

#include <memory>
#include <mutex>
#include <string>

namespace vl {

class TTablePublisher {
 public:
  using TText = std::shared_ptr<const std::string>;

  // ---- Any thread
  TText State() const;
  TText Players() const;
  TText Waiting() const;

  // ---- Table thread
  // The state's fields as the table stands; true when they changed.
  bool PublishState(std::string fields);
  // The state published since the watchers were last sent one, marked as
  // sent now; null when they have it already.
  TText TakeUnsentState();
  // The lists: the new snapshot when the text changed, else null.
  TText PublishPlayers(std::string text);
  TText PublishWaiting(std::string text);

 private:
  TText Publish(TText TTablePublisher::*slot, std::string text);

  mutable std::mutex lock_;
  TText state_ = std::make_shared<const std::string>();
  TText players_ = std::make_shared<const std::string>();
  TText waiting_ = std::make_shared<const std::string>();
  // Table thread only: the state the watchers were last sent (or, in a
  // hand, last compared with).
  TText stateSent_ = std::make_shared<const std::string>();
};

}  // namespace vl
