// Load generator that plays: for each ring table of a running server it
// seats scripted players that answer every turn with a legal decision after
// a think time, and adds watchers (visitors without a login) that follow the
// table. It reports hands per second, the server's CPU per hand, resident
// memory, bytes sent per hand, and the delay from a decision's arrival to
// the last watcher's receipt of its result (p50/p99/max).
//
//   table_load --port 8080 --pid 1234 --tables 20 [--players 6] [--watchers 5]
//              [--think-ms 1000] [--seconds 60] [--prefix Load] [--host 127.0.0.1]
//              [--by-command]
//
// --by-command adds, for a seated player and for a watcher, the frames and
// bytes (frame headers included) each gets per hand, by message name.
//
// The tables are the ring games named prefix + 1, prefix + 2, ... (six seats
// or more, open, lurkers allowed); table_load_server.sh makes them.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "load_common.h"

namespace {

using namespace vl_load;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;

// Defaults used when a flag is absent. ParseArgs raises players to at least 2 and watchers to at
// least 1, and rejects any run whose port is not positive.
struct TOptions {
  std::string host = "127.0.0.1", prefix = "Load";
  int port = 0, pid = 0, tables = 20, players = 6, watchers = 5, thinkMs = 1000, seconds = 60;
  bool byCommand = false;
};

// Frames and bytes of one message name.
struct TCommandCount {
  // Counts kept while measuring; bytes add up each frame's size as TakeServerFrame reports it.
  std::uint64_t frames = 0, bytes = 0;
};

// A decision's way to the watchers of its table.
struct TTableStats {
  // Shared by every watcher of one table. A player's Check or Call stamps sent, sets waiting to
  // the watcher count and bumps serial, so each watcher can tell a new decision from one it has
  // already timed.
  TClock::time_point sent{};
  int waiting = 0;      // watchers that have not seen the result yet
  double worstMs = 0;   // the slowest of them so far
  std::uint64_t serial = 0;
};

// One instance is shared by all clients. Every handler runs inside main's io.run_for calls on the
// main thread, so the counters need no locking.
struct TLoadStats {
  std::vector<TTableStats> tables;
  std::vector<double> delaysMs;
  std::uint64_t hands = 0, bytes = 0, frames = 0, decisions = 0;
  std::uint64_t playerReads = 0, watcherReads = 0;  // socket reads that brought bytes
  // The transparent comparator lets Parse look up a string_view name without building a
  // std::string.
  std::map<std::string, TCommandCount, std::less<>> player, watcher;  // by message name
  int loggedIn = 0, seated = 0, watching = 0, failed = 0;
  bool measuring = false;
};

class TClient : public std::enable_shared_from_this<TClient> {
 public:
  // A seat of 0 makes a watcher, and players get seats 1 to players. The index is unique across
  // the run and gives the account name.
  TClient(asio::io_context& io, TLoadStats& stats, const TOptions& o, int table, int seat, int index)
      : io_(io), socket_(io), timer_(io), stats_(stats), o_(o), table_(table), seat_(seat), index_(index) {
    // Names depend only on the index, so a later run logs into accounts made by an earlier one
    // (see the Login error branch in Handle).
    name_ = "Load" + std::to_string(index);
    tableName_ = o.prefix + std::to_string(table + 1);
  }

  // Connects, sends the WebSocket upgrade, reads the reply head up to the blank line and fails
  // unless it holds a 101 status. It then sends the Session request and starts the read loop. Each
  // step runs only from the previous step's completion handler, and each handler holds a
  // shared_ptr to the client, so the client lives as long as any operation is pending.
  void Start(const tcp::endpoint& ep) {
    socket_.async_connect(ep, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return self->Fail();
      self->request_ = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                       "Origin: http://127.0.0.1\r\n\r\n";
      asio::async_write(self->socket_, asio::buffer(self->request_), [self](const boost::system::error_code& ec, std::size_t) {
        if (ec) return self->Fail();
        asio::async_read_until(self->socket_, self->head_, "\r\n\r\n", [self](const boost::system::error_code& ec, std::size_t n) {
          if (ec) return self->Fail();
          // n counts the head up to and including the blank line. The streambuf may already hold
          // bytes past it, which are kept in pending_ on the next lines.
          std::string head(asio::buffers_begin(self->head_.data()), asio::buffers_begin(self->head_.data()) + n);
          self->head_.consume(n);
          if (head.find(" 101 ") == std::string::npos) return self->Fail();
          // Frames the server sent in the same read as the head would otherwise be lost.
          self->pending_.assign(asio::buffers_begin(self->head_.data()), asio::buffers_end(self->head_.data()));
          self->Write(R"({"Response":"Session","Language":0,"SitePassword":"","PC":"PC-load","Version":"7.31","PNum":1})");
          // The Session request was written with PNum 1 by hand, so Send's pre-increment numbers
          // the next request 2.
          self->pnum_ = 1;
          // Handles any frames that came with the head before the first read is issued.
          self->Parse();
          self->Read();
        });
      });
    });
  }

 private:
  bool Watcher() const { return seat_ == 0; }

  // Counts a client once however many of its handlers fail. The client then stops, because the
  // failing handler issues no further operation.
  void Fail() {
    if (!failed_) ++stats_.failed;
    failed_ = true;
  }

  // Every request carries Response, ID and PNum first, then the extra members. Callers pass the
  // values already as JSON text, either through JsonQuote or as a quoted literal such as "\"R\"".
  void Send(const std::string& response, const vl::TNameValues& members = {}) {
    vl::TNameValues m{{"Response", vl::JsonQuote(response)}, {"ID", vl::JsonQuote(id_)}, {"PNum", std::to_string(++pnum_)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    Write(vl::JsonObject(m));
  }

  // Only one async_write may be in flight on a socket, so a new write starts the chain only when
  // the queue was empty. Otherwise WriteNext picks it up when the current write completes.
  void Write(const std::string& json) {
    out_.push_back(MaskedText(json));
    if (out_.size() == 1) WriteNext();
  }

  // The front string is popped only after its write completes, because the buffer must stay valid
  // until then. A deque keeps it in place while Write pushes more.
  void WriteNext() {
    asio::async_write(socket_, asio::buffer(out_.front()), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
      if (ec) return self->Fail();
      self->out_.pop_front();
      if (!self->out_.empty()) self->WriteNext();
    });
  }

  void Read() {
    // Reads into the fixed 16 KiB buffer, appends to pending_ and parses, then issues the next
    // read. Reads are counted only while measuring.
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
      if (ec) return self->Fail();
      self->pending_.append(self->buf_.data(), n);
      if (self->stats_.measuring) ++(self->Watcher() ? self->stats_.watcherReads : self->stats_.playerReads);
      self->Parse();
      self->Read();
    });
  }

  void Parse() {
    // Takes every complete frame out of pending_ and leaves a partial one for the next read. Sizes
    // are tallied only while measuring. Frames other than text frames (opcode 1) are counted under
    // "(control)" and are not handled.
    for (TServerFrame frame; TakeServerFrame(pending_, frame);) {
      if (stats_.measuring) {
        stats_.bytes += frame.size, ++stats_.frames;
        if (o_.byCommand) {
          const std::string_view name = frame.opcode == 1 ? CommandOf(frame.payload) : "(control)";
          auto& byName = Watcher() ? stats_.watcher : stats_.player;
          auto it = byName.find(name);
          // The std::string key is built only the first time a name is seen.
          if (it == byName.end()) it = byName.emplace(std::string(name), TCommandCount{}).first;
          ++it->second.frames;
          it->second.bytes += frame.size;
        }
      }
      if (frame.opcode == 1) Handle(frame.payload);
    }
  }

  // The command of a server message, read from its first member without
  // parsing the rest (watchers see every message of their table).
  static std::string_view CommandOf(std::string_view text) {
    // For example, {"Command":"Deal","Table":...} gives "Deal". Text that does not start exactly
    // with this prefix, or has no closing quote, gives an empty name, which PrintTable shows as
    // "(none)".
    constexpr std::string_view kHead = R"({"Command":")";
    if (!text.starts_with(kHead)) return {};
    const auto end = text.find('"', kHead.size());
    return end == std::string_view::npos ? std::string_view() : text.substr(kHead.size(), end - kHead.size());
  }

  void Handle(const std::string& text) {
    const std::string_view quick = CommandOf(text);
    // Watchers parse JSON only for Session. Every other message reaches Watch by its name alone,
    // which keeps a watcher's per-message cost small.
    if (Watcher() && quick != "Session") return Watch(std::string(quick));
    // Players fully parse only the six commands their script reacts to and drop the rest unparsed.
    if (quick != "Session" && quick != "ValidateAccount" && quick != "Login" && quick != "LoginSalt" &&
        quick != "Invite" && quick != "Buttons")
      return;
    const vl::TNameValues m = vl::ReadJsonObject(text);
    const std::string command = m.Value("Command");
    if (command == "Session") {
      id_ = m.Value("ID");
      if (Watcher()) {
        Send("OpenTable", {{"Table", vl::JsonQuote(tableName_)}, {"Type", "\"R\""}, {"Password", "\"\""}});
        // Counted when OpenTable is sent, not when the server confirms it.
        ++stats_.watching;
      } else {
        Send("NewAccount", {{"Player", vl::JsonQuote(name_)}, {"RealName", "\"Load\""},
                            {"Hash", vl::JsonQuote(vl::SaltedHash("pw", "00C0FFEE"))}, {"Location", "\"Here\""},
                            {"Email", vl::JsonQuote(name_ + "@example.com")}});
      }
    } else if (command == "ValidateAccount" || (command == "Login" && m.Value("Status") == "Error" && !triedLogin_)) {
      // A new account, or one made by an earlier run: log in either way.
      triedLogin_ = true;
      Send("LoginRequest", {{"Player", vl::JsonQuote(name_)}});
    } else if (command == "LoginSalt") {
      // Answers the salt challenge with SHA-256 of the password plus the salt.
      Send("Login", {{"Player", vl::JsonQuote(name_)}, {"Hash", vl::JsonQuote(vl::Sha256Hex("pw" + m.Value("Salt")))},
                     {"NextHash", vl::JsonQuote(vl::SaltedHash("pw", "00C0FFEE"))}});
    } else if (command == "Login" && m.Value("Status") == "Ok") {
      ++stats_.loggedIn;
      Send("OpenTable", {{"Table", vl::JsonQuote(tableName_)}, {"Type", "\"R\""}, {"Password", "\"\""}});
      // The seat requested is this client's own seat number, so players of one table never ask for
      // the same seat.
      Send("RequestSeat", {{"Table", vl::JsonQuote(tableName_)}, {"Type", "\"R\""}, {"Seat", vl::JsonQuote(std::to_string(seat_))}});
    } else if (command == "Invite") {
      Send("RSVP", {{"Table", vl::JsonQuote(tableName_)}, {"Type", "\"R\""}, {"BuyIn", vl::JsonQuote(m.Value("DefBuyIn"))},
                    {"AutoRebuy", "\"Yes\""}});
      // main's warm-up waits until this reaches tables times players.
      ++stats_.seated;
    } else if (command == "Buttons") {
      Decide(m);
    }
  }

  // The first action after a decision is its result on the watchers' side.
  void Watch(const std::string& command) {
    auto& t = stats_.tables[static_cast<std::size_t>(table_)];
    // Hands are counted once per table, by the client whose index is table times (players +
    // watchers): the table's first watcher, since main creates watchers before players. With 6
    // players and 5 watchers, table 2 is counted by client 22.
    if (command == "Deal" && index_ == table_ * (o_.players + o_.watchers) && stats_.measuring) ++stats_.hands;
    // Only the first ActionChips after each decision counts, and seenSerial_ lets each watcher
    // time it once. A waiting count of 0 means no decision is pending or every watcher has already
    // seen it.
    if (command != "ActionChips" || t.waiting <= 0 || seenSerial_ == t.serial) return;
    seenSerial_ = t.serial;
    t.worstMs = std::max(t.worstMs, std::chrono::duration<double, std::milli>(TClock::now() - t.sent).count());
    // The slowest watcher so far is the delay to the last watcher. It is recorded when the count
    // reaches zero, and only while measuring.
    if (--t.waiting == 0 && stats_.measuring) stats_.delaysMs.push_back(t.worstMs);
  }

  void Decide(const vl::TNameValues& m) {
    std::vector<std::string> buttons;
    // Looks at Button1 to Button4 and prefers Check, then Call, then Show, then Once, falling back
    // to the first button.
    for (int i = 1; i <= 4; ++i) buttons.push_back(m.Value("Button" + std::to_string(i)));
    const auto has = [&](const char* b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    const std::string choice = has("Check") ? "Check" : has("Call") ? "Call" : has("Show") ? "Show"
                               : has("Once") ? "Once" : buttons[0];
    // expires_after cancels a wait still pending, and that handler gets an error and returns. A
    // newer Buttons message therefore replaces a decision not yet sent.
    timer_.expires_after(std::chrono::milliseconds(o_.thinkMs));
    timer_.async_wait([self = shared_from_this(), choice](const boost::system::error_code& ec) {
      if (ec) return;
      auto& t = self->stats_.tables[static_cast<std::size_t>(self->table_)];
      // Only a betting decision has a result every watcher sees at once.
      if (choice == "Check" || choice == "Call") {
        t.sent = TClock::now();
        t.waiting = self->o_.watchers;
        t.worstMs = 0;
        ++t.serial;
        ++self->stats_.decisions;
      }
      self->Send("Button", {{"Table", vl::JsonQuote(self->tableName_)}, {"Type", "\"R\""},
                            {"Button", vl::JsonQuote(choice)}, {"Amount", "\"\""}});
    });
  }

  asio::io_context& io_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  TLoadStats& stats_;
  const TOptions& o_;
  int table_, seat_, index_;
  std::string name_, tableName_, id_, request_, pending_;
  std::int64_t pnum_ = 0;
  bool failed_ = false, triedLogin_ = false;
  std::uint64_t seenSerial_ = 0;
  asio::streambuf head_;
  std::array<char, 16384> buf_{};
  std::deque<std::string> out_;
};

bool ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag given last without a value reads as "0".
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : "0"; };
    if (a == "--host") o.host = next();
    else if (a == "--port") o.port = std::stoi(next());
    else if (a == "--pid") o.pid = std::stoi(next());
    else if (a == "--tables") o.tables = std::stoi(next());
    else if (a == "--players") o.players = std::max(2, std::stoi(next()));
    else if (a == "--watchers") o.watchers = std::max(1, std::stoi(next()));
    else if (a == "--think-ms") o.thinkMs = std::stoi(next());
    else if (a == "--seconds") o.seconds = std::stoi(next());
    else if (a == "--prefix") o.prefix = next();
    else if (a == "--by-command") o.byCommand = true;
    else return false;
  }
  // Unknown flags return false at once, which makes main print the usage.
  return o.port > 0;
}

// One person's frames and bytes per hand by message name, largest first.
void PrintTable(const char* who, const std::map<std::string, TCommandCount, std::less<>>& byName, double people,
                double hands, std::uint64_t reads) {
  // Sorts rows by bytes, largest first.
  std::vector<std::pair<std::string, TCommandCount>> rows(byName.begin(), byName.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
  // Totals are divided by people times hands. For example, 1,200,000 bytes over 6 players and 100
  // hands prints 2000 bytes per player per hand.
  const double per = people * hands;
  TCommandCount total;
  std::printf("per %s per hand:   %-16s %9s %10s\n", who, "message", "frames", "bytes");
  for (const auto& [name, c] : rows) {
    std::printf("%-27s %-16s %9.2f %10.0f\n", "", name.empty() ? "(none)" : name.c_str(),
                static_cast<double>(c.frames) / per, static_cast<double>(c.bytes) / per);
    total.frames += c.frames;
    total.bytes += c.bytes;
  }
  std::printf("%-27s %-16s %9.2f %10.0f   (socket reads %.2f)\n", "", "total", static_cast<double>(total.frames) / per,
              static_cast<double>(total.bytes) / per, static_cast<double>(reads) / per);
}

void PrintByCommand(const TLoadStats& stats, const TOptions& o, double hands) {
  PrintTable("player", stats.player, o.players, hands, stats.playerReads);
  PrintTable("watcher", stats.watcher, o.watchers, hands, stats.watcherReads);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::cerr << "usage: table_load --port N [--pid PID] [--tables N] [--players N] [--watchers N] [--think-ms MS] "
                 "[--seconds S] [--prefix P] [--host H] [--by-command]\n";
    return 2;
  }
  // Each client holds one socket, so the limit is raised to at least the client count.
  RaiseOpenFileLimit(o.tables * (o.players + o.watchers));
  asio::io_context io;
  TLoadStats stats;
  // Sized before any client starts, because Watch and Decide index this vector by table.
  stats.tables.resize(static_cast<std::size_t>(o.tables));
  const tcp::endpoint ep(asio::ip::make_address(o.host), static_cast<unsigned short>(o.port));
  int index = 0;
  // Connections open a few at a time so the server's sign-ups are not one burst.
  asio::steady_timer pace(io);
  // Per table, watchers come first (seat 0) and then players on seats 1 to players. Each table's
  // indices are therefore contiguous, which Watch relies on to pick the hand counter.
  std::vector<std::shared_ptr<TClient>> clients;
  for (int t = 0; t < o.tables; ++t) {
    for (int w = 0; w < o.watchers; ++w) clients.push_back(std::make_shared<TClient>(io, stats, o, t, 0, index++));
    for (int s = 1; s <= o.players; ++s) clients.push_back(std::make_shared<TClient>(io, stats, o, t, s, index++));
  }
  std::size_t next = 0;
  // Starts 20 clients every 50 ms, about 400 a second. With 20 tables of 11 clients, the 220
  // clients take 11 batches. The lambda captures by reference and re-arms itself through pace
  // until all have started.
  std::function<void()> launch = [&] {
    for (int i = 0; i < 20 && next < clients.size(); ++i) clients[next++]->Start(ep);
    if (next < clients.size()) {
      pace.expires_after(std::chrono::milliseconds(50));
      pace.async_wait([&](const boost::system::error_code&) { launch(); });
    }
  };
  launch();
  // Warm up until every player sat, then measure for the given seconds.
  const auto warmLimit = TClock::now() + std::chrono::seconds(60 + o.tables / 2);
  while (stats.seated < o.tables * o.players && TClock::now() < warmLimit) io.run_for(std::chrono::milliseconds(100));
  // Three more unmeasured seconds pass before the counters start.
  io.run_for(std::chrono::seconds(3));
  // ReadCpuTicks is called only with a pid. Without one the value is -1, and cpuSecs below falls
  // back to 0.
  const long long cpu0 = o.pid ? ReadCpuTicks(o.pid) : -1;
  const long long loadCpu0 = ReadCpuTicks(getpid());
  const auto t0 = TClock::now();
  // Handlers run only inside run_for on this thread, so switching the flag between the calls
  // bounds the measurement exactly.
  stats.measuring = true;
  io.run_for(std::chrono::seconds(o.seconds));
  stats.measuring = false;
  const double secs = std::chrono::duration<double>(TClock::now() - t0).count();
  const long long cpu1 = o.pid ? ReadCpuTicks(o.pid) : -1;
  // Converts the server's clock ticks into seconds using the tick rate from sysconf.
  const double cpuSecs = cpu0 >= 0 && cpu1 >= 0 ? static_cast<double>(cpu1 - cpu0) / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
  const double hands = static_cast<double>(stats.hands);
  std::printf("tables %d, players %d (seated %d, logged in %d), watchers %d, think %d ms, failed connections %d\n",
              o.tables, o.tables * o.players, stats.seated, stats.loggedIn, stats.watching, o.thinkMs, stats.failed);
  std::printf("measured %.1f s: hands %.0f (%.2f/s), decisions %llu\n", secs, hands, hands / secs,
              static_cast<unsigned long long>(stats.decisions));
  // The share of one core is then divided by the number of online cores.
  std::printf("server CPU %.1f%% of one core (%.1f%% of %ld cores), %.2f ms CPU per hand\n", cpuSecs / secs * 100,
              cpuSecs / secs * 100 / static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)), sysconf(_SC_NPROCESSORS_ONLN),
              hands > 0 ? cpuSecs * 1000 / hands : 0);
  // The 1.0 percentile is reported as the maximum.
  std::printf("decision to last watcher: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu decisions)\n",
              Percentile(stats.delaysMs, 0.5), Percentile(stats.delaysMs, 0.99), Percentile(stats.delaysMs, 1.0),
              stats.delaysMs.size());
  std::printf("bytes sent %llu (%.0f per hand), frames %llu\n", static_cast<unsigned long long>(stats.bytes),
              hands > 0 ? static_cast<double>(stats.bytes) / hands : 0, static_cast<unsigned long long>(stats.frames));
  if (o.pid) std::printf("server resident memory %ld kB\n", ReadRssKb(o.pid));
  if (o.byCommand && hands > 0) PrintByCommand(stats, o, hands);
  // Reported as 0 when no --pid was given.
  std::printf("load generator CPU %.1f%% of one core (it shares the machine)\n",
              o.pid ? static_cast<double>(ReadCpuTicks(getpid()) - loadCpu0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / secs * 100 : 0);
  return 0;
}
