/*
 * Builds what a tournament shows outside its tables from one TTrnyLobbyView snapshot: the lobby
 * row, the status ("Starts") text, the waiting list, the players list with ranks and the
 * information window. LobbyViewOf and ClosedLobbyView fill the view, and every other builder only
 * reads it. The lobby row is built once in language 0 by TrnyLobbyRow, and TrnyLobbyRowIn rebuilds
 * only its six language-dependent fields for each other language. A per-game cache of which
 * languages read exactly like language 0 is kept under a mutex and cleared when the language
 * table's version changes. The information lines are "label|value" pairs that TrnyInfoFields
 * aligns and wraps into JSON fields.
 */
#include "tables/tourney_lobby.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "core/helpers/amount.h"
#include "core/helpers/datetime.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "lang/lang_list.h"
#include "lang/lang_var.h"
#include "platform/clock.h"
#include "protocol/table_messages.h"
#include "rules/game_types.h"
#include "tourney/tourney_schedules.h"

namespace vl {

namespace {

// Runs ReplaceVars only when values are given, so a text with no variables comes back exactly as
// the language table holds it.
std::string T(LangKey key, int language, std::initializer_list<std::string_view> values = {}) {
  const std::string text = LangText(key, language);
  return values.size() == 0 ? text : ReplaceVars(text, values);
}

// A quoted JSON string, ready to drop into a row field.
std::string Quoted(bool b) { return b ? "\"Yes\"" : "\"No\""; }
// The amount as AppendAmount writes it, unquoted, so it can serve as a raw JSON value.
std::string Raw(TAmount a) {
  std::string out;
  AppendAmount(out, a);
  return out;
}

// A start time whose first four characters are "0000" counts as no start time.
bool HasStartTime(const TTrnyDefinition& d) { return d.FStartTime.compare(0, 4, "0000") != 0; }

// The statuses of a run that is under way; registering, closing, closed and resetting are not
// among them.
bool Started(TTrnyStatus s) {
  return s == tsStarting || s == tsPaused || s == tsSync || s == tsBreak || s == tsPlaying;
}

// A count in the status text; in its sort key 8 upper-case hex digits, so
// that texts sort by number.
std::string Count(std::int64_t n, bool sortKey) {
  // Fixed-width hex digits make lexical order match numeric order. For example, 12 gives
  // "0000000C" and 40 gives "00000028", and a negative count is the digits of its magnitude in
  // parentheses.
  if (!sortKey) return std::to_string(n);
  char buf[24];
  std::snprintf(buf, sizeof buf, n < 0 ? "(%08llX)" : "%08llX", static_cast<unsigned long long>(n < 0 ? -n : n));
  return buf;
}

// Builds the status text; with sortKey true the counts in it become hex sort keys, so text and key
// differ only in their numbers.
std::string StartsOf(const TTrnyLobbyView& v, int lang, bool sortKey) {
  const TTrnyDefinition& d = v.def;
  const std::string late = v.lateOpen ? " " + T(LangKey::StatusLateReg, lang) : std::string();
  switch (v.status) {
    case tsClosed:
      return T(LangKey::StatusOffline, lang);
    case tsClosing:
      return T(LangKey::StatusClosing, lang) + "...";
    case tsRegistering:
      // The literal "Time" is returned here, not taken from the language table.
      if (HasStartTime(d)) return "Time";
      if (d.FStartFull) return T(LangKey::StatusStartsFull, lang);
      if (d.FStartOnDemand) return T(LangKey::StatusStartsOnDemand, lang, {Count(d.FMinPlayers, sortKey)});
      return T(LangKey::StatusStartsManual, lang);
    case tsStarting:
      return T(LangKey::StatusStarting, lang) + ": " + Count(v.entrants, sortKey) + late;
    case tsPaused:
      return T(LangKey::StatusPaused, lang);
    case tsResetting:
      return T(LangKey::StatusCompleteReset, lang);
    case tsPlaying:
    case tsBreak:
    case tsSync:
      // A leading "*" marks the last run. For example, 12 of 40 players left reads "...: 12/40",
      // and its sort key reads "...: 0000000C/00000028".
      return (v.lastRun ? "*" : "") + T(LangKey::StatusPlaying, lang) + ": " + Count(v.remaining, sortKey) + "/" +
             Count(v.entrants, sortKey) + late;
  }
  // Reached only for a status value that the switch does not list.
  return {};
}

// The player names waiting to start (registered, the run not yet under way).
bool Waiting(TTrnyStatus s) { return s == tsRegistering || s == tsStarting; }

// Counts entries that are not no-shows, and only before the run is under way; in any other status
// the count is 0.
int WaitingCount(const TTrnyLobbyView& v) {
  if (!Waiting(v.status)) return 0;
  return static_cast<int>(std::count_if(v.entries.begin(), v.entries.end(), [](const auto& e) { return !e.noShow; }));
}

// Splits a comma list and trims each piece. "a, b," gives ["a","b"] because a blank tail ends the
// loop, while "a,,b" keeps the empty middle piece as "".
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  while (!Trim(text).empty()) {
    const auto comma = text.find(',');
    out.emplace_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Pads with spaces up to the width and never cuts a longer text.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Nonzero means rebuys are allowed; a negative maximum is shown as unlimited in the information
// lines.
bool IsRebuyType(const TTrnyDefinition& d) { return d.FMaxRebuys != 0; }
bool IsReentryType(const TTrnyDefinition& d) { return d.FMaxReentries != 0; }

}  // namespace

// Both conditions must hold: the SitAndGoTab setting is on, and the tournament starts when full or
// on demand.
bool TrnyIsSitAndGo(const TTrnyDefinition& def, bool sitAndGoTab) {
  return (def.FStartFull || def.FStartOnDemand) && sitAndGoTab;
}

// Copies the summary's counters into a new view and derives the elapsed minutes, the removed chips
// and the pre-registration flag.
TTrnyLobbyView LobbyViewOf(const TTrnyDefinition& def, const TTourneySummary& s, std::vector<TTourneyEntry> entries,
                           bool lastRun, bool sitAndGoTab, std::uint64_t now) {
  TTrnyLobbyView v;
  v.def = def;
  v.status = s.status;
  v.sitAndGoTab = sitAndGoTab;
  v.lateOpen = s.lateOpen;
  v.lastRun = lastRun;
  v.entrants = s.entrants;
  v.remaining = s.remaining;
  v.tables = s.tables;
  v.lateRegs = s.lateRegs;
  v.removed = s.removed;
  v.rebuys = s.rebuys;
  v.addOns = s.addOns;
  v.prizes = s.prizes;
  v.payoutTickets = SplitList(def.FPayoutTickets);
  // Whole minutes, rounded down. A start of 0 leaves the default -1, meaning not started, and a
  // clock reading before the start gives 0.
  if (Started(s.status) && s.startedAt != 0)
    v.minutesSinceStart = now > s.startedAt ? static_cast<std::int64_t>((now - s.startedAt) / kMsPerMinute) : 0;
  // The no-shows' chips are summed before the entries are moved into the view; the loop must run
  // first because the move empties `entries`.
  for (const auto& e : entries)
    if (e.noShow) v.removedChips += e.chips;
  v.entries = std::move(entries);
  // Pre-registration is checked only for a registering run with a start time and a registration
  // period set.
  if (v.status == tsRegistering && HasStartTime(def) && def.FRegMinutes != 0) {
    const TDateTime at = ParseDateTime(def.FStartTime);
    // True while the local time is earlier than the start minus FRegMinutes; a start time that
    // does not parse, or a non-positive period, leaves it false.
    v.preRegistration = def.FRegMinutes > 0 && at && NowLocal() < at - def.FRegMinutes * kMsPerMinute;
  }
  return v;
}

// A view with default counters and status tsClosed, so no counts or players appear in the texts
// built from it.
TTrnyLobbyView ClosedLobbyView(const TTrnyDefinition& def, bool sitAndGoTab) {
  TTrnyLobbyView v;
  v.def = def;
  v.sitAndGoTab = sitAndGoTab;
  v.payoutTickets = SplitList(def.FPayoutTickets);
  return v;
}

// The same status text built twice, once plain and once with hex counts for sorting.
TTrnyStarts TrnyStartsText(const TTrnyLobbyView& v, int language) {
  return {StartsOf(v, language, false), StartsOf(v, language, true)};
}

namespace {

// The row's fields whose texts come from the language table, in kTrnyRowFields
// order; the other fields are the same in every language.
constexpr std::array<std::size_t, 6> kTrnyLanguageFields = {2, 8, 9, 10, 15, 16};
// Stops the build if kTrnyRowFields is reordered so that these indexes no longer name the
// language-dependent fields.
static_assert(kTrnyRowFields[2] == "Game" && kTrnyRowFields[8] == "Rebuy" && kTrnyRowFields[9] == "Reentry" &&
              kTrnyRowFields[10] == "Ticket" && kTrnyRowFields[15] == "Starts" && kTrnyRowFields[16] == "StartsSort");

// Returns the six language-dependent values in kTrnyLanguageFields order, each already
// JSON-quoted.
std::array<std::string, kTrnyLanguageFields.size()> LanguageFields(const TTrnyLobbyView& v, int lang) {
  const TTrnyDefinition& d = v.def;
  std::string ticket;
  // "+" marks a required ticket and "," an optional one, followed by the language's ticket text.
  if (!d.FTicket.empty()) ticket = (d.FTicketRequired ? "+" : ",") + T(LangKey::GameT, lang);
  return {JsonQuote(GameDisplayName(d.FGameType, lang, LangLookup)),
          JsonQuote(d.FMaxRebuys != 0 ? "+" + T(LangKey::GameR, lang) : std::string()),
          JsonQuote(d.FMaxReentries != 0 ? "+" + T(LangKey::GameRE, lang) : std::string()),
          JsonQuote(ticket),
          JsonQuote(StartsOf(v, lang, false)),
          JsonQuote(StartsOf(v, lang, true))};
}

// The language table's texts that LanguageFields shows (the game's name
// aside); a text added there belongs here too.
constexpr std::array kTrnyRowKeys = {LangKey::GameT,
                                     LangKey::GameR,
                                     LangKey::GameRE,
                                     LangKey::StatusOffline,
                                     LangKey::StatusClosing,
                                     LangKey::StatusLateReg,
                                     LangKey::StatusStartsFull,
                                     LangKey::StatusStartsOnDemand,
                                     LangKey::StatusStartsManual,
                                     LangKey::StatusStarting,
                                     LangKey::StatusPaused,
                                     LangKey::StatusCompleteReset,
                                     LangKey::StatusPlaying};

// Whether every text of a row for this game reads in `lang` as in language
// 0, so that the row is language 0's: most sites leave most language slots
// untranslated. Known per game and looked up again once the language table
// changed.
bool RowTextsAsLanguageZero(std::string_view gameType, int lang) {
  // Cache shared by all threads: for each game index, bit n is set when language n reads exactly
  // like language 0.
  static std::mutex lock;
  static std::uint64_t version = 0;
  static std::map<int, unsigned> sameByGame;  // game index -> bit per language
  // An out-of-range language is not cached: language 0 is trivially itself, and any other value is
  // treated as differing.
  if (lang <= 0 || lang > kLanguageCount) return lang == 0;
  const int game = GameIndex(gameType);
  const std::uint64_t now = LanguageTextsVersion();
  {
    std::lock_guard l(lock);
    // When the language table has changed since the cache was filled, every cached answer may be
    // stale, so the whole map is cleared.
    if (version != now) {
      sameByGame.clear();
      version = now;
    }
    if (auto it = sameByGame.find(game); it != sameByGame.end()) return (it->second >> lang & 1u) != 0;
  }
  // Read outside the lock, which so stays a leaf.
  unsigned same = 0;
  // Compares each language's game name and every text in kTrnyRowKeys with language 0; a single
  // difference leaves that language's bit clear.
  const std::string name = GameDisplayName(gameType, 0, LangLookup);
  for (int other = 1; other <= kLanguageCount; ++other) {
    bool equal = GameDisplayName(gameType, other, LangLookup) == name;
    for (std::size_t k = 0; k < kTrnyRowKeys.size() && equal; ++k)
      equal = LangText(kTrnyRowKeys[k], other) == LangText(kTrnyRowKeys[k], 0);
    if (equal) same |= 1u << other;
  }
  {
    std::lock_guard l(lock);
    // The result is stored only if the table did not change during the compute; if another thread
    // stored the game first, emplace keeps that entry.
    if (version == now) sameByGame.emplace(game, same);
  }
  return (same >> lang & 1u) != 0;
}

}  // namespace

// Builds the language-0 row; the language fields start empty in the initializer and are filled at
// the end from LanguageFields.
TTrnyLobbyRow TrnyLobbyRow(const TTrnyLobbyView& v, int lang) {
  const TTrnyDefinition& d = v.def;
  // "Yes" means a password is set and "Yes+" a password on a private game. Without a password,
  // "Perm" means a register permission is set, and "Perm+" means that an observe permission is set
  // too.
  std::string password = "No";
  if (!d.FPassword.empty())
    password = d.FPrivateGame ? "Yes+" : "Yes";
  else if (!d.FPermRegister.empty())
    password = d.FPermObserve.empty() ? "Perm" : "Perm+";
  std::string startTime = "No";
  // Seconds are appended to the local start time before it is converted to UTC text.
  if (HasStartTime(d)) startTime = LocalTextToUtc(d.FStartTime + ":00", 16);
  // The values are listed in kTrnyRowFields order, and the braces are placeholders for the fields
  // that follow in language order.
  TTrnyLobbyRow row = {JsonQuote(d.FGameID),
                       Quoted(TrnyIsSitAndGo(d, v.sitAndGoTab)),
                       {},
                       std::to_string(GameIndex(d.FGameType)),
                       Quoted(d.FPrimaryCurrency),
                       Quoted(d.FShootout),
                       Raw(d.FBuyIn),
                       Raw(d.FEntryFee),
                       {},
                       {},
                       {},
                       std::to_string(d.FSeatsPerTable),
                       Quoted(v.preRegistration),
                       std::to_string(WaitingCount(v)),
                       std::to_string(d.FMaxEntrants),
                       {},
                       {},
                       std::to_string(d.FStartMin),
                       JsonQuote(startTime),
                       Quoted(d.FStartCode != 0),
                       Quoted(Started(v.status)),
                       std::to_string(v.tables),
                       JsonQuote(password),
                       JsonQuote(d.FPermVisible)};
  // Overwrites the placeholders at the indexes in kTrnyLanguageFields.
  auto texts = LanguageFields(v, lang);
  for (std::size_t i = 0; i < texts.size(); ++i) row[kTrnyLanguageFields[i]] = std::move(texts[i]);
  return row;
}

// Copies `zero` and replaces only the language-dependent fields, so `zero` must have been built
// from the same view.
std::optional<TTrnyLobbyRow> TrnyLobbyRowIn(const TTrnyLobbyRow& zero, const TTrnyLobbyView& v, int language) {
  // The cached check skips building any text when the whole language reads like language 0 for
  // this game.
  if (RowTextsAsLanguageZero(v.def.FGameType, language)) return std::nullopt;
  auto texts = LanguageFields(v, language);
  bool same = true;
  // Even when some language texts differ, the built fields may still match, for example when only
  // a text unused by this status differs; nothing is returned then.
  for (std::size_t i = 0; i < texts.size() && same; ++i) same = zero[kTrnyLanguageFields[i]] == texts[i];
  if (same) return std::nullopt;
  TTrnyLobbyRow row = zero;
  for (std::size_t i = 0; i < texts.size(); ++i) row[kTrnyLanguageFields[i]] = std::move(texts[i]);
  return row;
}

// Outside the waiting statuses the list is empty and Count is 0, but the message is still sent.
std::string TrnyWaitingMessage(const TTrnyLobbyView& v) {
  std::vector<std::string> names;
  if (Waiting(v.status))
    for (const auto& e : v.entries) {
      if (e.noShow) continue;
      // Start Now names are matched against entry names ignoring ASCII case.
      const bool now = std::any_of(v.startNow.begin(), v.startNow.end(),
                                   [&](const std::string& p) { return AsciiEqualsNoCase(p, e.player); });
      names.push_back(now ? e.player + " *" : e.player);
    }
  TMessageText m("Waiting");
  m.Table(v.def.FGameID, TTableKind::tkTournament)
      .Text("SnG", TrnyIsSitAndGo(v.def, v.sitAndGoTab) ? "Yes" : "No")
      .Int("Count", static_cast<std::int64_t>(names.size()))
      .Text("LateReg", v.lateOpen ? "Yes" : "No")
      .Raw("Wait", JsonArray(names, true));
  return std::move(m).Done();
}

// Copies the entries and partitions them: players still in first, then those out or removed as
// no-shows.
std::vector<TTourneyEntry> TrnyRankedEntries(const std::vector<TTourneyEntry>& entries) {
  std::vector<TTourneyEntry> in, out;
  for (const TTourneyEntry& e : entries) (e.out || e.noShow ? out : in).push_back(e);
  // Most chips first; the stable sort keeps registration order among players with equal stacks.
  std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.chips > b.chips; });
  // Finished players come before no-shows, and within each group by ascending place; the
  // comparator is true only when b is a no-show and a is not.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.noShow != b.noShow ? b.noShow : a.place < b.place; });
  in.insert(in.end(), out.begin(), out.end());
  return in;
}

// Before the start and while closed the list is empty; otherwise every ranked entry gives one
// column in each array and one rank line.
TTrnyPlayers TrnyPlayersMessage(const TTrnyLobbyView& v) {
  std::vector<std::string> names, tables, chips, ranks;
  TTrnyPlayers out;
  // Before the start the registered players are the waiting list, not yet
  // players.
  if (!Waiting(v.status) && v.status != tsClosed) {
    // Players still in are numbered 1, 2, 3… in chip order, and the others keep their recorded
    // place.
    int rank = 0;
    for (const TTourneyEntry& e : TrnyRankedEntries(v.entries)) {
      const bool in = !e.out && !e.noShow;
      const int r = in ? ++rank : e.place;
      names.push_back(e.player);
      tables.push_back(in ? std::to_string(e.table) : std::string());
      // Players no longer in show "Removed" or "Finished" instead of a chip count, and an empty
      // table.
      chips.push_back(in ? std::to_string(e.chips) : e.noShow ? "Removed" : "Finished");
      ranks.push_back(std::to_string(r));
      out.ranks.push_back(e.player + "=" + std::to_string(r));
    }
  }
  std::string time;
  // Minutes since the start in h:mm form: 125 gives "2:05". The -1 of a run not yet started leaves
  // Time empty.
  if (v.minutesSinceStart >= 0) {
    const std::int64_t m = v.minutesSinceStart % 60;
    time = std::to_string(v.minutesSinceStart / 60) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
  }
  // Table numbers go in unquoted, and a player with no table becomes "" so the array stays valid
  // JSON.
  std::string tableArray = "[";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i) tableArray += ',';
    tableArray += tables[i].empty() ? "\"\"" : tables[i];
  }
  tableArray += ']';
  TMessageText m("PlayerInfo");
  m.Table(v.def.FGameID, TTableKind::tkTournament)
      .Text("SnG", TrnyIsSitAndGo(v.def, v.sitAndGoTab) ? "Yes" : "No")
      .Text("Time", time)
      .Int("Count", static_cast<std::int64_t>(names.size()))
      .Raw("Player", JsonArray(names, true))
      .Raw("TNum", tableArray)
      .Raw("Chips", JsonArray(chips, true))
      .Raw("Rank", JsonArray(ranks, false));
  out.message = std::move(m).Done();
  return out;
}

// Each line is "label|value" in the given language, or a free line without "|". TrnyInfoFields
// aligns the lines afterwards.
std::vector<std::string> TrnyInfoLines(const TTrnyLobbyView& v, int lang) {
  const TTrnyDefinition& d = v.def;
  const auto yes = [&](bool b) { return T(b ? LangKey::GameYes : LangKey::GameNo, lang); };
  const auto tokenOr = [&](const std::string& token) { return token.empty() ? T(LangKey::GameYes, lang) : token; };
  const auto minutes = [&](int n) { return T(LangKey::GameMinutes, lang, {std::to_string(n)}); };
  const auto seconds = [&](int n) { return T(LangKey::GameSeconds, lang, {std::to_string(n)}); };
  const auto money = [&](std::string text) { return ApplyCurrencyMask(d.FPrimaryCurrency, text); };
  const auto add = [&](LangKey label, const std::string& value) { return T(label, lang) + "|" + value; };
  std::vector<std::string> lines;

  lines.push_back(add(LangKey::GameTournamentName, d.FGameID));
  // A shootout takes precedence over rebuy, and rebuy over reentry; a tournament that is none of
  // these is a freezeout.
  LangKey type = LangKey::GameFreezeout;
  if (d.FShootout)
    type = LangKey::GameShootout;
  else if (IsRebuyType(d))
    type = LangKey::GameRebuy;
  else if (IsReentryType(d))
    type = LangKey::GameReentry;
  lines.push_back(add(LangKey::GameType, T(type, lang)));
  lines.push_back(T(LangKey::GameGame, lang) + ":|" + GameDisplayName(d.FGameType, lang, LangLookup));
  // Only a mixed game has a game list; its order also sets the game of each blind level further
  // down.
  const std::vector<std::string> games =
      IsMixedType(d.FGameType) ? SplitGameList(d.FMixedList, d.FGameType) : std::vector<std::string>{};
  for (std::size_t i = 0; i < games.size(); ++i)
    lines.push_back("  " + std::to_string(i + 1) + ":|" + GameDisplayName(games[i], lang, LangLookup));

  lines.push_back(T(LangKey::GamePermissions, lang));
  lines.push_back("  " + add(LangKey::GameVisible, tokenOr(d.FPermVisible)));
  // A password replaces the register and unregister permissions in the display, and an empty
  // permission token reads as "Yes".
  lines.push_back("  " + add(LangKey::GameRegister,
                             d.FPassword.empty() ? tokenOr(d.FPermRegister) : T(LangKey::GamePassword, lang)));
  lines.push_back("  " + add(LangKey::GameUnregister,
                             d.FPassword.empty() ? tokenOr(d.FPermUnregister) : T(LangKey::GamePassword, lang)));
  // A private game shows the password for observing instead of the observe permission.
  lines.push_back("  " +
                  add(LangKey::GameObserve, d.FPrivateGame ? T(LangKey::GamePassword, lang) : tokenOr(d.FPermObserve)));
  lines.push_back("  " + add(LangKey::GamePlayerChat, tokenOr(d.FPermPlayerChat)));
  lines.push_back("  " + add(LangKey::GameObserverChat, tokenOr(d.FPermObserverChat)));

  lines.push_back(add(LangKey::GameMaxEntrants, std::to_string(d.FMaxEntrants)));
  lines.push_back(add(LangKey::GameSeatsPerTable, std::to_string(d.FSeatsPerTable)));
  std::string buyIn = money(FormatAmount(d.FBuyIn) + "+" + FormatAmount(d.FEntryFee));
  if (IsRebuyType(d))
    buyIn += "+" + T(LangKey::GameR, lang);
  else if (IsReentryType(d))
    buyIn += "+" + T(LangKey::GameRE, lang);
  lines.push_back(add(LangKey::GameBuyIn, buyIn));
  lines.push_back(add(LangKey::GameBounty,
                      money(FormatAmount(d.FBounty)) + (d.FPKOBounty ? " (" + T(LangKey::GamePKO, lang) + ")" : "")));
  if (!d.FTicket.empty()) {
    lines.push_back(add(LangKey::GameTicket, d.FTicket));
    lines.push_back(add(LangKey::GameTicketRequired, yes(d.FTicketRequired)));
    lines.push_back(add(LangKey::GameTicketFunded, yes(d.FTicketFunded)));
  }

  // The rebuy details appear only when there are rebuy levels; the threshold also needs a nonzero
  // maximum, and a negative maximum reads as unlimited.
  if (d.FRebuyLevels > 0) {
    lines.push_back(add(LangKey::GameRebuyFee, money(FormatAmount(d.FRebuyCost) + "+" + FormatAmount(d.FRebuyFee))));
    if (d.FMaxRebuys != 0) lines.push_back(add(LangKey::GameRebuyThreshold, std::to_string(d.FRebuyThreshold)));
    lines.push_back(
        add(LangKey::GameRebuysMax, d.FMaxRebuys < 0 ? T(LangKey::GameUnlimited, lang) : std::to_string(d.FMaxRebuys)));
    lines.push_back(add(LangKey::GameRebuyLevels, std::to_string(d.FRebuyLevels)));
    lines.push_back(add(LangKey::GameAddOnChips, std::to_string(d.FAddOnChips)));
  }
  if (d.FMaxReentries != 0) lines.push_back(add(LangKey::GameReentryMax, std::to_string(d.FMaxReentries)));

  lines.push_back(
      add(LangKey::GameRegPeriod, d.FRegMinutes > 0 ? minutes(d.FRegMinutes) : T(LangKey::GameUnlimited, lang)));
  lines.push_back(
      add(LangKey::GameLateReg, d.FLateRegMinutes > 0 ? minutes(d.FLateRegMinutes) : T(LangKey::GameNo, lang)));
  // A negative late penalty is shown through the minimum-penalty text with its magnitude, and zero
  // or a positive value as the number itself.
  lines.push_back(add(LangKey::GameLatePenalty,
                      d.FLatePenalty < 0 ? T(LangKey::GameLatePenaltyMin, lang, {std::to_string(-d.FLatePenalty)})
                                         : std::to_string(d.FLatePenalty)));
  lines.push_back(add(LangKey::GameICMChop, std::to_string(d.FPlayerChopMax)));
  lines.push_back(add(LangKey::GameStartingChips, std::to_string(d.FStartingChips)));
  if (!d.FBonusTicket.empty()) lines.push_back(add(LangKey::GameBonusTicket, d.FBonusTicket));

  // Minimum players is listed here only with a start time; the on-demand line below shows it
  // again.
  if (HasStartTime(d)) {
    std::string at = yes(true);
    if (d.FStartTimeHold > 0) at += " (+" + minutes(d.FStartTimeHold) + ")";
    lines.push_back(add(LangKey::GameStartAtTime, at));
    lines.push_back(add(LangKey::GameMinPlayers, std::to_string(d.FMinPlayers)));
  } else {
    lines.push_back(add(LangKey::GameStartAtTime, yes(false)));
  }
  lines.push_back(add(LangKey::GameStartWhenFull, yes(d.FStartFull)));
  lines.push_back(add(LangKey::GameStartOnDemand, d.FStartOnDemand
                                                      ? T(LangKey::GameRegs, lang, {std::to_string(d.FMinPlayers)})
                                                      : T(LangKey::GameNo, lang)));
  lines.push_back(
      add(LangKey::GameStartNowVotes, d.FStartMin > 0 ? std::to_string(d.FStartMin) : T(LangKey::GameNo, lang)));
  lines.push_back(add(LangKey::GameStartWithCode, yes(d.FStartCode != 0)));

  lines.push_back(add(LangKey::GameNoShowMinutes, std::to_string(d.FNoShowMinutes)));
  std::string bonus = money(FormatAmount(d.FPrizeBonus));
  switch (BonusModeOf(d.FMultiplyBonus)) {
    case bmOnce:
      break;
    case bmPerEntrant:
      bonus += " (" + T(LangKey::GamePerEntrant, lang) + ")";
      break;
    case bmMinimum:
      bonus += " (" + T(LangKey::GameGuaranteedMin, lang) + ")";
      break;
  }
  lines.push_back(add(LangKey::GamePrizeBonus, bonus));
  lines.push_back(add(LangKey::GameTurnClock, seconds(d.FTurnClock)));
  lines.push_back(add(LangKey::GameTimeBank, d.FBankReset > 0
                                                 ? T(LangKey::GameTimeBankValues, lang,
                                                     {std::to_string(d.FBankClock), std::to_string(d.FBankReset)})
                                                 : seconds(d.FBankClock)));
  lines.push_back(add(LangKey::GameDisProtect, seconds(d.FDisconBank)));
  lines.push_back(add(LangKey::GameLevelDuration, minutes(d.FLevelDuration)));
  std::string breaks = T(LangKey::GameNo, lang);
  if (d.FBreakTime > 0)
    breaks = T(d.FBreakSync ? LangKey::GameBreakSync : LangKey::GameBreakInterval, lang,
               {std::to_string(d.FBreakTime), std::to_string(d.FBreakInterval)});
  lines.push_back(add(LangKey::GameBreak, breaks));
  lines.push_back(add(LangKey::GameUnregLogout, yes(d.FUnregLogout)));

  lines.emplace_back();
  // Once the run is under way or resetting, the actual counts and prizes are shown; before that,
  // the payout structure from the definition.
  if (Started(v.status) || v.status == tsResetting) {
    lines.push_back(add(LangKey::GameEntrants, std::to_string(v.entrants)));
    lines.push_back(add(LangKey::GameEntrantsLate, std::to_string(v.lateRegs)));
    // The chips only when some were removed with chips known to have gone.
    std::string removed = std::to_string(v.removed);
    if (v.removed > 0 && v.removedChips > 0)
      removed += " (" + T(LangKey::GameChips, lang, {std::to_string(v.removedChips)}) + ")";
    lines.push_back(add(LangKey::GameRemoved, removed));
    lines.push_back(add(LangKey::GameRebuys, std::to_string(v.rebuys)));
    lines.push_back(add(LangKey::GameAddOns, std::to_string(v.addOns)));
    lines.push_back(add(LangKey::GamePrizePool, money(FormatAmount(v.prizes.prizePool))));
    lines.push_back(add(LangKey::GamePlacesPaid, std::to_string(v.prizes.prizePlaces)));
    for (int p = 1; p <= v.prizes.prizePlaces; ++p)
      lines.push_back(T(LangKey::GamePlace, lang, {std::to_string(p)}) + "|" +
                      money(FormatAmount(v.prizes.PrizeOf(p))));
    if (!v.payoutTickets.empty()) {
      lines.emplace_back();
      lines.push_back(add(LangKey::GameTicketsPaid, std::to_string(v.payoutTickets.size())));
      for (std::size_t p = 0; p < v.payoutTickets.size(); ++p)
        lines.push_back(T(LangKey::GamePlace, lang, {std::to_string(p + 1)}) + "|" + v.payoutTickets[p]);
    }
  } else {
    // Column header padded to 12 characters so that the payouts line up with the entrant ranges
    // below.
    lines.push_back(PadRight(T(LangKey::GameEntrantsColumn, lang), 12) + T(LangKey::GamePayouts, lang) + " (%)");
    // Each row covers an entrant range, such as "2-3", or a single count when lo equals hi.
    for (const TPayoutRow& row : ParsePayoutStructure(d.FPayout)) {
      std::string line = PadRight(
          row.lo == row.hi ? std::to_string(row.lo) : std::to_string(row.lo) + "-" + std::to_string(row.hi), 12);
      bool first = true;
      // An item repeats its percent `count` times, one for each place it pays: {50 x1, 25 x2}
      // lists 50 25 25.
      for (const TPayoutItem& item : row.items)
        for (int k = 0; k < item.count; ++k) {
          if (!first) line += ' ';
          line += FormatAmount(item.percent);
          first = false;
        }
      lines.push_back(std::move(line));
    }
    if (!v.payoutTickets.empty()) {
      std::string list;
      for (const auto& t : v.payoutTickets) list += (list.empty() ? "" : ", ") + t;
      lines.push_back(add(LangKey::GamePayoutTickets, list));
    }
  }

  lines.emplace_back();
  const bool mixed = !games.empty();
  std::string header = PadRight(T(LangKey::GameLevel, lang), 10) + T(LangKey::GameStakes, lang);
  if (mixed) header = PadRight(std::move(header), 35) + T(LangKey::GameGame, lang);
  lines.push_back(std::move(header));
  const TBlindsSchedule blinds = ParseBlindsSchedule(d.FBlinds);
  for (std::size_t i = 0; i < blinds.size(); ++i) {
    // In a mixed game, levels cycle through the games: with three games, level 4 (i = 3) is the
    // first game again.
    const std::string game = mixed ? games[i % games.size()] : d.FGameType;
    const TBlindLevel& b = blinds[i];
    // Fixed-limit stakes read big blind / twice big blind / ante, so a big blind of 20 with ante 5
    // shows "20/40/5". Other games read small / big / ante.
    std::string stakes =
        IsFixedLimitGame(game)
            ? std::to_string(b.bigBlind) + "/" + std::to_string(2 * b.bigBlind) + "/" + std::to_string(b.ante)
            : std::to_string(b.smallBlind) + "/" + std::to_string(b.bigBlind) + "/" + std::to_string(b.ante);
    std::string line = PadRight(std::to_string(i + 1), 10) + stakes;
    if (mixed) line = PadRight(std::move(line), 35) + GameDisplayName(game, lang, LangLookup);
    lines.push_back(std::move(line));
  }
  return lines;
}

// Count is the number of aligned lines, which is the size of the Line array.
std::string TrnyInfoFields(const TTrnyLobbyView& v, int language) {
  const std::vector<std::string> aligned = AlignedLines(TrnyInfoLines(v, language));
  // The text starts with a comma because it is appended after the message's Table and Type fields.
  std::string out = ",\"Desc\":";
  AppendJsonQuote(out, v.def.FDescription);
  out += ",\"Count\":" + std::to_string(aligned.size());
  out += ",\"Line\":" + JsonArray(aligned, true);
  return out;
}

}  // namespace vl
