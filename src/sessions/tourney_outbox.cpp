/*
 * Routes tournament table output to player sessions. Table-wide output goes to the sessions listed
 * as watchers of "T" plus the table name that have the table open, with each text built once per
 * language and shared by the pointer. Output for one player goes to the session found by the
 * player's name. Table-wide deliveries and table lookups do nothing until Attach has supplied the
 * tables. Notice and SeatedAt catch exceptions and log them.
 */
#include "sessions/tourney_outbox.h"
#include "web/http/mem_files.h"

#include "core/helpers/escape.h"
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

constexpr TTableKind kTourney = TTableKind::tkTournament;

// Any language outside 0 to kEngineLanguages - 1, such as -1, falls back to language 0.
int Language(const TPlayerSession& s) {
  const int l = s.GetLanguage();
  return l >= 0 && l < kEngineLanguages ? l : 0;
}

// Nobody before the sessions' tables are attached.
std::vector<std::shared_ptr<TPlayerSession>> Watchers(const std::optional<TSessionTables>& tables,
                                                      const std::string& table) {
  if (!tables) return {};
  auto list = tables->watchers.Of("T" + table);
  // A session can be listed as a watcher without having the table open under type "T"; those are
  // dropped.
  std::erase_if(list, [&](const auto& s) { return !s->IsTableOpen(table, "T"); });
  return list;
}

// An empty name, no session id or an empty reference all give null, and callers then send nothing.
std::shared_ptr<TPlayerSession> PlayerSession(const std::string& player) {
  if (player.empty()) return nullptr;
  const std::string id = Sessions().FindPlayerSession(player);
  if (id.empty()) return nullptr;
  auto ref = Sessions().Get(id);
  return ref ? ref.Shared() : nullptr;
}

// The tournament table while the sessions' tables are attached.
std::optional<TTableEntry> Find(const std::optional<TSessionTables>& tables, TTableKind kind,
                                const std::string& table) {
  if (!tables) return std::nullopt;
  return tables->directory.Find(kind, table);
}

// Built once per language in use among the watchers.
template <class Build>
void ToWatchers(const std::optional<TSessionTables>& tables, const std::string& table, Build&& build) {
  // Indexed by language; the first watcher of a language builds its frame and later ones share it.
  std::array<std::shared_ptr<const std::string>, kEngineLanguages> frames;
  for (const auto& s : Watchers(tables, table)) {
    auto& frame = frames[static_cast<std::size_t>(Language(*s))];
    if (!frame) frame = std::make_shared<const std::string>(build(Language(*s)));
    s->SendPacketShared(frame);
  }
}

}  // namespace

void TTourneySessionOutbox::Message(const std::string& table, const TTableMsg& msg) {
  ToWatchers(tables_, table, [&](int language) { return EngineMessage(table, kTourney, msg, language); });
}

void TTourneySessionOutbox::PlayerMessage(const std::string& table, const TTableMsg& msg, const std::string& player) {
  // Ping is dropped before the session lookup.
  if (msg.command == "Ping") return;  // a tournament seat is dealt in whether he answers or not
  auto s = PlayerSession(player);
  if (!s) return;
  // Hole cards and hand helper texts are masked with the session's seed and two fresh random hex
  // strings, with no language applied.
  if (msg.command == "ECards" || msg.command == "HandHelper") {
    s->SendPacketText(MaskedEngineMessage(table, kTourney, msg, s->Identity().seed, RandomHex(8), RandomHex(8)));
    return;
  }
  s->SendPacketText(EngineMessage(table, kTourney, msg, Language(*s)));
}

void TTourneySessionOutbox::Packet(const std::string& table, const std::string& player, const std::string& text) {
  // With no player the text goes unchanged to every watcher that has the table open.
  if (player.empty()) {
    for (const auto& s : Watchers(tables_, table)) s->SendPacketText(text);
  } else if (auto s = PlayerSession(player)) {
    s->SendPacketText(text);
  }
}

void TTourneySessionOutbox::Chat(const std::string& table, const TChatLine& line) {
  const bool dealer = line.kind == TChatKind::ckDealer;
  // The colour is chosen once; the speaker is looked up per language, and an empty text for a
  // language falls back to language 0's.
  const std::string color = SysVar(dealer ? vtChatColorDealer : vtChatColorSystem).GetsValue();
  ToWatchers(tables_, table, [&](int language) {
    const std::string speaker = LangText(dealer ? LangKey::ReservedDealer : LangKey::ReservedSystem, language);
    const auto& own = line.text[static_cast<std::size_t>(language)];
    return ChatMessage(table, kTourney, color, "", false, speaker, own.empty() ? line.text[0] : own);
  });
}

void TTourneySessionOutbox::History(const std::string& table, const std::string& hand,
                                    const std::array<std::vector<std::string>, kEngineLanguages>& lines) {
  ToWatchers(tables_, table, [&](int language) {
    return HistoryMessage(table, kTourney, hand, lines[static_cast<std::size_t>(language)]);
  });
}

void TTourneySessionOutbox::Notice(const std::string& table, const TTableNotice& n) {
  try {
    // Table-wide banners and image notices return here even when the table is not found, so they
    // never fall through to the player dialog.
    if (n.player.empty() && n.key == "TableBanners") {
      if (const auto entry = Find(tables_, kTourney, table))
        ToWatchers(tables_, table, [&](int language) { return TableBanners(*entry, language); });
      return;
    }
    if (n.player.empty() && n.key == "TableImage") {
      if (const auto entry = Find(tables_, kTourney, table)) {
        // The graphic is computed once; each language still builds its own frame holding the same
        // text.
        const std::string graphic = TableGraphic(tables_->files, *entry);
        ToWatchers(tables_, table, [&](int) { return TableImageMessage(table, kTourney, graphic); });
      }
      return;
    }
    auto s = PlayerSession(n.player);
    if (!s) return;
    const int language = Language(*s);
    std::vector<std::string> args;
    for (const auto& a : n.args) args.push_back(XmlEscape(a));
    // Arguments are escaped; with none, the escaped table name becomes the only argument for the
    // key's text.
    if (args.empty()) args.push_back(XmlEscape(table));
    s->SendPacketText(
        DialogMessage(LangText(LangKey::DialogMessage, language), ReplaceVars(LangText(n.key, language), args), "", ""));
  } catch (const std::exception& e) {
    LogData().AddError("Table notice error for " + table + ": " + e.what());
  }
}

void TTourneySessionOutbox::SeatedAt(const std::string& table, const std::string& player) {
  try {
    auto s = PlayerSession(player);
    if (!s) return;  // he opens it himself when he comes back (LoadSeated)
    // Only a table found in the directory is loaded into the session.
    if (const auto entry = Find(tables_, kTourney, table)) LoadTable(*tables_, *s, *entry, true);
  } catch (const std::exception& e) {
    LogData().AddError("Table open error for " + table + ": " + e.what());
  }
}

}  // namespace vl
