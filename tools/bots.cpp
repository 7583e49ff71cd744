// Bot players for a running server: each bot is one player on its own
// WebSocket connection that creates its account (or logs in to the one an
// earlier run made), opens its table, takes a seat, buys in and plays every
// turn with a legal decision after a think time. Now and then it uses the
// other table buttons: sit out and back, add chips, leave and return, run it
// twice, straddle, chat; with --disconnect-pct it also drops its connection
// at random and comes back a few seconds later (as it does when the server
// goes away). A bot whose balance no longer meets its table's minimum buy-in
// asks for a balance reset when the site allows them (and counts the chips
// it was given), then sits down again. A progress line every few seconds, a
// summary at the end; the delay measured is from sending a betting decision
// to the table's report of it (its ActionChips) reaching the same bot.
//
//   bots [--host 127.0.0.1] [--port 8080] [--bots 20] [--copies 1] [--free 1]
//        [--think-ms 1500] [--seed N] [--seconds 0] [--disconnect-pct 0]
//        [--report-secs 5] [--prefix Bot] [--table NAME=SEATS ...]
//        [--pause-every SECONDS --admin-password-file FILE]
//
// The tables are the starter tables (--copies sets of them, as seeded with
// "velloran7 --seed-tables=COPIES") unless --table names others. Bots are
// dealt round-robin over the tables, leaving --free seats empty at each.
// --seconds 0 runs until SIGINT or SIGTERM. The last line is
// "SUMMARY name=value ..." for scripts.
//
// With --pause-every, an operator joins them: an admin console connection
// that logs in as the administrator (password: the first line of the file)
// and about every SECONDS pauses one playing table, now or after its hand,
// and resumes it a few seconds later (see TPauser).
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
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "load_common.h"
#include "rules/random.h"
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
  std::string host = "127.0.0.1", prefix = "Bot", adminPassword;
  int port = 8080, bots = 20, copies = 1, free = 1, thinkMs = 1500, seconds = 0, reportSecs = 5, pauseEvery = 0;
  double disconnectPct = 0;
  unsigned seed = 0;
  std::vector<TTable> tables;
};

struct TStats {
  std::uint64_t hands = 0, decisions = 0, errors = 0, dialogs = 0, drops = 0, reconnects = 0, extras = 0;
  // Balance resets the server confirmed and the chips they gave.
  std::uint64_t resets = 0;
  vl::TAmount resetChips = 0;
  // The operator's pauses and resumes seen in the console's grid; pauses the
  // server forgot when it went away (killed and restarted); tables found
  // paused at a login and resumed.
  std::uint64_t pauses = 0, resumes = 0, pausesLost = 0, pausesFound = 0, pauseErrors = 0;
  // From a pause now or a resume to the grid's live update showing it.
  std::vector<double> shownMs;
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

// One client WebSocket connection: the upgrade, masked text frames out in
// order, the server's frames in. A connection that could not be made ends in
// OnFailed (refused: the server answered the upgrade with something else),
// an open one that ends in OnLost; Close ends it without either. Callbacks
// of an earlier connection fall silent (the generation number).
class TWsLink : public std::enable_shared_from_this<TWsLink> {
 public:
  virtual ~TWsLink() = default;

 protected:
  TWsLink(asio::io_context& io, std::string host, std::string path)
      : io_(io), socket_(io), host_(std::move(host)), path_(std::move(path)) {}

  virtual void OnOpen() = 0;
  virtual void OnText(const std::string& text) = 0;
  virtual void OnFailed(bool refused) = 0;
  virtual void OnLost() = 0;

  // Connects to `ep`, from the local address `from` when one is given.
  void Open(const tcp::endpoint& ep, std::optional<asio::ip::address> from) {
    socket_ = tcp::socket(io_);
    head_.consume(head_.size());
    pending_.clear();
    out_.clear();
    const unsigned gen = ++gen_;
    if (from) {
      boost::system::error_code ec;
      socket_.open(ep.protocol(), ec);
      if (!ec) socket_.bind(tcp::endpoint(*from, 0), ec);
    }
    socket_.async_connect(ep, [self = shared_from_this(), gen](const boost::system::error_code& ec) {
      if (gen != self->gen_) return;
      if (ec) return self->OnFailed(false);
      self->request_ = "GET " + self->path_ + " HTTP/1.1\r\nHost: " + self->host_ +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                       "Origin: http://" + self->host_ + "\r\n\r\n";
      asio::async_write(self->socket_, asio::buffer(self->request_), [self, gen](const boost::system::error_code& ec, std::size_t) {
        if (gen != self->gen_) return;
        if (ec) return self->OnFailed(false);
        asio::async_read_until(self->socket_, self->head_, "\r\n\r\n", [self, gen](const boost::system::error_code& ec, std::size_t n) {
          if (gen != self->gen_) return;
          if (ec) return self->OnFailed(false);
          std::string head(asio::buffers_begin(self->head_.data()), asio::buffers_begin(self->head_.data()) + static_cast<std::ptrdiff_t>(n));
          self->head_.consume(n);
          if (head.find(" 101 ") == std::string::npos) return self->OnFailed(true);
          self->online_ = true;
          self->pending_.assign(asio::buffers_begin(self->head_.data()), asio::buffers_end(self->head_.data()));
          self->OnOpen();
          self->Parse();
          if (gen == self->gen_) self->Read(gen);
        });
      });
    });
  }

  void Close() {
    ++gen_;
    boost::system::error_code ignored;
    socket_.close(ignored);
    online_ = false;
  }

  void Write(const std::string& json) {
    out_.push_back(vl_load::MaskedText(json));
    if (out_.size() == 1) WriteNext(gen_);
  }

  bool Online() const { return online_; }
  unsigned Gen() const { return gen_; }

  asio::io_context& io_;

 private:
  void WriteNext(unsigned gen) {
    asio::async_write(socket_, asio::buffer(out_.front()), [self = shared_from_this(), gen](const boost::system::error_code& ec, std::size_t) {
      if (gen != self->gen_) return;
      if (ec) return self->OnLost();
      self->out_.pop_front();
      if (!self->out_.empty()) self->WriteNext(gen);
    });
  }

  void Read(unsigned gen) {
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this(), gen](const boost::system::error_code& ec, std::size_t n) {
      if (gen != self->gen_) return;
      if (ec) return self->OnLost();
      self->pending_.append(self->buf_.data(), n);
      self->Parse();
      if (gen == self->gen_) self->Read(gen);
    });
  }

  void Parse() {
    const unsigned gen = gen_;
    for (vl_load::TServerFrame frame; gen == gen_ && vl_load::TakeServerFrame(pending_, frame);) {
      if (frame.opcode == 8) return OnLost();
      if (frame.opcode == 1) OnText(frame.payload);
    }
  }

  tcp::socket socket_;
  std::string host_, path_, request_, pending_;
  unsigned gen_ = 0;
  bool online_ = false;
  asio::streambuf head_;
  std::array<char, 16384> buf_{};
  std::deque<std::string> out_;
};

// Whole cents of an amount as the server writes it in a text ("1000",
// "35.50", "$1,000."): the digits and the decimal point, the rest ignored.
vl::TAmount AmountIn(const std::string& text) {
  std::string number;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') number += c;
  while (!number.empty() && number.back() == '.') number.pop_back();
  return vl::ParseAmount(number);
}

class TBot : public TWsLink {
 public:
  TBot(asio::io_context& io, TStats& stats, const TOptions& o, TTable& table, int seat, int index, unsigned seed)
      : TWsLink(io, o.host, "/"), think_(io), later_(io), stats_(stats), o_(o), table_(table), seat_(seat), rng_(seed) {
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
    // On loopback each bot speaks from an address of its own (all of
    // 127.0.0.0/8 is local), so the server's one-player-per-address rule
    // holds for them and for a person playing from 127.0.0.1.
    std::optional<asio::ip::address> own;
    if (ep_.address().is_loopback() && ep_.address().is_v4())
      own = asio::ip::make_address_v4(asio::ip::address_v4::uint_type{0x7F010000u} +
                                      static_cast<unsigned>(index_ / 250) * 256 + index_ % 250 + 1);
    Open(ep_, own);
  }

  void OnOpen() override {
    ++stats_.connected;
    pnum_ = 1;
    Write(R"({"Response":"Session","Language":0,"SitePassword":"","PC":"PC-)" + name_ + R"(","Version":"7.31","PNum":1})");
  }
  void OnText(const std::string& text) override { Handle(text); }
  void OnFailed(bool refused) override {
    if (refused) stats_.Error("upgrade refused");
    Retry();
  }
  // The server closed the connection (or went away).
  void OnLost() override {
    if (!stopping_) ++stats_.drops;
    Retry();
  }

  // Closes the connection; the bot comes back after a short wait unless it
  // is stopping.
  void Drop() {
    if (Online()) --stats_.connected;
    Close();
    think_.cancel();
    if (loggedIn_) --stats_.loggedIn;
    if (seated_) --stats_.seated;
    loggedIn_ = seated_ = false;
    waitingResult_ = resetAsked_ = false;
  }

  void Retry() {
    Drop();
    if (stopping_) return;
    later_.expires_after(milliseconds(Between(1000, 4000)));
    later_.async_wait([self = Self()](const boost::system::error_code& ec) {
      if (ec) return;
      ++self->stats_.reconnects;
      self->Connect();
    });
  }

  std::shared_ptr<TBot> Self() { return std::static_pointer_cast<TBot>(shared_from_this()); }

  void Send(const std::string& response, const vl::TNameValues& members = {}) {
    if (!Online()) return;
    vl::TNameValues m{{"Response", Q(response)}, {"ID", Q(id_)}, {"PNum", std::to_string(++pnum_)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    Write(vl::JsonObject(m));
  }
  void SendTable(const std::string& response, const vl::TNameValues& extra = {}) {
    vl::TNameValues members{{"Table", Q(table_.name)}, {"Type", "\"R\""}};
    for (const auto& [n, v] : extra) members.Add(n, v);
    Send(response, members);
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
      resetsOn_[0] = m.Value("BalanceResets") == "Yes";
      resetsOn_[1] = m.Value("BalanceResets2") == "Yes";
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
      // A balance short of the minimum buy-in: the seat is given back and a
      // reset asked for, when the site allows them.
      const bool primary = m.Value("Primary") != "No";
      const vl::TAmount balance = vl::ParseAmount(m.Value("Balance"));
      if (balance < vl::ParseAmount(m.Value("MinBuyIn")) && resetsOn_[primary ? 0 : 1]) {
        SendTable("LeaveSeat");
        resetFrom_ = balance;
        resetPrimary_ = primary;
        resetTries_ = 0;
        return Later(Between(500, 1500), [](TBot& b) { b.AskReset(); });
      }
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
      const std::string text = m.Value("Text");
      std::string kind = text.substr(0, 60);
      for (char& c : kind) c = std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
      ++stats_.dialogKinds[kind];
      Told(text);
    }
  }

  // The balance reset, asked for with the balance the last invitation showed
  // (the bot holds no seat meanwhile, so nothing else changes it).
  void AskReset() {
    ++resetTries_;
    resetAsked_ = true;
    Send("BalanceReset", {{"Primary", Q(resetPrimary_ ? "Yes" : "No")}});
  }

  // The dialogs that change what the bot does next.
  void Told(const std::string& text) {
    static const std::string kReset = "Your balance has been reset to ";
    if (resetAsked_ && text.rfind(kReset, 0) == 0) {
      resetAsked_ = false;
      ++stats_.resets;
      stats_.resetChips += AmountIn(text.substr(kReset.size())) - resetFrom_;
      Later(Between(500, 1500), [](TBot& b) { b.OpenAndSit(); });
    } else if (resetAsked_ && text.rfind("You must exit all ring game tables", 0) == 0 && resetTries_ < 5) {
      // The table has not let go of the seat yet.
      Later(Between(1000, 3000), [](TBot& b) { b.AskReset(); });
    } else if (resetAsked_ && (text.rfind("Balance resets", 0) == 0 || text.rfind("Chip requests", 0) == 0 ||
                               text.rfind("Your balance is not below", 0) == 0 || text.rfind("You must", 0) == 0)) {
      // Refused: the bot asks for its seat again now and then, as before.
      resetAsked_ = false;
      if (text.rfind("Balance resets are currently disabled", 0) == 0) resetsOn_[resetPrimary_ ? 0 : 1] = false;
    } else if (seated_ && (text.rfind("Your current balance is", 0) == 0 || text.rfind("You must add enough chips", 0) == 0) &&
               (resetsOn_[0] || resetsOn_[1])) {
      // A stack too short that cannot be topped up: the bot leaves, and its
      // return shows the balance (and asks for a reset when it is short).
      LeaveAndReturn();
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
    later_.async_wait([self = Self(), gen = Gen(), f](const boost::system::error_code& ec) {
      if (!ec && gen == self->Gen()) f(*self);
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
    think_.async_wait([self = Self(), choice, amount, gen = Gen()](const boost::system::error_code& ec) {
      if (ec || gen != self->Gen()) return;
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

  asio::steady_timer think_, later_;
  TStats& stats_;
  const TOptions& o_;
  TTable& table_;
  int seat_, index_ = 0;
  std::mt19937 rng_;
  tcp::endpoint ep_;
  std::string name_, id_, defBuyIn_;
  std::int64_t pnum_ = 0;
  bool loggedIn_ = false, seated_ = false, stopping_ = false, madeAccount_ = false, triedLogin_ = false,
       waitingResult_ = false, resetAsked_ = false, resetPrimary_ = true;
  bool resetsOn_[2] = {false, false};
  int resetTries_ = 0;
  vl::TAmount resetFrom_ = 0;
  TClock::time_point decidedAt_{}, lastTurn_ = TClock::now(), lastSeatAsk_{};
};

// The operator who pauses tables, over the admin console's WebSocket: it
// logs in as the administrator (the salt exchange, a fresh verifier for the
// next login), opens the ring games grid and, about every --pause-every
// seconds, pauses one of the bots' tables that is playing (now, or after
// its hand) and resumes it 3 to 30 seconds later. A pause or resume counts
// when the grid shows it; one not shown in time, or a refusal, is an error.
// It reads the grid once per login and follows it by its live updates only;
// a resume, which takes effect at once, must show within kShownMs (a pause
// after the hand waits for the hand's end: at a stud table at the bots'
// think time, a minute or more).
// When the connection goes, the server was killed (its restart forgets the
// pause) or dropped it: a held pause is counted as lost, and after the next
// login any of the tables the grid shows paused is resumed.
class TPauser : public TWsLink {
 public:
  TPauser(asio::io_context& io, TStats& stats, const TOptions& o, unsigned seed)
      : TWsLink(io, o.host, "/admin"), tick_(io), stats_(stats), o_(o), rng_(seed) {
    for (const auto& t : o.tables) ours_[t.name] = "";
  }

  void Start(const tcp::endpoint& ep) {
    ep_ = ep;
    Open(ep_, std::nullopt);
  }
  void Stop() {
    stopping_ = true;
    tick_.cancel();
    Close();
  }

 private:
  static constexpr int kShownMs = 5000;
  enum class TStep { tsAsked, tsHeld, tsResuming };
  struct TPause {
    TStep step;
    TClock::time_point at;  // asked, or resumed; for a held pause: when to resume
    bool now = false;       // asked to pause now (not after the hand)
  };
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::shared_ptr<TPauser> Self() { return std::static_pointer_cast<TPauser>(shared_from_this()); }
  void Fault(const std::string& kind) {
    ++stats_.pauseErrors;
    stats_.Error(kind);
  }

  void Send(const std::string& command, const vl::TNameValues& members = {}) {
    vl::TNameValues m{{"Command", Q(command)}, {"SessionID", Q(sessionID_)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    Write(vl::JsonObject(m));
  }
  void Action(const std::string& action, const std::string& table) {
    Send("RingGamesAction", {{"Action", Q(action)}, {"Tables", vl::JsonArray(std::vector<std::string>{table}, true)}});
  }

  void OnOpen() override {
    sessionID_.clear();
    loggedIn_ = false;
    Send("AdminLoginRequest", {{"UserName", "\"Administrator\""}});
  }
  void OnFailed(bool refused) override {
    if (refused) Fault("admin upgrade refused");
    Again();
  }
  void OnLost() override { Again(); }

  // Connects and logs in again after a short wait; the server forgets the
  // pauses when it restarts, so the ones held are written off.
  void Again() {
    Close();
    for (const auto& [table, p] : pauses_)
      if (p.step != TStep::tsAsked) ++stats_.pausesLost;
    pauses_.clear();
    loggedIn_ = false;
    if (stopping_) return;
    tick_.expires_after(milliseconds(Between(1000, 3000)));
    tick_.async_wait([self = Self()](const boost::system::error_code& ec) {
      if (!ec) self->Open(self->ep_, std::nullopt);
    });
  }

  void OnText(const std::string& text) override {
    const vl::TNameValues m = vl::ReadJsonObject(text);
    const std::string command = m.Value("Command");
    if (command == "AdminLoginSalt") {
      sessionID_ = m.Value("SessionID");
      Send("AdminLogin", {{"UserName", "\"Administrator\""},
                          {"Hash", Q(vl::Sha256Hex(o_.adminPassword + m.Value("Salt")))},
                          {"NextHash", Q(vl::SaltedHash(o_.adminPassword, vl::RandomHex(4)))}});
    } else if (command == "AdminLogin") {
      loggedIn_ = true;
      std::printf("operator: logged in to the admin console\n");
      std::fflush(stdout);
      Send("RingGamesInit");
    } else if (command == "RingGamesInit") {
      const auto fields = vl::ReadJsonArray(m.Value("Fields"));
      const auto at = [&](const char* name) {
        return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
      };
      const std::size_t name = at("Name"), status = at("Status");
      const int count = std::atoi(m.Value("Count").c_str());
      for (int i = 1; i <= count; ++i) {
        const auto values = vl::ReadJsonArray(m.Value("Values" + std::to_string(i)));
        if (name < values.size() && status < values.size()) Shown(values[name], values[status], true);
      }
      next_ = TClock::now() + std::chrono::seconds(Between(o_.pauseEvery / 2, o_.pauseEvery));
      Tick();
    } else if (command == "RingGamesUpdate") {
      // "*" brackets a bulk change of the grid; it names no table.
      const std::string id = m.Value("GameID");
      if (id == "*" || m.Value("Action") == "Del") return;
      Shown(id, vl::ReadJsonObject(m.Value("Values")).Value("Status"), false);
    } else if (command == "AdminMessage") {
      const auto lines = vl::ReadJsonArray(m.Value("Message"));
      const std::string line = lines.empty() ? "" : lines.front();
      if (!loggedIn_) {
        Fault("admin login refused: " + line);
        return Again();
      }
      Fault("console: " + line);
    }
  }

  // A table's status as the grid shows it (at the login: `first`).
  void Shown(const std::string& table, const std::string& status, bool first) {
    auto ours = ours_.find(table);
    if (ours == ours_.end()) return;
    ours->second = status;
    const bool paused = status.rfind("Paused", 0) == 0;
    auto it = pauses_.find(table);
    if (paused && it == pauses_.end()) {
      // Paused before this login (the connection dropped), or a pause after
      // the hand that came late: resumed at once.
      ++stats_.pausesFound;
      pauses_[table] = {TStep::tsHeld, TClock::now()};
    } else if (paused && it->second.step == TStep::tsAsked) {
      ++stats_.pauses;
      if (it->second.now) stats_.shownMs.push_back(Since(it->second.at));
      it->second = {TStep::tsHeld, TClock::now() + std::chrono::seconds(Between(3, std::clamp(o_.pauseEvery / 2, 3, 30)))};
    } else if (!paused && it != pauses_.end() && it->second.step == TStep::tsResuming) {
      ++stats_.resumes;
      const double ms = Since(it->second.at);
      stats_.shownMs.push_back(ms);
      if (ms > kShownMs) Fault("resume shown late in the grid");
      pauses_.erase(it);
    } else if (!paused && it != pauses_.end() && it->second.step == TStep::tsHeld && !first) {
      Fault("a paused table went on by itself");
      pauses_.erase(it);
    }
  }

  static double Since(TClock::time_point at) {
    return std::chrono::duration<double, std::milli>(TClock::now() - at).count();
  }

  // Twice a second: resumes due, answers overdue, the next pause.
  void Tick() {
    const auto now = TClock::now();
    for (auto it = pauses_.begin(); it != pauses_.end();) {
      TPause& p = it->second;
      if (p.step == TStep::tsHeld && now >= p.at) {
        Action("Resume", it->first);
        p = {TStep::tsResuming, now};
      } else if (p.step == TStep::tsResuming && now - p.at > std::chrono::seconds(30)) {
        Fault("resume not shown in 30 s");
        it = pauses_.erase(it);
        continue;
      } else if (p.step == TStep::tsAsked && now - p.at > std::chrono::seconds(120)) {
        // A pause after the hand waits for a hand to end; at a table still
        // waiting for players that is no fault. Should it come later, it is
        // resumed as one found.
        if (ours_[it->first].rfind("Playing", 0) == 0) Fault("pause not shown in 120 s");
        it = pauses_.erase(it);
        continue;
      }
      ++it;
    }
    if (pauses_.empty() && now >= next_) {
      std::vector<std::string> playing;
      for (const auto& [table, status] : ours_)
        if (status.rfind("Playing", 0) == 0) playing.push_back(table);
      if (!playing.empty()) {
        const std::string& table = playing[static_cast<std::size_t>(Between(0, static_cast<int>(playing.size()) - 1))];
        // Until one pause has gone round (shown, resumed, shown again), the
        // operator pauses now: a pause after the hand may wait a long stud
        // hand, and a short run must still see one whole round.
        const bool pauseNow = stats_.resumes == 0 || Between(0, 1) != 0;
        Action(pauseNow ? "PauseNow" : "PauseAfter", table);
        pauses_[table] = {TStep::tsAsked, now, pauseNow};
        next_ = now + std::chrono::seconds(Between(o_.pauseEvery / 2, o_.pauseEvery * 3 / 2));
      }
    }
    tick_.expires_after(milliseconds(500));
    tick_.async_wait([self = Self(), gen = Gen()](const boost::system::error_code& ec) {
      if (!ec && gen == self->Gen() && self->loggedIn_) self->Tick();
    });
  }

  asio::steady_timer tick_;
  TStats& stats_;
  const TOptions& o_;
  std::mt19937 rng_;
  tcp::endpoint ep_;
  std::string sessionID_;
  bool loggedIn_ = false, stopping_ = false;
  std::map<std::string, std::string> ours_;  // the bots' tables and their grid status
  std::map<std::string, TPause> pauses_;
  TClock::time_point next_{};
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
    else if (a == "--pause-every") o.pauseEvery = std::max(0, std::stoi(v));
    else if (a == "--admin-password-file") {
      std::ifstream in(v);
      if (!in || !std::getline(in, o.adminPassword)) {
        std::cerr << "bots: cannot read the administrator password from " << v << "\n";
        return false;
      }
      if (!o.adminPassword.empty() && o.adminPassword.back() == '\r') o.adminPassword.pop_back();
    }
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
  if (o.pauseEvery > 0 && o.adminPassword.empty()) {
    std::cerr << "bots: --pause-every needs --admin-password-file\n";
    return false;
  }
  if (o.pauseEvery > 0) o.pauseEvery = std::max(o.pauseEvery, 4);
  return o.port > 0 && o.bots >= 0;
}

void PrintLine(const char* head, double secs, const TStats& s, int bots) {
  std::printf("%s %6.0fs: bots online %d/%d, seated %d, hands %llu, decisions %llu, errors %llu, drops %llu, "
              "dialogs %llu, resets %llu, pauses %llu, resumes %llu, p99 decision->table %.1f ms\n",
              head, secs, s.connected, bots, s.seated, static_cast<unsigned long long>(s.hands),
              static_cast<unsigned long long>(s.decisions), static_cast<unsigned long long>(s.errors),
              static_cast<unsigned long long>(s.drops), static_cast<unsigned long long>(s.dialogs),
              static_cast<unsigned long long>(s.resets), static_cast<unsigned long long>(s.pauses),
              static_cast<unsigned long long>(s.resumes), vl_load::Percentile(s.delaysMs, 0.99));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseArgs(argc, argv, o)) {
    std::cerr << "usage: bots [--host H] [--port N] [--bots N] [--copies N] [--free N] [--think-ms MS] [--seed N]\n"
                 "            [--seconds S] [--disconnect-pct P] [--report-secs S] [--prefix P] [--table NAME=SEATS ...]\n"
                 "            [--pause-every SECONDS --admin-password-file FILE]\n";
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
  std::shared_ptr<TPauser> pauser;
  if (o.pauseEvery > 0) {
    pauser = std::make_shared<TPauser>(io, stats, o, seeds());
    pauser->Start(ep);
  }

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
  if (pauser) pauser->Stop();
  pace.cancel();
  report.cancel();
  io.run_for(milliseconds(300));

  const double secs = elapsed();
  PrintLine("done", secs, stats, static_cast<int>(bots.size()));
  for (const auto& [kind, n] : stats.errorKinds) std::printf("  error %s: %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
  for (const auto& [text, n] : stats.dialogKinds) std::printf("  dialog \"%s\": %llu\n", text.c_str(), static_cast<unsigned long long>(n));
  const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf("SUMMARY seconds=%.0f bots=%zu tables=%zu hands=%llu hands_per_s=%.2f decisions=%llu errors=%llu "
              "drops=%llu reconnects=%llu extras=%llu resets=%llu reset_chips=%s pauses=%llu resumes=%llu "
              "pauses_lost=%llu pauses_found=%llu pause_errors=%llu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
              "shown_p99_ms=%.0f shown_max_ms=%.0f\n",
              secs, bots.size(), o.tables.size(), n(stats.hands), secs > 0 ? static_cast<double>(stats.hands) / secs : 0,
              n(stats.decisions), n(stats.errors), n(stats.drops), n(stats.reconnects), n(stats.extras), n(stats.resets),
              vl::FormatAmount(stats.resetChips).c_str(), n(stats.pauses), n(stats.resumes), n(stats.pausesLost),
              n(stats.pausesFound), n(stats.pauseErrors), vl_load::Percentile(stats.delaysMs, 0.5), vl_load::Percentile(stats.delaysMs, 0.99),
              vl_load::Percentile(stats.delaysMs, 1.0), vl_load::Percentile(stats.shownMs, 0.99),
              vl_load::Percentile(stats.shownMs, 1.0));
  return 0;
}
