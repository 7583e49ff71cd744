#pragma once
// Fakes of a table's ports for tests: a ledger of plain balances that keeps
// the ring and rake accounts, an outbox that records what it is given.
// All thread-safe.

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/helpers/amount.h"
#include "protocol/table_messages.h"
#include "tables/table_ports.h"

namespace vl::testing {

// An amount field as the session types it: -1 when the text is none.
inline TAmount ClientAmount(std::string_view text) { return ParseChipAmount(text).value_or(-1); }

class TFakeLedger : public ITableLedger {
 public:
  void Give(const std::string& p, TAmount a) {
    std::lock_guard l(m_);
    bal_[p] += a;
  }
  void Clear() {
    std::lock_guard l(m_);
    bal_.clear();
    ring_ = rake_ = 0;
  }
  TAmount Balance(const std::string& p) {
    std::lock_guard l(m_);
    return bal_[p];
  }
  TAmount Ring() {
    std::lock_guard l(m_);
    return ring_;
  }
  TAmount RakeTotal() {
    std::lock_guard l(m_);
    return rake_;
  }
  TAmount Total() {
    std::lock_guard l(m_);
    TAmount t = ring_ + rake_;
    for (auto& [p, b] : bal_) t += b;
    return t;
  }
  TAmount Available(const std::string& p) override {
    std::lock_guard l(m_);
    auto it = bal_.find(p);
    return it == bal_.end() ? -1 : it->second;
  }
  bool TakeBuyIn(const std::string& p, TAmount a, const std::string&) override {
    std::lock_guard l(m_);
    if (a <= 0 || bal_[p] < a) return false;
    bal_[p] -= a, ring_ += a;
    return true;
  }
  TAmount TakeAddChips(const std::string& p, TAmount a, TAmount chip, const std::string&) override {
    std::lock_guard l(m_);
    TAmount t = std::min(a, bal_[p]);
    t -= t % chip;
    if (t <= 0) return 0;
    bal_[p] -= t, ring_ += t;
    return t;
  }
  bool PayOut(const std::string& p, TAmount a, const std::string&) override {
    std::lock_guard l(m_);
    bal_[p] += a, ring_ -= a;
    return true;
  }
  void Rake(TAmount a, const std::string&) override {
    std::lock_guard l(m_);
    ring_ -= a, rake_ += a;
  }
  void CreditRake(const std::string& p, TAmount equal, TAmount proportional) override {
    std::lock_guard l(m_);
    credits_[p].first += equal;
    credits_[p].second += proportional;
  }
  // Rake statistics credited so far: player -> (equal, proportional).
  std::map<std::string, std::pair<TAmount, TAmount>> Credits() {
    std::lock_guard l(m_);
    return credits_;
  }

 private:
  std::mutex m_;
  std::map<std::string, TAmount> bal_;
  TAmount ring_ = 0, rake_ = 0;
  std::map<std::string, std::pair<TAmount, TAmount>> credits_;
};

class TRecordingOutbox : public ITableOutbox {
 public:
  // Table messages as "Command@seat", chat lines in language 0.
  void Message(const std::string&, const TTableMsg& m) override {
    {
      std::lock_guard l(m_);
      Sent();
      messages.push_back(std::string(m.command) + "@" + std::to_string(m.seat));
      // The client's JSON in language 0 (private values stay out).
      if (m.command != "ECards" && m.command != "HandHelper") texts.push_back(EngineMessage("T", TTableKind::tkRing, m, 0));
    }
    if (onMessage) onMessage(m);
  }
  // Called after each table message was recorded, on the table's thread:
  // a reader that acts on what the watchers were just told.
  std::function<void(const TTableMsg&)> onMessage;
  // The client JSON of every message of the command so far.
  std::vector<std::string> TextsOf(const std::string& command) {
    std::lock_guard l(m_);
    std::vector<std::string> out;
    for (const auto& t : texts)
      if (t.starts_with("{\"Command\":\"" + command + "\"")) out.push_back(t);
    return out;
  }
  void Chat(const std::string&, const TChatLine& c) override {
    std::lock_guard l(m_);
    Sent();
    chats.push_back(c.text[0]);
  }
  // Ready-built messages as "player:text" ("" for every watcher).
  void Packet(const std::string&, const std::string& player, const std::string& text) override {
    std::lock_guard l(m_);
    Sent();
    packets.push_back(player + ":" + text);
  }
  // The last packet to `player` whose text holds `command`.
  std::string LastPacket(const std::string& player, const std::string& command) {
    std::lock_guard l(m_);
    for (auto it = packets.rbegin(); it != packets.rend(); ++it)
      if (it->starts_with(player + ":") && it->find("\"Command\":\"" + command + "\"") != std::string::npos)
        return it->substr(player.size() + 1);
    return {};
  }
  // Every packet whose text is the command's, in order, as "player:text".
  std::vector<std::string> Packets(const std::string& command) {
    std::lock_guard l(m_);
    std::vector<std::string> out;
    for (const auto& p : packets)
      if (p.find("{\"Command\":\"" + command + "\"") != std::string::npos) out.push_back(p);
    return out;
  }
  // History batches: their language-0 lines.
  void History(const std::string&, const std::string&,
               const std::array<std::vector<std::string>, kEngineLanguages>& lines) override {
    std::lock_guard l(m_);
    Sent();
    for (const auto& line : lines[0]) history.push_back(line);
  }
  bool HasHistory(const std::string& text) {
    std::lock_guard l(m_);
    return std::find(history.begin(), history.end(), text) != history.end();
  }
  std::vector<std::string> Chats() {
    std::lock_guard l(m_);
    return chats;
  }
  std::vector<std::string> Messages() {
    std::lock_guard l(m_);
    return messages;
  }
  void Notice(const std::string&, const TTableNotice& n) override {
    std::lock_guard l(m_);
    Sent();
    notices.push_back(n.player + ":" + n.key);
  }
  void Callback(const std::string& event, const std::vector<std::pair<std::string, std::string>>& f) override {
    std::lock_guard l(m_);
    std::string line = event;
    for (auto& [k, v] : f) line += "|" + k + "=" + v;
    callbacks.push_back(line);
  }
  bool HasNotice(const std::string& text) {
    std::lock_guard l(m_);
    for (auto& n : notices)
      if (n == text) return true;
    return false;
  }
  // Table passes: what was sent outside one, and passes begun and ended.
  void BeginPass() override {
    std::lock_guard l(m_);
    ++passDepth;
    ++passesBegun;
  }
  void EndPass() override {
    std::lock_guard l(m_);
    --passDepth;
    ++passesEnded;
  }
  void Sent() {  // m_ held
    if (passDepth <= 0) ++sentOutsidePass;
  }
  std::mutex m_;
  std::vector<std::string> notices, callbacks, messages, texts, chats, history, packets;
  int passDepth = 0, passesBegun = 0, passesEnded = 0, sentOutsidePass = 0;
};

}  // namespace vl::testing
