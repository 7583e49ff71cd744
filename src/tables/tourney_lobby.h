#pragma once
// What a tournament shows outside its tables, built from value snapshots:
// its lobby row (one per language), its information window (one per
// language), its players list and its waiting list. The builders are pure:
// the caller reads the runner's views and the definition once into a
// TTrnyLobbyView and hands it over, so every case is a table of views in
// the tests.
//
// Texts come from the language table (LangText) in the language asked for;
// a message field is a ready JSON value, as the lobby list joins them.
//
// Threading: pure functions (the language table is read under its own
// locks); safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/tourney_runner.h"
#include "tourney/tourney_definition.h"

namespace vl {

// One tournament as the lobby sees it at one moment.
struct TTrnyLobbyView {
  TTrnyDefinition def;  // the run's, or the registry's while closed
  TTrnyStatus status = tsClosed;
  bool sitAndGoTab = false;      // the SitAndGoTab setting
  bool preRegistration = false;  // registration not yet open
  bool lateOpen = false;
  bool lastRun = false;
  int entrants = 0;  // entries this run
  int remaining = 0;
  int tables = 0;
  int lateRegs = 0;
  int removed = 0;
  std::int64_t removedChips = 0;
  int rebuys = 0;
  int addOns = 0;
  TPrizeTable prizes;
  std::vector<std::string> payoutTickets;  // the tickets paid, place 1 first
  std::int64_t minutesSinceStart = -1;     // -1 before the start
  std::vector<TTourneyEntry> entries;      // in registration order
  std::vector<std::string> startNow;       // players who ticked Start Now
};

// Reads a running tournament's views into a lobby view (now: the game clock).
TTrnyLobbyView LobbyViewOf(const TTrnyDefinition& def, const TTourneySummary& summary,
                           std::vector<TTourneyEntry> entries, bool lastRun, bool sitAndGoTab, std::uint64_t now);
// A tournament that is not online: its definition alone.
TTrnyLobbyView ClosedLobbyView(const TTrnyDefinition& def, bool sitAndGoTab);

// The lobby row's fields in the order they are built.
inline constexpr std::array<std::string_view, 24> kTrnyRowFields = {
    "ID",         "SnG",      "Game",      "GameIndex", "Primary", "Shootout", "Buyin",    "EntryFee",
    "Rebuy",      "Reentry",  "Ticket",    "TS",        "PreReg",  "Reg",      "Max",      "Starts",
    "StartsSort", "StartMin", "StartTime", "StartCode", "Running", "Tables",   "Password", "VisPerm"};
// Each field's ready JSON value, in kTrnyRowFields order.
using TTrnyLobbyRow = std::array<std::string, kTrnyRowFields.size()>;

TTrnyLobbyRow TrnyLobbyRow(const TTrnyLobbyView& v, int language);
// The same row in another language from the view's row in language 0: only
// the fields whose texts come from the language table are built again (a
// tournament's rows in all languages for the cost of one and a few texts).
// Nothing when the row in that language equals `zero`, as where the
// language has no translation of those texts.
std::optional<TTrnyLobbyRow> TrnyLobbyRowIn(const TTrnyLobbyRow& zero, const TTrnyLobbyView& v, int language);
// "SnG": listed on the sit-and-go tab.
bool TrnyIsSitAndGo(const TTrnyDefinition& def, bool sitAndGoTab);

// The "Starts" status text and its sort key (numbers as 8 upper-case hex
// digits where the status counts something).
struct TTrnyStarts {
  std::string text;
  std::string sort;
};
TTrnyStarts TrnyStartsText(const TTrnyLobbyView& v, int language);

// "Waiting": the registered players in order while the run has not
// started, " *" after each who ticked Start Now.
std::string TrnyWaitingMessage(const TTrnyLobbyView& v);
// The players still in, most chips first, then the finished by place and
// the removed no-shows: the order of the players list and its ranks.
std::vector<TTourneyEntry> TrnyRankedEntries(const std::vector<TTourneyEntry>& entries);
// "PlayerInfo" of a tournament, and its name "=" rank lines.
struct TTrnyPlayers {
  std::string message;
  std::vector<std::string> ranks;
};
TTrnyPlayers TrnyPlayersMessage(const TTrnyLobbyView& v);

// The information window's fields after "Table" and "Type" (",\"Desc\":...,
// \"Count\":n,\"Line\":[...]"), to be sent with the table that asks.
std::string TrnyInfoFields(const TTrnyLobbyView& v, int language);
// The information lines before alignment (label "|" value).
std::vector<std::string> TrnyInfoLines(const TTrnyLobbyView& v, int language);

}  // namespace vl
