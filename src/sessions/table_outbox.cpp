/*
 * Turns what ring-table threads report into client packets. Table-wide messages go to the sessions
 * registered under the table's "R" key that still show the window, with each frame built at most
 * once per language and shared. A message for one player goes to a single session, looked up first
 * among the watchers and then in the session registry. Notices are sorted by key into seat
 * reserves, banners, dealer chat, invitations, list refreshes, table messages or dialogs.
 * BeginPass, Deliver and EndPass hold, flush and release session wake-ups around a table's pass.
 */
#include "sessions/table_outbox.h"

#include <array>
#include <optional>

#include "core/helpers/amount.h"
#include "core/helpers/escape.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "protocol/table_messages.h"
#include "rules/random.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/table_directory.h"
#include "sessions/table_requests.h"
#include "sessions/table_watchers.h"

namespace vl {

namespace {

// Every packet this outbox builds is labelled as a ring table's.
constexpr TTableKind kRing = TTableKind::tkRing;

// The watchers' key for a ring table, the same form as TTableKeys::Key(table, "R").
std::string RingKey(const std::string& table) { return "R" + table; }

int Language(const TPlayerSession& s) {
  const int l = s.GetLanguage();
  // An out-of-range language falls back to 0, so the result can index the per-language arrays
  // here. For example, -1 or kEngineLanguages itself gives 0.
  return l >= 0 && l < kEngineLanguages ? l : 0;
}

// The watchers that still have the window open.
std::vector<std::shared_ptr<TPlayerSession>> Watchers(TTableWatchers& watchers, const std::string& table) {
  auto list = watchers.Of(RingKey(table));
  // A session can still be registered after its window is gone, so the open list decides.
  std::erase_if(list, [&](const auto& s) { return !s->IsTableOpen(table, "R"); });
  return list;
}

// The player's session: among the table's watchers first, else the registry.
std::shared_ptr<TPlayerSession> PlayerSession(TTableWatchers& watchers, const std::string& table,
                                              const std::string& player) {
  // An empty name matches no session.
  if (player.empty()) return nullptr;
  for (auto& s : watchers.Of(RingKey(table)))
    if (AsciiEqualsNoCase(s->GetPlayer(), player)) return s;
  // The registry finds a logged-in player who does not watch the table; a reference that no longer
  // holds a session gives null.
  const std::string id = Sessions().FindPlayerSession(player);
  if (id.empty()) return nullptr;
  auto ref = Sessions().Get(id);
  return ref ? ref.Shared() : nullptr;
}

// One immutable frame queued to many sessions: one allocation per message,
// whatever the number of watchers.
using TFrame = std::shared_ptr<const std::string>;
TFrame Frame(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Sends one frame per language in use, each built once and shared by the
// watchers of that language.
template <class Build>
void ToWatchers(TTableWatchers& watchers, const std::string& table, Build&& build) {
  // One slot per language, empty until a watcher of that language appears. For example, five
  // watchers, three in language 0 and two in language 2, cost two builds.
  std::array<TFrame, kEngineLanguages> frames;
  for (const auto& s : Watchers(watchers, table)) {
    const int language = Language(*s);
    auto& frame = frames[static_cast<std::size_t>(language)];
    if (!frame) frame = Frame(build(language));
    s->SendPacketShared(frame);
  }
}

// The same frame to every watcher.
void ToAllWatchers(TTableWatchers& watchers, const std::string& table, std::string text) {
  const auto list = Watchers(watchers, table);
  // No frame is allocated when nobody watches.
  if (list.empty()) return;
  const TFrame frame = Frame(std::move(text));
  for (const auto& s : list) s->SendPacketShared(frame);
}

std::string DialogTitle(int language) { return LangText(LangKey::DialogMessage, language); }

std::string NoticeText(const std::string& table, const TTableNotice& n, int language) {
  // A buy-in the table could not read is shown as the invalid amount it is.
  const std::string text = LangText(n.key == "BuyInInvalid" ? std::string_view("ChipsInvalid") : n.key, language);
  // Without arguments, the escaped table name is the only value substituted.
  if (n.args.empty()) return ReplaceVars(text, {XmlEscape(table)});
  std::vector<std::string> args;
  // Each argument is escaped before it goes into the dialog's text.
  for (const auto& a : n.args) args.push_back(XmlEscape(a));
  return ReplaceVars(text, args);
}

void SendLists(TPlayerSession& s) {
  // The lists are copied only after InitSitWait runs, then sent as two JSON arrays, sitting first.
  s.InitSitWait();
  const TTableMemberships tables = s.Tables();
  s.SendPacketText(TablesSittingMessage(tables.sitting.JsonArray()));
  s.SendPacketText(TablesWaitingMessage(tables.waiting.JsonArray()));
}

}  // namespace

void TSessionOutbox::Message(const std::string& table, const TTableMsg& msg) {
  // A message with no per-language field is built once in language 0 and shared by every watcher.
  if (!HasLanguageFields(msg)) {
    const auto list = Watchers(tables_.watchers, table);
    if (list.empty()) return;
    const TFrame frame = Frame(EngineMessage(table, kRing, msg, 0));
    for (const auto& s : list) s->SendPacketShared(frame);
    return;
  }
  ToWatchers(tables_.watchers, table, [&](int language) { return EngineMessage(table, kRing, msg, language); });
}

void TSessionOutbox::PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) {
  auto s = PlayerSession(tables_.watchers, table, player);
  // A player with no session gets nothing.
  if (!s) return;
  if (msg.command == "Ping") {
    // The turn's ping asks whether the player is still there: the session
    // knows its connection, so a player who is connected but lets the clock
    // run times out, and only a lost connection earns the disconnect time.
    if (s->IsConnected()) {
      TTableRequest heard;
      heard.command = TTableCommand::tcHeard;
      heard.player = player;
      // The Heard request goes through the directory to the table's own queue.
      tables_.directory.Request(kRing, table, std::move(heard));
    }
    return;
  }
  if (msg.command == "ECards" || msg.command == "HandHelper") {
    // Each send draws two fresh 8-digit hex salts alongside the session's seed, so the masked text
    // differs every time.
    s->SendPacketText(MaskedEngineMessage(table, kRing, msg, s->Identity().seed, RandomHex(8), RandomHex(8)));
    return;
  }
  // Any other private message is built in the player's language.
  s->SendPacketText(EngineMessage(table, kRing, msg, Language(*s)));
}

void TSessionOutbox::Packet(const std::string& table, const std::string& player, const std::string& text) {
  // An empty player means the whole table, with one frame shared by all watchers.
  if (player.empty()) return ToAllWatchers(tables_.watchers, table, text);
  if (auto s = PlayerSession(tables_.watchers, table, player)) s->SendPacketText(text);
}

void TSessionOutbox::Selection(const std::string& table, const std::string& text) {
  // Watchers got it with the table's own messages.
  TFrame frame;
  // The frame is allocated only when the first session that has this table as its current ring
  // game but not open is found.
  for (const auto& s : Sessions().Snapshot())
    if (s->ReadIdentity([&](const TSessionIdentity& i) { return AsciiEqualsNoCase(i.currentRingGame, table); }) &&
        !s->IsTableOpen(table, "R")) {
      if (!frame) frame = Frame(text);
      s->SendPacketShared(frame);
    }
}

void TSessionOutbox::Personal(const std::string& table) {
  // The personal text depends on each session, so nothing is shared. Without watchers, or when the
  // table is no longer in the directory, nothing is sent.
  const auto watchers = Watchers(tables_.watchers, table);
  if (watchers.empty()) return;
  const auto entry = tables_.directory.Find(kRing, table);
  if (!entry) return;
  for (const auto& s : watchers)
    s->SendPacketText(TableMessageMessage(table, kRing, PersonalTableMessage(tables_.directory, *s, *entry)));
}

void TSessionOutbox::Chat(const std::string& table, const TChatLine& line) {
  const bool dealer = line.kind == TChatKind::ckDealer;
  // The colour follows the line's kind once; the speaker's name is looked up per language.
  const std::string color = SysVar(dealer ? vtChatColorDealer : vtChatColorSystem).GetsValue();
  ToWatchers(tables_.watchers, table, [&](int language) {
    const std::string speaker = LangText(dealer ? LangKey::ReservedDealer : LangKey::ReservedSystem, language);
    // A missing translation falls back to the line's language-0 text.
    const std::string& text = line.text[static_cast<std::size_t>(language)].empty() ? line.text[0]
                                                                                    : line.text[static_cast<std::size_t>(language)];
    return ChatMessage(table, kRing, color, "", false, speaker, text);
  });
}

void TSessionOutbox::History(const std::string& table, const std::string& hand,
                             const std::array<std::vector<std::string>, kEngineLanguages>& lines) {
  ToWatchers(tables_.watchers, table, [&](int language) {
    // Each language gets its own prepared lines, indexed by the same language number.
    return HistoryMessage(table, kRing, hand, lines[static_cast<std::size_t>(language)]);
  });
}

void TSessionOutbox::Notice(const std::string& table, const TTableNotice& n) {
  try {
    if (n.key == "Reserve") {
      // Reserve carries the seat and then the player; a missing or unreadable seat becomes 0.
      const int seat = ParseWholeAs<int>(n.args.empty() ? "" : n.args[0]).value_or(0);
      const std::string player = n.args.size() > 1 ? n.args[1] : "";
      // Through Packet with no player, so every watcher sees the reservation.
      Packet(table, "", ReserveMessage(table, kRing, player, seat));
      return;
    }
    if (n.key == "TableBanners") {
      // The status changed: the middle banner follows it.
      const auto entry = tables_.directory.Find(kRing, table);
      if (entry) ToWatchers(tables_.watchers, table, [&](int language) { return TableBanners(*entry, language); });
      return;
    }
    if (n.key == "DealerHandCancelled" || n.key == "DealerThisTableClose") {
      TChatLine line;
      line.kind = TChatKind::ckDealer;
      // Both dealer notices are translated into every language and then sent as dealer chat, which
      // picks each watcher's language.
      for (int l = 0; l < kEngineLanguages; ++l) line.text[static_cast<std::size_t>(l)] = LangText(n.key, l);
      Chat(table, line);
      return;
    }
    // The notices below are for one player and are dropped when that player has no session.
    auto s = PlayerSession(tables_.watchers, table, n.player);
    if (!s) return;
    const int language = Language(*s);
    // Arguments 1 to 7 are timer, minimum, default and maximum buy-in, balance, currency and
    // rathole; argument 0 is not read. An Invite with fewer than eight arguments falls through to
    // the dialog branch below.
    if (n.key == "Invite" && n.args.size() >= 8) {
      TInviteValues v;
      v.table = table;
      v.timer = ParseWholeAs<int>(n.args[1]).value_or(0);
      v.minBuyIn = ParseAmount(n.args[2]);
      v.maxBuyIn = ParseAmount(n.args[3]);
      v.defBuyIn = ParseAmount(n.args[4]);
      v.balance = ParseAmount(n.args[5]);
      // Both flags compare the exact texts "P" and "Yes".
      v.primary = n.args[6] == "P";
      v.rathole = n.args[7] == "Yes";
      s->SendPacketText(InviteMessage(v));
    } else if (n.key == "TablesSitting" || n.key == "TablesWaiting") {
      // Either notice resends both lists.
      SendLists(*s);
    } else if (n.key == "TableMessageWaiting") {
      // Sent only while the player's window for the table is open.
      if (s->IsTableOpen(table, "R"))
        s->SendPacketText(TableMessageMessage(table, kRing, LangText(n.key, language)));
    } else {
      // Any other key becomes a dialog in the table's window, its text looked up under the notice
      // key.
      s->SendPacketText(DialogMessage(DialogTitle(language), NoticeText(table, n, language), table, "R"));
    }
  } catch (const std::exception& e) {
    // A failure while building a notice is logged and the notice dropped, so it never reaches the
    // table thread that called.
    LogData().AddError("Table notice error for " + table + ": " + e.what());
  }
}

// Wake-ups are held from here until EndPass, so sessions are woken when Deliver flushes them
// rather than once per packet.
void TSessionOutbox::BeginPass() { HoldSessionWakes(); }
void TSessionOutbox::Deliver() { DeliverHeldSessionWakes(); }
void TSessionOutbox::EndPass() { ReleaseSessionWakes(); }

}  // namespace vl
