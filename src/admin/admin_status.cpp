/*
 * Gathers the status figures, runs the two console threads and turns the live-update queues into
 * console messages. TAdminThreads starts one thread that calls AdminUpdatePass about once a
 * second, and a second thread that sets the refresh flag every ten seconds of tick time. Each pass
 * runs the polls and hands each queue's lines to the feed registered under that queue's message.
 * It then calls RefreshStatus only if the flag was set, logs idle sessions out and wakes sessions
 * with due messages. RefreshStatusFigures writes its sample to the global values and to
 * lastFigures under figuresLock, which StatusMessage reads back. Feeds and polls are stored under
 * feedsLock but copied out before they are called, so no callback runs while that lock is held.
 */
#include "admin/admin_status.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "admin/admin_links.h"
#include "admin/admin_tourney.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "platform/process_info.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"

namespace vl {

namespace {

// Guards lastFigures, statusObserver and previousCpu. RefreshStatus copies the observer out under
// this lock and calls it after releasing it.
std::mutex figuresLock;
TStatusFigures lastFigures;
std::function<void(const TStatusFigures&)> statusObserver;

// Any thread may set this through RequestStatusRefresh. AdminUpdatePass exchanges it back to
// false, so several requests between two passes cause a single refresh.
std::atomic<bool> refreshWanted{false};

// The previous CPU sample: this process's and the machine's jiffies.
struct TCpuSample {
  std::uint64_t process = 0;
  std::uint64_t machine = 0;
};
// Stays zero until the first sample is taken, which makes the first CpuPercent call return 0
// instead of a share measured since boot.
TCpuSample previousCpu;

// Reads this process's CPU time from /proc/self/stat and the machine's total from the first line
// of /proc/stat. A file that cannot be read leaves its part at 0.
TCpuSample CpuSample() {
  TCpuSample s;
  {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses; utime and stime are
    // the 14th and 15th fields of the line.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
      // close + 2 skips the ')' and the space after it, so the first token read is field 3. That
      // is why the counter starts at 3.
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Only fields 14 and 15 are added. For example, utime 120 and stime 30 give a process
        // value of 150.
        if (i >= 14) s.process += std::strtoull(field.c_str(), nullptr, 10);
      }
    }
  }
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  std::uint64_t value;
  // Sums up to eight numbers after the leading 'cpu' label, and fewer if the line ends sooner.
  for (int i = 0; i < 8 && in >> value; ++i) s.machine += value;
  return s;
}

// Returns the share of all the machine's jiffies spent in this process since the previous call,
// and replaces the stored sample each time. For example, process 150→170 and machine 10000→10400
// give 100*20/400 = 5.0.
double CpuPercent() {
  const TCpuSample now = CpuSample();
  std::lock_guard lock(figuresLock);
  const TCpuSample before = previousCpu;
  previousCpu = now;
  // Returns 0 when there is no earlier sample or the machine counter did not advance, which also
  // keeps the divisor above zero.
  if (now.machine <= before.machine || before.machine == 0) return 0;
  return 100.0 * static_cast<double>(now.process - before.process) / static_cast<double>(now.machine - before.machine);
}

// Calls an optional link. An unset link yields a value-initialised T, so counts come out 0 and
// texts empty.
template <class T>
T Call(const std::function<T()>& f) {
  return f ? f() : T{};
}

std::mutex feedsLock;
// Keyed by the queue's message name. SetUpdateFeed replaces any earlier feed stored under the same
// name.
std::map<std::string, TUpdateFeed> feeds;
std::vector<std::pair<std::string, std::function<void()>>> polls;  // by name, in first-set order

// ---- The two threads.

class TAdminThreads {
 public:
  // Both threads start here and capture this and links by reference. links is read on every GUI
  // pass, so it must outlive this object.
  explicit TAdminThreads(const TAdminLinks& links) {
    gui_ = std::thread([this, &links] { Run("VL_GUI", "GUIThread", [&links] { AdminUpdatePass(links); }); });
    timer_ = std::thread([this] {
      // mark advances by exactly 10000 rather than being reset to now, so requests stay on a
      // ten-second grid. After a stall, each later pass catches up one step.
      std::uint64_t mark = TickCount();
      Run("VL_AdminTimer", "AdminTimerThread", [&mark] {
        if (TickCount() - mark >= 10000) {
          RequestStatusRefresh();
          mark += 10000;
        }
      });
    });
  }
  // stopping_ is set under the lock before the notify, so a thread between its predicate check and
  // its wait cannot miss the stop. Both joins then wait out any pass still running.
  ~TAdminThreads() {
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
    }
    stop_.notify_all();
    gui_.join();
    timer_.join();
  }

 private:
  void Run(const char* name, const std::string& errorName, const std::function<void()>& pass) {
    SetThreadName(name);
    while (true) {
      {
        std::unique_lock lock(lock_);
        // Each loop waits up to one second before its pass, so even the first pass comes a second
        // after start. The wait returns at once once stopping_ is set.
        if (stop_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) return;
      }
      // Only std::exception is caught. It is logged with a stack line, and the loop goes on to its
      // next wait.
      try {
        pass();
      } catch (const std::exception& e) {
        LogData().AddError(errorName + " error: " + e.what());
        LogData().AddError(errorName + " stack trace 7.31: " + StackTraceLine());
      }
    }
  }

  std::mutex lock_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread gui_, timer_;
};

std::mutex threadsLock;
std::unique_ptr<TAdminThreads> threads;

}  // namespace

// Counts whole days, then hours and minutes within the day, and drops the seconds. For example,
// 90061 gives "1 day  1 hr  1 min" and 7200 gives "0 days  2 hrs  0 mins".
std::string UpTimeText(std::int64_t seconds) {
  const std::int64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
  auto part = [](std::int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return part(days, "day") + "  " + part(hours, "hr") + "  " + part(minutes, "min");
}

TStatusFigures RefreshStatusFigures(const TAdminLinks& links) {
  TGlobalVar& globals = GlobalVar();
  TStatusFigures f;
  f.running = globals.Running();
  f.logins = Call(links.loginCount);
  // Seat and game counts are asked for only while the game server runs and otherwise stay 0.
  // Tournament players are added into filledSeats.
  if (f.running) {
    f.filledSeats = Call(links.filledSeats);
    f.runningRing = Call(links.runningRing);
    const TTourneyFigures tourneys = Call(links.tourneyFigures);
    f.runningTrny = tourneys.running;
    f.filledSeats += tourneys.players;
  }
  f.memoryKb = ResidentKb();
  f.threads = static_cast<int>(ProcessThreads().size());
  f.cpuPercent = CpuPercent();
  const TDateTime since = Call(links.onlineSinceUtc);
  // Uptime is computed only when the server is running and has a start time. The difference is
  // divided by 1000 to give seconds, and a clock behind the start time gives 0.
  if (f.running && since > 0) {
    const TDateTime now = NowUtc();
    f.upSeconds = now > since ? (now - since) / 1000 : 0;
    f.upTime = UpTimeText(f.upSeconds);
  }
  // Every figure is written to the global values, including the zeros of a stopped server.
  globals.SetLogins(f.logins);
  globals.SetFilledSeats(f.filledSeats);
  globals.SetMemory(f.memoryKb);
  globals.SetThreads(f.threads);
  globals.SetCPUPercent(f.cpuPercent);
  globals.SetUpSeconds(f.upSeconds);
  globals.SetUpTime(f.upTime);
  // lastFigures is replaced in one piece under the lock, so StatusFigures never returns a mix of
  // two samples.
  std::lock_guard lock(figuresLock);
  lastFigures = f;
  return f;
}

TStatusFigures StatusFigures() {
  std::lock_guard lock(figuresLock);
  return lastFigures;
}

// Built from the stored figures, not from a fresh sample. CPU is formatted with one decimal, for
// example "5.0".
TAdminOut StatusMessage() {
  const TStatusFigures f = StatusFigures();
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", f.cpuPercent);
  TAdminOut out("StatusUpdate");
  out.Str("Running", f.running ? "Yes" : "No")
      .Num("Logins", f.logins)
      .Num("FilledSeats", f.filledSeats)
      .Num("RunningRing", f.runningRing)
      .Num("RunningTrny", f.runningTrny)
      .Num("Memory", f.memoryKb)
      .Num("Threads", f.threads)
      .Raw("CPU", cpu)
      .Num("UpSeconds", f.upSeconds)
      .Str("UpTime", f.upTime);
  return out;
}

void RefreshStatus(const TAdminLinks& links) {
  const TStatusFigures figures = RefreshStatusFigures(links);
  // The text is built once, and the same string goes to every logged-in session.
  const std::string text = StatusMessage().Text();
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) { s.SendText(text); });
  std::function<void(const TStatusFigures&)> observer;
  {
    std::lock_guard lock(figuresLock);
    observer = statusObserver;
  }
  if (observer) observer(figures);
}

void SetStatusObserver(std::function<void(const TStatusFigures&)> observer) {
  std::lock_guard lock(figuresLock);
  statusObserver = std::move(observer);
}

void RequestStatusRefresh() { refreshWanted.store(true); }

void SetUpdateFeed(const std::string& queueMessage, TUpdateFeed feed) {
  std::lock_guard lock(feedsLock);
  feeds[queueMessage] = std::move(feed);
}

// A linear scan by name keeps first-set order. A repeated name swaps its function in place, so the
// poll keeps its position.
void SetUpdatePoll(const std::string& name, std::function<void()> poll) {
  std::lock_guard lock(feedsLock);
  for (auto& [known, set] : polls)
    if (known == name) {
      set = std::move(poll);
      return;
    }
  polls.emplace_back(name, std::move(poll));
}

// A timeout of 0 or less turns the check off. For example, 15 minutes gives a limit of 900000
// ticks, and a session whose last action is further behind TickCount than that is logged out.
void AdminIdleCheck() {
  const int minutes = SysVar(vtAdminTimeout).GetiValue();
  if (minutes <= 0) return;
  const std::uint64_t limit = static_cast<std::uint64_t>(minutes) * 60000;
  const std::uint64_t now = TickCount();
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) {
    if (now - s.LastActionTick() > limit) s.Logout("Session exceeded idle timeout limit");
  });
}

// The polls are copied under feedsLock and run unlocked, so a poll may itself call SetUpdatePoll
// or SetUpdateFeed.
void AdminUpdatePass(const TAdminLinks& links) {
  std::vector<std::pair<std::string, std::function<void()>>> pollsNow;
  {
    std::lock_guard lock(feedsLock);
    pollsNow = polls;
  }
  for (const auto& [name, poll] : pollsNow)
    if (poll) poll();
  for (const TGUIUpdateQueue& q : GUIUpdateQueues()) {
    TUpdateFeed feed;
    {
      std::lock_guard lock(feedsLock);
      auto it = feeds.find(q.message);
      if (it != feeds.end()) feed = it->second;
    }
    // The lines queued by now; those queued meanwhile wait for the next
    // pass. Drained until empty, a queue that fills as fast as it is sent
    // (a grid row per busy player) would hold back every queue after it
    // and the next look at the tables' status.
    for (int n = q.queue.QueueCount(); n > 0; --n) {
      auto line = q.queue.QueueNext();
      if (!line) break;
      if (feed) feed(line->command, line->key);
    }
  }
  // The flag is cleared before the refresh runs, so a request that arrives during RefreshStatus
  // triggers another refresh at the next pass.
  if (refreshWanted.exchange(false)) RefreshStatus(links);
  AdminIdleCheck();
  // Goes over All() rather than only the logged-in sessions, after the idle check has logged out
  // any idle ones.
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    if (s->HasDueMessages()) s->Wake();
  }
}

void StartAdminThreads(const TAdminLinks& links) {
  std::lock_guard lock(threadsLock);
  // Protected by threadsLock. A call while threads already exist does nothing.
  if (!threads) threads = std::make_unique<TAdminThreads>(links);
}

void StopAdminThreads() {
  std::unique_ptr<TAdminThreads> stopping;
  {
    std::lock_guard lock(threadsLock);
    // The object is moved out under the lock and destroyed at the end of the function, after the
    // lock is released. The joins therefore run without threadsLock held.
    stopping = std::move(threads);
  }
}

void InstallLogFeed() {
  // Runs on whichever thread logs. "ErrorLogAdd" lines go to error-family sessions holding
  // logError, and any other command goes to event-family sessions holding logEvent.
  LogData().SetListener([](std::string_view command, const std::string& line) {
    const bool errors = command == "ErrorLogAdd";
    const TAdminFamily family = errors ? afErrors : afEvents;
    const char* right = errors ? "logError" : "logEvent";
    AdminSessionList().SendToFamily(family, right, TAdminOut(command).Str("Log", line).Text());
  });
}

}  // namespace vl
