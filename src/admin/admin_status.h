#pragma once
// The status figures the console's toolbar shows and the two threads that
// serve the consoles for the whole service run:
//
// - "VL_GUI" (TGUIThread): once a second it drains the live-update queues
//   (core/objects/gui_update.h) into console messages, each queue of the
//   lines it held when the pass came to it, refreshes the status
//   when asked, logs idle consoles out (AdminTimeout minutes), and wakes the
//   consoles whose held-back answers fell due;
// - "VL_AdminTimer": every ten seconds it asks VL_GUI for a status refresh.
//
// New log lines reach the consoles that show the log at once, from the
// thread that logs (InstallLogFeed).
//
// Use: StartAdminThreads at service start, StopAdminThreads at its stop;
// RefreshStatus after StartServer and StopServer. The figures come through
// the console's links (admin_links.h), which must outlive the threads and
// the status part. Failures inside a pass are
// logged ("GUIThread error: ...") and the next pass goes on.

#include <functional>
#include <string>
#include <string_view>

#include "admin/admin_session.h"
#include "core/lifecycle/server_part.h"

namespace vl {

struct TAdminLinks;

struct TStatusFigures {
  bool running = false;
  int logins = 0;
  int filledSeats = 0;
  int runningRing = 0;
  int runningTrny = 0;
  std::int64_t memoryKb = 0;
  int threads = 0;
  double cpuPercent = 0;
  std::int64_t upSeconds = 0;
  std::string upTime;
};

// "D day(s)  H hr(s)  M min(s)" for a number of seconds.
std::string UpTimeText(std::int64_t seconds);

// Samples the figures (stored in the global values) and returns them.
TStatusFigures RefreshStatusFigures(const TAdminLinks& links);
// The last figures sampled.
TStatusFigures StatusFigures();
// The "StatusUpdate" message of the last figures.
TAdminOut StatusMessage();
// Samples the figures, sends them to every logged-in console and hands them
// to the status observer.
void RefreshStatus(const TAdminLinks& links);
// The observer called after every refresh, on the refreshing thread (the
// control pipe broadcasts the figures); null removes it.
void SetStatusObserver(std::function<void(const TStatusFigures&)> observer);
// Asks VL_GUI for a refresh at its next pass.
void RequestStatusRefresh();

// Turns a live-update line ("Add", "Ref", ... with its key) of one queue into
// messages for the consoles. A queue without a feed is drained and dropped.
using TUpdateFeed = std::function<void(const std::string& command, const std::string& key)>;
void SetUpdateFeed(const std::string& queueMessage, TUpdateFeed feed);
// Called at each pass before the queues are drained, for changes that are
// found by looking rather than announced. A name given again replaces its
// poll (a command table bound again to a new service's objects); polls run
// in the order their names were first set.
void SetUpdatePoll(const std::string& name, std::function<void()> poll);

// One pass of VL_GUI's work (tests run it directly).
void AdminUpdatePass(const TAdminLinks& links);
// Logs out every logged-in console idle for more than AdminTimeout minutes.
void AdminIdleCheck();

void StartAdminThreads(const TAdminLinks& links);
void StopAdminThreads();

// Sends new log lines to the consoles that show that log.
void InstallLogFeed();

// Refreshes the consoles' status once the game server is online, and again
// once it is offline.
class TAdminStatusPart final : public IServerPart {
 public:
  explicit TAdminStatusPart(const TAdminLinks& links) : links_(links) {}
  void StartThreads() override { RefreshStatus(links_); }
  void FreeFiles() override { RefreshStatus(links_); }

 private:
  const TAdminLinks& links_;
};

}  // namespace vl
