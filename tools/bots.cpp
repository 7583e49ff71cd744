// Bot players for a running server: each bot is one player on its own
// WebSocket connection that creates its account (or logs in to the one an
// earlier run made), opens its table, takes a seat, buys in and plays every
// turn with a legal decision after a think time. Now and then it uses the
// other table buttons: sit out and back, add chips, leave and return, run it
// twice, straddle, chat; with --disconnect-pct it also drops its connection
// at random and comes back a few seconds later (as it does when the server
// goes away). A progress line every few seconds, a summary at the end; the
// delay measured is from sending a betting decision to the table's report of
// it (its ActionChips) reaching the same bot.
//
//   bots [--host 127.0.0.1] [--port 8080] [--bots 20] [--copies 1] [--free 1]
//        [--think-ms 1500] [--seed N] [--seconds 0] [--disconnect-pct 0]
//        [--report-secs 5] [--prefix Bot] [--table NAME=SEATS ...]
//
// The tables are the starter tables (--copies sets of them, as seeded with
// "velloran7 --seed-tables=COPIES") unless --table names others. Bots are
// dealt round-robin over the tables, leaving --free seats empty at each.
// --seconds 0 runs until SIGINT or SIGTERM. The last line is
// "SUMMARY name=value ..." for scripts.
//
// Everything runs on one thread (one io_context); the counters need no lock.

#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "load_common.h"
#include "service/seed_tables.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct TTable {
  std::string name;
  int seats = 0;
  TClock::time_point lastDeal{};
};

struct TOptions {
  std::string host = "127.0.0.1", prefix = "Bot";
  int port = 8080, bots = 20, copies = 1, free = 1, thinkMs = 1500, seconds = 0, reportSecs = 5;
  double disconnectPct = 0;
  unsigned seed = 0;
  std::vector<TTable> tables;
};

struct TStats {
  std::uint64_t hands = 0, decisions = 0, errors = 0, dialogs = 0, drops = 0, reconnects = 0, extras = 0;
  int connected = 0, loggedIn = 0, seated = 0;
  std::vector<double> delaysMs;
  std::map<std::string, std::uint64_t> errorKinds, dialogKinds;
  void Error(const std::string& kind) {
    ++errors;
    ++errorKinds[kind];
  }
};

std::string Q(const std::string& s) { return vl::JsonQuote(s); }

const char* const kChatLines[] = {"nice hand", "gl all", "wow", "ty", "that river...", "fold pre next time",
                                  "I had it", "gg", "brb", "one more orbit"};

class TBot : public std::enable_shared_from_this<TBot> {
 public:
  TBot(asio::io_context& io, TStats& stats, const TOptions& o, TTable& table, int seat, int index, unsigned seed)
      : io_(io), socket_(io), think_(io), later_(io), stats_(stats), o_(o), table_(table), seat_(seat), rng_(seed) {
    name_ = o.prefix + std::to_string(index);
    index_ = index;
  }

  void Start(const tcp::endpoint& ep) {
    ep_ = ep;
    Connect();
  }
  void Stop() {
    stopping_ = true;
    Drop();
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void Connect() {
    if (stopping_) return;
    socket_ = tcp::socket(io_);
    head_.consume(head_.size());
    pending_.clear();
    out_.clear();
    const unsigned gen = ++gen_;
    // On loopback each bot speaks from an address of its own (all of
    // 127.0.0.0/8 is local), so the server's one-player-per-address rule
    // holds for them and for a person playing from 127.0.0.1.
    if (ep_.address().is_loopback() && ep_.address().is_v4()) {
      boost::system::error_code ec;
      socket_.open(tcp::v4(), ec);
      const auto own = asio::ip::make_address_v4(asio::ip::address_v4::uint_type{0x7F010000u} +
                                                 static_cast<unsigned>(index_ / 250) * 256 + index_ % 250 + 1);
      if (!ec) socket_.bind(tcp::endpoint(own, 0), ec);
    }
    socket_.async_connect(ep_, [self = shared_from_this(), gen](const boost::system::error_code& ec) {
      if (gen != self->gen_) return;
      if (ec) return self->Retry();
      self->request_ = "GET / HTTP/1.1\r\nHost: " + self->o_.host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                       "Origin: http://" + self->o_.host + "\r\n\r\n";
      asio::async_write(self->socket_, asio::buffer(self->request_), [self, gen](const boost::system::error_code& ec, std::size_t) {
        if (gen != self->gen_) return;
        if (ec) return self->Retry();
        asio::async_read_until(self->socket_, self->head_, "\r\n\r\n", [self, gen](const boost::system::error_code& ec, std::size_t n) {
          if (gen != self->gen_) return;
          if (ec) return self->Retry();
          std::string head(asio::buffers_begin(self->head_.data()), asio::buffers_begin(self->head_.data()) + static_cast<std::ptrdiff_t>(n));
          self->head_.consume(n);
          if (head.find(" 101 ") == std::string::npos) {
            self->stats_.Error("upgrade refused");
            return self->Retry();
          }
          self->online_ = true;
          ++self->stats_.connected;
          self->pending_.assign(asio::buffers_begin(self->head_.data()), asio::buffers_end(self->head_.data()));
          self->pnum_ = 1;
          self->Write(R"({"Response":"Session","Language":0,"SitePassword":"","PC":"PC-)" + self->name_ +
                      R"(","Version":"7.31","PNum":1})");
          self->Parse();
          self->Read(gen);
        });
      });
    });
  }

  // Closes the connection; the bot comes back after a short wait unless it
  // is stopping.
  void Drop() {
    ++gen_;
    boost::system::error_code ignored;
    socket_.close(ignored);
    think_.cancel();
    if (online_) --stats_.connected;
    if (loggedIn_) --stats_.loggedIn;
    if (seated_) --stats_.seated;
    online_ = loggedIn_ = seated_ = false;
    waitingResult_ = false;
  }

  void Retry() {
    Drop();
    if (stopping_) return;
    later_.expires_after(milliseconds(Between(1000, 4000)));
    later_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return;
      ++self->stats_.reconnects;
      self->Connect();
    });
  }

  void Send(const std::string& response, const vl::TNameValues& members = {}) {
    if (!online_) return;
    vl::TNameValues m{{"Response", Q(response)}, {"ID", Q(id_)}, {"PNum", std::to_string(++pnum_)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    Write(vl::JsonObject(m));
  }
  void SendTable(const std::string& response, const vl::TNameValues& extra = {}) {
    vl::TNameValues members{{"Table", Q(table_.name)}, {"Type", "\"R\""}};
    for (const auto& [n, v] : extra) members.Add(n, v);
    Send(response, members);
  }

  void Write(const std::string& json) {
    std::string f = vl_load::MaskedText(json);
    out_.push_back(std::move(f));
    if (out_.size() == 1) WriteNext(gen_);
  }

  void WriteNext(unsigned gen) {
    asio::async_write(socket_, asio::buffer(out_.front()), [self = shared_from_this(), gen](const boost::system::error_code& ec, std::size_t) {
      if (gen != self->gen_) return;
      if (ec) return self->Lost();
      self->out_.pop_front();
      if (!self->out_.empty()) self->WriteNext(gen);
    });
  }

  void Read(unsigned gen) {
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this(), gen](const boost::system::error_code& ec, std::size_t n) {
      if (gen != self->gen_) return;
      if (ec) return self->Lost();
      self->pending_.append(self->buf_.data(), n);
      self->Parse();
      if (gen == self->gen_) self->Read(gen);
    });
  }

  // The server closed the connection (or went away).
  void Lost() {
    if (!stopping_) ++stats_.drops;
    Retry();
  }

  void Parse() {
    const unsigned gen = gen_;
    for (vl_load::TServerFrame frame; gen == gen_ && vl_load::TakeServerFrame(pending_, frame);) {
      if (frame.opcode == 8) return Lost();
      if (frame.opcode == 1) Handle(frame.payload);
    }
  }

  void OpenAndSit() {
    lastSeatAsk_ = TClock::now();
    SendTable("OpenTable", {{"Password", "\"\""}});
    SendTable("RequestSeat", {{"Password", "\"\""}, {"Seat", Q(std::to_string(seat_))}});
  }

  void Handle(const std::string& text) {
    const vl::TNameValues m = vl::ReadJsonObject(text);
    const std::string command = m.Value("Command");
    if (command == "Session") {
      id_ = m.Value("ID");
      triedLogin_ = false;
      if (madeAccount_) return Login();
      Send("NewAccount", {{"Player", Q(name_)}, {"RealName", "\"Table Bot\""},
                          {"Hash", Q(vl::SaltedHash("pw", "00C0FFEE"))}, {"Location", "\"Botland\""},
                          {"Email", Q(name_ + "@bots.example.com")}});
    } else if (command == "ValidateAccount" || (command == "Login" && m.Value("Status") != "Ok" && !triedLogin_)) {
      // A new account, or one an earlier run made: log in either way.
      madeAccount_ = true;
      Login();
    } else if (command == "LoginSalt") {
      Send("Login", {{"Player", Q(name_)}, {"Hash", Q(vl::Sha256Hex("pw" + m.Value("Salt")))},
                     {"NextHash", Q(vl::SaltedHash("pw", "00C0FFEE"))}});
    } else if (command == "Login") {
      if (m.Value("Status") != "Ok") {
        stats_.Error("login refused");
        return Retry();
      }
      loggedIn_ = true;
      ++stats_.loggedIn;
      OpenAndSit();
    } else if (command == "Invite") {
      // The default buy-in, or more when the table asks more of a player
      // who just left it with a bigger stack.
      const long long min = Whole(m.Value("MinBuyIn")), def = Whole(m.Value("DefBuyIn"));
      SendTable("RSVP", {{"BuyIn", Q(std::to_string(std::max(min, def)))}, {"AutoRebuy", Q(Chance(0.5) ? "Yes" : "No")}});
      defBuyIn_ = m.Value("DefBuyIn");
      if (!seated_) ++stats_.seated;
      seated_ = true;
      lastTurn_ = TClock::now();
    } else if (command == "Buttons") {
      if (!seated_) ++stats_.seated;
      seated_ = true;
      lastTurn_ = TClock::now();
      Decide(m);
    } else if (command == "ActionChips") {
      if (waitingResult_ && m.Value("Seat") == std::to_string(seat_)) {
        waitingResult_ = false;
        stats_.delaysMs.push_back(std::chrono::duration<double, std::milli>(TClock::now() - decidedAt_).count());
      }
    } else if (command == "Deal") {
      const auto now = TClock::now();
      // Every bot at the table sees the deal; count it once.
      if (now - table_.lastDeal > milliseconds(300)) ++stats_.hands;
      table_.lastDeal = now;
      AfterDeal();
    } else if (command == "Message") {
      ++stats_.dialogs;
      std::string kind = m.Value("Text").substr(0, 60);
      for (char& c : kind) c = std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
      ++stats_.dialogKinds[kind];
    }
  }

  void Login() {
    triedLogin_ = true;
    Send("LoginRequest", {{"Player", Q(name_)}});
  }

  // Between hands: now and then one of the other buttons, or a dropped
  // connection when asked for.
  void AfterDeal() {
    if (!seated_) {
      // A seat asked for but not given (taken, or the balance too low) is
      // asked for again now and then.
      if (loggedIn_ && TClock::now() - lastSeatAsk_ > std::chrono::seconds(30)) OpenAndSit();
      return;
    }
    if (o_.disconnectPct > 0 && Chance(o_.disconnectPct / 100)) {
      ++stats_.extras;
      return Retry();
    }
    // A seat that saw no turn for two minutes while hands go on is taken again.
    if (TClock::now() - lastTurn_ > std::chrono::seconds(120)) {
      lastTurn_ = TClock::now();
      return LeaveAndReturn();
    }
    const int roll = Between(0, 999);
    if (roll < 20) {
      SendTable("Chat", {{"Text", Q(kChatLines[Between(0, std::size(kChatLines) - 1)])}});
    } else if (roll < 30) {
      SendTable("SitOut", {{"Box", "\"SitHand\""}, {"Checked", "\"Yes\""}});
      Later(Between(3000, 10000), [](TBot& b) { b.SendTable("SitOut", {{"Box", "\"SitHand\""}, {"Checked", "\"No\""}}); });
    } else if (roll < 45) {
      SendTable("AddChips", {{"Amount", Q(defBuyIn_.empty() ? "10" : defBuyIn_)}, {"AutoRebuy", "\"Yes\""}});
    } else if (roll < 50) {
      LeaveAndReturn();
    } else if (roll < 70) {
      SendTable("RunItTwice", {{"Checked", Q(Chance(0.5) ? "Yes" : "No")}});
    } else if (roll < 90) {
      SendTable("Straddle", {{"Checked", Q(Chance(0.3) ? "Yes" : "No")}});
    } else {
      return;
    }
    ++stats_.extras;
  }

  void LeaveAndReturn() {
    SendTable("LeaveSeat");
    if (seated_) --stats_.seated;
    seated_ = false;
    Later(Between(3000, 8000), [](TBot& b) { b.OpenAndSit(); });
  }

  template <typename F>
  void Later(int ms, F f) {
    later_.expires_after(milliseconds(ms));
    later_.async_wait([self = shared_from_this(), gen = gen_, f](const boost::system::error_code& ec) {
      if (!ec && gen == self->gen_) f(*self);
    });
  }

  static long long Whole(const std::string& amount) { return std::llround(std::atof(amount.c_str())); }

  void Decide(const vl::TNameValues& m) {
    std::vector<std::string> buttons;
    for (int i = 1; i <= 4; ++i) buttons.push_back(m.Value("Button" + std::to_string(i)));
    const auto has = [&](const char* b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    std::string choice, amount;
    if (has("Twice")) {
      choice = Chance(0.5) ? "Twice" : "Once";
    } else if (has("Show")) {
      choice = Chance(0.6) ? "Show" : "Muck";
    } else if (has("Add Chips")) {
      const int r = Between(0, 9);
      choice = r < 7 ? "Add Chips" : r < 9 ? "Sitout" : "Leave";
      if (choice == "Leave") {
        if (seated_) --stats_.seated;
        seated_ = false;
      }
    } else if (has("Bring")) {
      choice = "Bring";
    } else {
      const bool canRaise = has("Raise") || has("Bet");
      const std::string raise = has("Raise") ? "Raise" : "Bet";
      const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
      if (has("Check")) {
        choice = canRaise && r < 0.25 ? raise : "Check";
      } else {
        choice = r < 0.3 ? "Fold" : (canRaise && r > 0.85) ? raise : has("Call") ? "Call" : "Fold";
      }
      if (choice == raise) {
        const long long lo = Whole(m.Value("MinRaise")), hi = std::max(lo, Whole(m.Value("MaxRaise")));
        // Mostly the minimum, sometimes up to three times it, rarely all in.
        long long to = lo;
        if (Chance(0.3)) to = std::min(hi, lo + Between(0, static_cast<int>(std::min<long long>(2 * lo, 1000000))));
        if (Chance(0.03)) to = hi;
        amount = std::to_string(to);
      }
    }
    if (choice.empty()) choice = buttons[0];
    const int think = std::max(0, o_.thinkMs / 2 + Between(0, std::max(1, o_.thinkMs)));
    think_.expires_after(milliseconds(think));
    think_.async_wait([self = shared_from_this(), choice, amount, gen = gen_](const boost::system::error_code& ec) {
      if (ec || gen != self->gen_) return;
      // A betting decision's result goes to the table at once; the others
      // (show or muck, run it twice) end in the table's deliberate pauses.
      if (choice == "Fold" || choice == "Check" || choice == "Call" || choice == "Bet" || choice == "Raise" ||
          choice == "Bring") {
        self->decidedAt_ = TClock::now();
        self->waitingResult_ = true;
      }
      ++self->stats_.decisions;
      self->SendTable("Button", {{"Button", Q(choice)}, {"Amount", Q(amount)}});
    });
  }

  asio::io_context& io_;
  tcp::socket socket_;
  asio::steady_timer think_, later_;
  TStats& stats_;
  const TOptions& o_;
  TTable& table_;
  int seat_, index_ = 0;
  std::mt19937 rng_;
  tcp::endpoint ep_;
  std::string name_, id_, request_, pending_, defBuyIn_;
  std::int64_t pnum_ = 0;
  unsigned gen_ = 0;
  bool online_ = false, loggedIn_ = false, seated_ = false, stopping_ = false, madeAccount_ = false,
       triedLogin_ = false, waitingResult_ = false;
  TClock::time_point decidedAt_{}, lastTurn_ = TClock::now(), lastSeatAsk_{};
  asio::streambuf head_;
  std::array<char, 16384> buf_{};
  std::deque<std::string> out_;
};

bool ParseArgs(int argc, char** argv, TOptions& o) {
  std::vector<TTable> named;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--host") o.host = v;
    else if (a == "--port") o.port = std::stoi(v);
    else if (a == "--bots") o.bots = std::stoi(v);
    else if (a == "--copies") o.copies = std::max(1, std::stoi(v));
    else if (a == "--free") o.free = std::max(0, std::stoi(v));
    else if (a == "--think-ms") o.thinkMs = std::max(0, std::stoi(v));
    else if (a == "--seed") o.seed = static_cast<unsigned>(std::stoul(v));
    else if (a == "--seconds") o.seconds = std::stoi(v);
    else if (a == "--disconnect-pct") o.disconnectPct = std::stod(v);
    else if (a == "--report-secs") o.reportSecs = std::max(1, std::stoi(v));
    else if (a == "--prefix") o.prefix = v;
    else if (a == "--table") {
      const auto eq = v.rfind('=');
      if (eq == std::string::npos) return false;
      named.push_back({v.substr(0, eq), std::stoi(v.substr(eq + 1))});
    } else return false;
  }
  if (!named.empty()) {
    o.tables = named;
  } else {
    for (int c = 1; c <= o.copies; ++c)
      for (const auto& g : vl::StarterRingGames())
        o.tables.push_back({vl::StarterCopyName(g.GameID.Value, c), std::stoi(g.Seats.Value)});
  }
  return o.port > 0 && o.bots >= 0;
}

void PrintLine(const char* head, double secs, const TStats& s, int bots) {
  std::printf("%s %6.0fs: bots online %d/%d, seated %d, hands %llu, decisions %llu, errors %llu, drops %llu, "
              "dialogs %llu, p99 decision->table %.1f ms\n",
              head, secs, s.connected, bots, s.seated, static_cast<unsigned long long>(s.hands),
              static_cast<unsigned long long>(s.decisions), static_cast<unsigned long long>(s.errors),
              static_cast<unsigned long long>(s.drops), static_cast<unsigned long long>(s.dialogs),
              vl_load::Percentile(s.delaysMs, 0.99));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::cerr << "usage: bots [--host H] [--port N] [--bots N] [--copies N] [--free N] [--think-ms MS] [--seed N]\n"
                 "            [--seconds S] [--disconnect-pct P] [--report-secs S] [--prefix P] [--table NAME=SEATS ...]\n";
    return 2;
  }
  if (o.seed == 0) o.seed = std::random_device{}();
  vl_load::RaiseOpenFileLimit(o.bots);
  signal(SIGPIPE, SIG_IGN);
  asio::io_context io;
  TStats stats;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(o.host, ec);
  tcp::endpoint ep;
  if (ec) {
    tcp::resolver resolver(io);
    auto found = resolver.resolve(o.host, std::to_string(o.port), ec);
    if (ec || found.empty()) {
      std::cerr << "bots: cannot resolve " << o.host << "\n";
      return 2;
    }
    ep = *found.begin();
  } else {
    ep = tcp::endpoint(address, static_cast<unsigned short>(o.port));
  }

  // Round-robin over the tables, seat by seat, so every table fills evenly.
  std::vector<std::shared_ptr<TBot>> bots;
  std::mt19937 seeds(o.seed);
  for (int seat = 1; static_cast<int>(bots.size()) < o.bots; ++seat) {
    bool any = false;
    for (auto& t : o.tables) {
      if (seat > t.seats - o.free || static_cast<int>(bots.size()) >= o.bots) continue;
      any = true;
      bots.push_back(std::make_shared<TBot>(io, stats, o, t, seat, static_cast<int>(bots.size()) + 1, seeds()));
    }
    if (!any) break;
  }
  if (static_cast<int>(bots.size()) < o.bots)
    std::printf("only %zu seats at %zu tables; %zu bots start\n", bots.size(), o.tables.size(), bots.size());
  std::printf("bots %zu at %zu tables, think %d ms, seed %u, disconnect %.2f%% per hand\n", bots.size(),
              o.tables.size(), o.thinkMs, o.seed, o.disconnectPct);
  std::fflush(stdout);

  // Connections open a few at a time so the sign-ups are not one burst.
  asio::steady_timer pace(io), report(io);
  std::size_t next = 0;
  std::function<void()> launch = [&] {
    for (int i = 0; i < 10 && next < bots.size(); ++i) bots[next++]->Start(ep);
    if (next < bots.size()) {
      pace.expires_after(milliseconds(100));
      pace.async_wait([&](const boost::system::error_code&) { launch(); });
    }
  };
  launch();

  const auto t0 = TClock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(TClock::now() - t0).count(); };
  std::function<void()> tick = [&] {
    report.expires_after(std::chrono::seconds(o.reportSecs));
    report.async_wait([&](const boost::system::error_code& e) {
      if (e) return;
      PrintLine("bots", elapsed(), stats, static_cast<int>(bots.size()));
      tick();
    });
  };
  tick();

  bool stop = false;
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { stop = true; });
  while (!stop && (o.seconds <= 0 || elapsed() < o.seconds)) io.run_for(milliseconds(200));
  for (auto& b : bots) b->Stop();
  pace.cancel();
  report.cancel();
  io.run_for(milliseconds(300));

  const double secs = elapsed();
  PrintLine("done", secs, stats, static_cast<int>(bots.size()));
  for (const auto& [kind, n] : stats.errorKinds) std::printf("  error %s: %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
  for (const auto& [text, n] : stats.dialogKinds) std::printf("  dialog \"%s\": %llu\n", text.c_str(), static_cast<unsigned long long>(n));
  std::printf("SUMMARY seconds=%.0f bots=%zu tables=%zu hands=%llu hands_per_s=%.2f decisions=%llu errors=%llu "
              "drops=%llu reconnects=%llu extras=%llu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n",
              secs, bots.size(), o.tables.size(), static_cast<unsigned long long>(stats.hands),
              secs > 0 ? static_cast<double>(stats.hands) / secs : 0, static_cast<unsigned long long>(stats.decisions),
              static_cast<unsigned long long>(stats.errors), static_cast<unsigned long long>(stats.drops),
              static_cast<unsigned long long>(stats.reconnects), static_cast<unsigned long long>(stats.extras),
              vl_load::Percentile(stats.delaysMs, 0.5), vl_load::Percentile(stats.delaysMs, 0.99), vl_load::Percentile(stats.delaysMs, 1.0));
  return 0;
}
