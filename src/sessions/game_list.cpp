/*
 * Builds the JSON lobby packets for the ring game and tournament lists and decides when to send
 * them. Each packet lays its rows out by column: each field is one array with one entry per row.
 * The Messages variants render one text per lobby language from a single collection of rows, and
 * DeliverLobbyVariants sends each session the text for its language. TGameListManager gathers ids
 * of changed games in queues under lock_; its thread calls Pass every kPassMs, and Pass drains
 * each queue no more often than its interval. It hands the ids, or the whole list after a refresh
 * request, to the builder and delivery callbacks.
 */
#include "sessions/game_list.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "core/helpers/amount.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "platform/clock.h"
#include "platform/stacktrace.h"
#include "platform/thread.h"
#include "ring/ring_games.h"
#include "rules/game_types.h"
#include "sessions/player_sessions.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/ring_tables.h"
#include "tourney/tournaments.h"

namespace vl {

namespace {

// Columns of the ring list besides "Game" (the only one that differs by
// language), in the order they are sent.
constexpr std::array<std::string_view, 16> kRingColumns = {
    "ID",       "GameIndex", "Primary", "Seats",   "StartCode", "StakesLo", "StakesHi", "Ante",
    "BuyinMin", "BuyinMax",  "Players", "Waiting", "Password",  "VisPerm",  "AvgPot",   "HandsHour"};

// Tournament columns in the order sent; their values come ready-made from each tournament's packet
// rows.
constexpr std::array<std::string_view, 24> kTournamentColumns = {
    "ID",  "SnG",    "Shootout", "Game",       "GameIndex", "Primary",  "Buyin",     "EntryFee",
    "Ticket", "Rebuy", "Reentry", "TS",        "PreReg",    "Reg",      "Max",       "Starts",
    "StartsSort", "StartMin", "StartTime", "StartCode", "Running", "Tables", "Password", "VisPerm"};

// Returns a quoted JSON "Yes" or "No".
std::string YesNo(bool b) { return b ? "\"Yes\"" : "\"No\""; }

std::string Amount(TAmount a) {
  std::string out;
  AppendAmount(out, a);
  return out;
}

// Every column holds its values as ready JSON; the game names are kept as raw types because only
// that column depends on language.
struct TRingRows {
  std::array<std::vector<std::string>, kRingColumns.size()> columns;  // ready JSON values
  std::vector<std::string> gameTypes;                                 // per row, for "Game"
  std::size_t count = 0;
};

void AddRow(const TRingLobbySource& ring, TRingRows& rows, const TRingGame& game) {
  // Closed games are left out of the list entirely.
  if (game.GetGameStatus() == rsClosed) return;
  const TRingDefinition d = game.Definition();
  const TRingCounts counts = game.GetCounts();
  int waiting = 0;
  TRingLobbyStats stats;
  // A game without a table has 0 waiting and default lobby stats.
  if (auto table = ring.tables.Find(d.FGameID)) {
    waiting = static_cast<int>(table->WaitingList().size());
    stats = table->LobbyStats();
  }
  bool fixed = IsFixedLimitGame(d.FGameType);
  // A mixed game counts as fixed-limit only when its list is non-empty and every game in it is
  // fixed-limit.
  if (IsMixedType(d.FGameType)) {
    const auto list = game.GetGameList();
    fixed = !list.empty() && std::all_of(list.begin(), list.end(), [](const auto& g) { return IsFixedLimitGame(g); });
  }
  TAmount lo = d.FSmallBlind, hi = d.FBigBlind;
  // Fixed-limit games show their small and big bets; six-plus games show 0 for both; any other
  // game shows its blinds.
  if (fixed) lo = d.FSmallBet, hi = d.FBigBet;
  else if (IsSixPlusGame(d.FGameType)) lo = hi = 0;
  std::string password = "No";
  // "Yes+" marks a private game with a password and "Yes" any other game with a password. Without
  // a password, a play permission gives "Perm", or "Perm+" when an observe permission is also set.
  if (!d.FPassword.empty()) password = d.FPrivateGame ? "Yes+" : "Yes";
  else if (!d.FPermPlay.empty()) password = d.FPermObserve.empty() ? "Perm" : "Perm+";

  // The order must match kRingColumns, because the loop below pushes value i into column i.
  const std::string values[kRingColumns.size()] = {JsonQuote(d.FGameID),
                                                   std::to_string(GameIndex(d.FGameType)),
                                                   YesNo(d.FPrimaryCurrency),
                                                   std::to_string(d.FSeats),
                                                   YesNo(d.FStartCode != 0),
                                                   Amount(lo),
                                                   Amount(hi),
                                                   Amount(d.FAnte),
                                                   Amount(d.FBuyInMin),
                                                   Amount(d.FBuyInMax),
                                                   std::to_string(counts.seated),
                                                   std::to_string(waiting),
                                                   JsonQuote(password),
                                                   JsonQuote(d.FPermVisible),
                                                   Amount(stats.averagePot),
                                                   std::to_string(stats.handsPerHour)};
  for (std::size_t i = 0; i < kRingColumns.size(); ++i) rows.columns[i].push_back(values[i]);
  rows.gameTypes.push_back(d.FGameType);
  ++rows.count;
}

// A null ids takes every game in the registry; otherwise only the listed ids are collected, and
// ids that no longer exist are skipped.
TRingRows CollectRingRows(const TRingLobbySource& ring, const std::vector<std::string>* ids) {
  TRingRows rows;
  if (!ids) {
    for (const auto& game : ring.games.Snapshot()) AddRow(ring, rows, *game);
  } else {
    for (const auto& id : *ids)
      if (auto game = ring.games.GetKeyObject(id)) AddRow(ring, rows, *game);
  }
  return rows;
}

std::string JoinArray(const std::vector<std::string>& values) {
  // The reserve counts both brackets plus one comma per value, one more than needed; for example
  // values "1" and "22" reserve 7 bytes for "[1,22]".
  std::size_t size = 2;
  for (const auto& v : values) size += v.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += values[i];
  }
  out += ']';
  return out;
}

// Game goes right after ID, and the remaining columns follow in kRingColumns order. Clear is "Yes"
// for a full list, so the client can replace its list rather than update rows.
std::string FormatRing(const TRingRows& rows, bool full, int language, const std::vector<std::string>& columnTexts) {
  std::vector<std::string> names;
  names.reserve(rows.count);
  for (const auto& type : rows.gameTypes) names.push_back(JsonQuote(GameDisplayName(type, language, LangLookup)));
  std::string out = "{\"Command\":\"RingGameLobby\",\"Clear\":" + YesNo(full) +
                    ",\"Count\":" + std::to_string(rows.count);
  const auto add = [&](std::string_view name, const std::string& array) {
    out += ",\"";
    out += name;
    out += "\":";
    out += array;
  };
  add(kRingColumns[0], columnTexts[0]);
  add("Game", JoinArray(names));
  for (std::size_t i = 1; i < kRingColumns.size(); ++i) add(kRingColumns[i], columnTexts[i]);
  out += '}';
  return out;
}

// The language-free columns are joined once, so each language only adds its own Game names.
std::vector<std::string> ColumnTexts(const TRingRows& rows) {
  std::vector<std::string> texts;
  for (const auto& column : rows.columns) texts.push_back(JoinArray(column));
  return texts;
}

}  // namespace

std::string RingLobbyMessage(const TRingLobbySource& ring, int language, const std::vector<std::string>* ids) {
  const TRingRows rows = CollectRingRows(ring, ids);
  // An out-of-range language is clamped into the lobby languages.
  return FormatRing(rows, ids == nullptr, std::clamp(language, 0, kLobbyLanguages - 1), ColumnTexts(rows));
}

TLobbyVariants RingLobbyMessages(const TRingLobbySource& ring, const std::vector<std::string>* ids) {
  const TRingRows rows = CollectRingRows(ring, ids);
  const auto texts = ColumnTexts(rows);
  TLobbyVariants out;
  for (int language = 0; language < kLobbyLanguages; ++language)
    out[static_cast<std::size_t>(language)] = FormatRing(rows, ids == nullptr, language, texts);
  return out;
}

namespace {

// Where each list column takes its value in a tournament's row.
const std::array<std::size_t, kTournamentColumns.size()>& TournamentColumnFields() {
  // Computed once on first use: each column's index within kTrnyRowFields, the field names of a
  // tournament packet row.
  static const auto fields = [] {
    std::array<std::size_t, kTournamentColumns.size()> out{};
    for (std::size_t c = 0; c < kTournamentColumns.size(); ++c)
      out[c] = static_cast<std::size_t>(std::find(kTrnyRowFields.begin(), kTrnyRowFields.end(), kTournamentColumns[c]) -
                                        kTrnyRowFields.begin());
    return out;
  }();
  return fields;
}

std::vector<std::shared_ptr<const TTrnyPackets>> CollectTournaments(TTourneyLobbyBook& book,
                                                                    const std::vector<std::string>* ids) {
  std::vector<std::shared_ptr<const TTrnyPackets>> out;
  const auto add = [&](const std::string& name) {
    // Tournaments without packets and closed tournaments are left out.
    if (auto p = book.Find(name); p && p->status != tsClosed) out.push_back(std::move(p));
  };
  if (!ids) {
    // A full list follows the registry's order; a partial one follows the order of the queued ids.
    for (const auto& t : book.Registry().Snapshot()) add(t->GetGameID());
  } else {
    for (const auto& id : *ids) add(id);
  }
  return out;
}

std::string FormatTournaments(const std::vector<std::shared_ptr<const TTrnyPackets>>& rows, bool full, int language) {
  const auto& fields = TournamentColumnFields();
  const auto lang = static_cast<std::size_t>(language);
  std::string out =
      "{\"Command\":\"TournamentLobby\",\"Clear\":" + YesNo(full) + ",\"Count\":" + std::to_string(rows.size());
  for (std::size_t c = 0; c < kTournamentColumns.size(); ++c) {
    out += ",\"";
    out += kTournamentColumns[c];
    out += "\":[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r) out += ',';
      // Each row holds one ready JSON value per field for each language; this picks language
      // lang's value for column c.
      out += (*rows[r]->rows[lang])[fields[c]];
    }
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace

std::string TournamentLobbyMessage(TTourneyLobbyBook& book, int language, const std::vector<std::string>* ids) {
  return FormatTournaments(CollectTournaments(book, ids), ids == nullptr, std::clamp(language, 0, kLobbyLanguages - 1));
}

TLobbyVariants TournamentLobbyMessages(TTourneyLobbyBook& book, const std::vector<std::string>* ids) {
  const auto rows = CollectTournaments(book, ids);
  TLobbyVariants out;
  // Variants are built in order, so language 0's text exists before any later language copies it.
  for (std::size_t lang = 0; lang < out.size(); ++lang) {
    // A language in which every row is language 0's sends language 0's text.
    const bool asZero =
        lang > 0 && std::all_of(rows.begin(), rows.end(), [&](const auto& p) { return p->rows[lang] == p->rows[0]; });
    out[lang] = asZero ? out[0] : FormatTournaments(rows, ids == nullptr, static_cast<int>(lang));
  }
  return out;
}

void DeliverLobbyVariants(const TLobbyVariants& variants) {
  const bool lurkers = SysVar(vtAllowLurkers).GetbValue();
  // One text per language, shared by the queues of every session.
  std::array<std::shared_ptr<const std::string>, kLobbyLanguages> shared;
  for (const auto& session : Sessions().Snapshot()) {
    // Sessions without a player get the lists only when lurkers are allowed.
    if (!lurkers && session->GetPlayer().empty()) continue;
    const auto language = static_cast<std::size_t>(std::clamp(session->GetLanguage(), 0, kLobbyLanguages - 1));
    // The text is built on the first session of each language, and later sessions of that language
    // share the same string.
    if (!shared[language]) shared[language] = std::make_shared<const std::string>(variants[language]);
    session->SendPacketShared(shared[language]);
  }
}

// ---- TGameListManager

TGameListManager::TGameListManager(TGameListWork work) : work_(std::move(work)) {}

TGameListManager::~TGameListManager() { Stop(); }

void TGameListManager::Queue(TQueue& queue, const std::string& id) {
  std::lock_guard l(lock_);
  // While a refresh is pending, single ids are not kept; the queued set drops duplicates, and ids
  // keeps their first order.
  if (queue.refresh) return;  // the whole list goes anyway
  if (queue.queued.insert(id).second) queue.ids.push_back(id);
}

std::vector<std::string> TGameListManager::Take(TQueue& queue) {
  std::lock_guard l(lock_);
  queue.queued.clear();
  // Empties both the set and the list, handing the ids to the caller.
  return std::exchange(queue.ids, {});
}

void TGameListManager::UpdateRingGame(const std::string& id) { Queue(ring_, id); }
void TGameListManager::UpdateTournament(const std::string& id) { Queue(tournaments_, id); }
void TGameListManager::UpdateTournamentPlayers(const std::string& id) { Queue(players_, id); }
void TGameListManager::UpdateTournamentWaiters(const std::string& id) { Queue(waiters_, id); }

void TGameListManager::SetRefreshRingGameList(bool refresh) {
  std::lock_guard l(lock_);
  ring_.refresh = refresh;
  // Asking for a refresh discards the queued ids, since the full list replaces them.
  if (refresh) ring_.ids.clear(), ring_.queued.clear();
}

void TGameListManager::SetRefreshTournamentList(bool refresh) {
  std::lock_guard l(lock_);
  tournaments_.refresh = refresh;
  if (refresh) tournaments_.ids.clear(), tournaments_.queued.clear();
}

bool TGameListManager::RingGamesQueued() const {
  std::lock_guard l(lock_);
  return !ring_.ids.empty();
}

bool TGameListManager::TournamentsQueued() const {
  std::lock_guard l(lock_);
  return !tournaments_.ids.empty();
}

bool TGameListManager::PlayersQueued() const {
  std::lock_guard l(lock_);
  return !players_.ids.empty();
}

bool TGameListManager::WaitersQueued() const {
  std::lock_guard l(lock_);
  return !waiters_.ids.empty();
}

// Only the tournament-side callbacks are replaced; the ring builder and delivery stay as they
// were.
void TGameListManager::SetTourneyWork(TGameListWork work) {
  work_.tournament = std::move(work.tournament);
  work_.players = std::move(work.players);
  work_.waiters = std::move(work.waiters);
  work_.before = std::move(work.before);
}

std::vector<std::string> TGameListManager::RingGameList() { return Take(ring_); }
std::vector<std::string> TGameListManager::TournamentList() { return Take(tournaments_); }

// Returns early when the last send was kBroadcastMs or less ago (the first send is not throttled),
// or when there is neither a refresh nor any queued id. Otherwise the queue is emptied under the
// lock, and building and delivering happen outside it.
void TGameListManager::PassOne(TQueue& queue,
                               const std::function<TLobbyVariants(const std::vector<std::string>*)>& build,
                               std::uint64_t now) {
  bool full = false;
  std::vector<std::string> ids;
  {
    std::lock_guard l(lock_);
    if (queue.everSent && now - queue.lastBroadcast <= kBroadcastMs) return;
    if (queue.refresh) {
      queue.refresh = false;
      full = true;
    } else if (queue.ids.empty()) {
      return;
    }
    queue.queued.clear();
    ids = std::exchange(queue.ids, {});
    queue.lastBroadcast = now;
    queue.everSent = true;
  }
  // The queue has already been emptied at this point, so without a builder or a delivery the ids
  // are dropped.
  if (!build || !work_.deliver) return;
  const TLobbyVariants variants = build(full ? nullptr : &ids);
  // Every queued game closed or gone meanwhile: nothing to update.
  if (!full && variants[0].find("\"Count\":0,") != std::string::npos) return;
  work_.deliver(variants);
}

void TGameListManager::PassLists(TQueue& queue, const std::function<void(const std::vector<std::string>&)>& send,
                                 std::uint64_t every, std::uint64_t now) {
  std::vector<std::string> ids;
  {
    std::lock_guard l(lock_);
    // Unlike PassOne there is no refresh: nothing queued, or a send within every milliseconds,
    // leaves the queue for a later pass.
    if (queue.ids.empty() || (queue.everSent && now - queue.lastBroadcast <= every)) return;
    queue.queued.clear();
    ids = std::exchange(queue.ids, {});
    queue.lastBroadcast = now;
    queue.everSent = true;
  }
  if (send) send(ids);
}

void TGameListManager::Pass(std::uint64_t now) {
  // An exception is logged with its stack line and the pass ends, so the thread keeps running and
  // the rest of that pass is tried again next time.
  try {
    if (work_.before) work_.before();
    PassOne(ring_, work_.ring, now);
    PassOne(tournaments_, work_.tournament, now);
    PassLists(players_, work_.players, kPlayersMs, now);
    PassLists(waiters_, work_.waiters, kWaitersMs, now);
  } catch (const std::exception& e) {
    LogData().AddError(std::string("GameListThread error: ") + e.what());
    LogData().AddError("GameListThread stack trace 7.31: " + StackTraceLine());
  }
}

void TGameListManager::Start() {
  std::lock_guard l(threadLock_);
  // A second Start while the thread runs does nothing.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void TGameListManager::Stop() {
  {
    std::lock_guard l(threadLock_);
    // The flag is set under threadLock_, which Run holds while it waits, so the wakeup cannot be
    // missed; a Stop with no thread only sets the flag.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TGameListManager::Run() {
  SetThreadName("VL_GameList");
  std::unique_lock l(threadLock_);
  for (;;) {
    // Waits up to kPassMs; a set stopping_ ends the thread before another pass.
    if (wake_.wait_for(l, std::chrono::milliseconds(kPassMs), [this] { return stopping_; })) return;
    // The lock is released during the pass so Stop can set the flag meanwhile.
    l.unlock();
    Pass(TickCount());
    l.lock();
  }
}

void TGameListManager::SetRingBuilder(TBuilder ring) { work_.ring = std::move(ring); }

}  // namespace vl
