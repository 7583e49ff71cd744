#pragma once
// A player's client at a ring table (or, in tournament mode, at the
// tournament tables) for the integration tests: it keeps every message it
// reads, answers its turns (check when it may, else call; all in; or check
// else fold),
// sits with the buy-in dialog answered, and reconnects as a client does
// after a network failure; and a pump that plays hands until a watcher has
// seen them end. Single-threaded: each client is driven by the test thread.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "integration/player_client.h"

namespace vl::testing {

// A client that keeps every message it reads and answers its turns: check
// when it may, else call; or, to end a tournament in a few hands, all in;
// or check when it may, else fold.
class TTablePlayer {
 public:
  enum class TStrategy { CheckCall, AllIn, CheckFold };

  TTablePlayer(const ServerProcess& server, const std::string& name, const char* from = nullptr)
      : p_(server, from), name_(name) {
    ok_ = p_.CreateAndLogin(name);
  }
  TTablePlayer(const ServerProcess& server, const std::string& name, bool login) : p_(server), name_(name) {
    ok_ = !login || p_.CreateAndLogin(name);
  }
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }

  void Send(const std::string& response, const std::map<std::string, std::string>& members) {
    Client().Send(response, members);
  }
  // Drops the connection and claims the session again on a new one, as a
  // client does after a network failure.
  bool Reconnect(const ServerProcess& server) {
    TPlayerClient& old = Client();
    const std::string id = old.id, key = old.reconKey;
    const std::int64_t pnum = old.pnum;
    // The claim comes once the server has noticed the drop: it reads the
    // end of the stream and closes its side.
    old.Shutdown();
    if (!old.WaitClosed()) return false;
    old.Close();
    cursor_ = log_.size();
    again_ = std::make_unique<TPlayerClient>(server);
    again_->id = id;
    again_->reconKey = key;
    again_->pnum = pnum;
    again_->Send("Reconnect", {{"ReconKey", JsonQuote(key)},
                               {"Player", JsonQuote(name_)},
                               {"PWHash", JsonQuote(Sha256Hex(SaltedHash("pw", "0BADF00D") + id))}});
    return !Expect("RefreshTables").empty();
  }
  // Reads what arrived within `ms`, answering turns; returns the messages.
  std::vector<TNameValues> Pump(int ms = 20) {
    std::vector<TNameValues> got;
    while (auto text = Client().Next(std::chrono::milliseconds(ms))) {
      TNameValues m = ReadJsonObject(*text);
      if (m.Value("Command") == "Buttons" && play_) Answer(m);
      texts_.push_back(*text);
      log_.push_back(m);
      got.push_back(std::move(m));
      ms = 1;
    }
    return got;
  }
  // The next message of the command after the last one expected, pumping
  // until it arrives (or time runs out).
  TNameValues Expect(const std::string& command, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (; cursor_ < log_.size(); ++cursor_)
        if (log_[cursor_].Value("Command") == command) return log_[cursor_++];
      Pump();
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  void OpenTable(const std::string& table, const std::string& password = "") {
    Send("OpenTable", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"Password", JsonQuote(password)}});
  }
  // Requests the seat and answers the buy-in dialog.
  TNameValues Sit(const std::string& table, int seat, const std::string& buyIn) {
    Send("RequestSeat", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"Seat", JsonQuote(std::to_string(seat))}});
    TNameValues invite = Expect("Invite");
    if (invite.empty()) return invite;
    Send("RSVP", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"BuyIn", JsonQuote(buyIn)}, {"AutoRebuy", "\"No\""}});
    return invite;
  }
  void Play(bool on) { play_ = on; }
  // The table type its answers name: "R" ring, "T" tournament.
  void SetType(const std::string& type) { type_ = type; }
  void SetStrategy(TStrategy s) { strategy_ = s; }
  const std::vector<TNameValues>& Log() const { return log_; }
  // The messages as they arrived, in the order of Log().
  const std::vector<std::string>& Texts() const { return texts_; }
  std::vector<TNameValues> Of(const std::string& command) const {
    std::vector<TNameValues> out;
    for (const auto& m : log_)
      if (m.Value("Command") == command) out.push_back(m);
    return out;
  }
  std::string Balance() { return p_.Available(); }
  TPlayer& Raw() { return p_; }

 private:
  void Answer(const TNameValues& m) {
    std::vector<std::string> buttons;
    for (int i = 1; i <= 4; ++i) buttons.push_back(m.Value("Button" + std::to_string(i)));
    const auto has = [&](const char* b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    std::string choice = has("Check") ? "Check" : has("Call") ? "Call" : has("Show") ? "Show" : buttons[0];
    std::string amount;
    // All in: the largest raise there is; else call (a raise may not be
    // offered when the stack does not cover the call).
    if (strategy_ == TStrategy::AllIn && (has("Bet") || has("Raise"))) {
      choice = has("Raise") ? "Raise" : "Bet";
      amount = m.Value("MaxRaise");
    } else if (strategy_ == TStrategy::AllIn && has("Call")) {
      choice = "Call";
    } else if (strategy_ == TStrategy::CheckFold && !has("Check") && has("Fold")) {
      choice = "Fold";
    }
    Send("Button", {{"Table", JsonQuote(m.Value("Table"))}, {"Type", JsonQuote(type_)}, {"Button", JsonQuote(choice)},
                    {"Amount", JsonQuote(amount)}});
  }
  TPlayerClient& Client() { return again_ ? *again_ : p_.Raw(); }
  TPlayer p_;
  std::unique_ptr<TPlayerClient> again_;
  std::string name_;
  bool ok_ = false;
  bool play_ = true;
  std::string type_ = "R";
  TStrategy strategy_ = TStrategy::CheckCall;
  std::vector<TNameValues> log_;
  std::vector<std::string> texts_;
  std::size_t cursor_ = 0;
};

// Pumps every client until the watcher has seen `hands` hands end (a Table
// state after the last pot award) or time runs out.
inline bool PlayHands(std::vector<TTablePlayer*> clients, TTablePlayer& watcher, int hands,
               std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int ended = 0;
  bool awarded = false;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* c : clients) c->Pump(5);
    for (const auto& m : watcher.Pump(5)) {
      const std::string cmd = m.Value("Command");
      if (cmd == "PotAward") awarded = true;
      if (cmd == "Table" && awarded) {
        awarded = false;
        if (++ended == hands) return true;
      }
    }
  }
  return false;
}

}  // namespace vl::testing
