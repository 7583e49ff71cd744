#pragma once
// The messages the server sends to player clients about tables, one builder
// per Command. Each builder writes its own fields in the order the client
// reads them, quoting texts (JsonQuote), writing amounts raw with
// FormatAmount and flags as the texts "Yes"/"No", and returns the finished
// JSON object text. Sessions, tables and the lobby use these builders; no
// caller puts a message together field by field.
//
// Use: a builder's result is queued unchanged to every session that gets the
// message (TPlayerSession::SendPacketText). A message with per-language texts
// is built once per language in use and the same text shared by the
// recipients of that language.
//
// Hole cards and hand values are masked per recipient with the session's
// seed (ECardsMessage, HandHelperMessage): only the client that holds the
// seed can read them.
//
// Threading: pure functions; safe from any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/amount.h"
#include "engine/hand_engine.h"

namespace vl {

// What kind of table a message is about. Only the wire knows the letters.
enum class TTableKind { tkRing, tkTournament };
// "R" or "T".
std::string_view KindLetter(TTableKind kind);
// The client's "Type": exactly "R" is a ring table, anything else a
// tournament table.
TTableKind KindFromType(std::string_view type);

// An ordered JSON object under construction: {"Command":"...", ...}.
// Label "|" value lines with every value starting in one column, two
// blanks after the longest label (lines without "|" stay as they are).
std::vector<std::string> AlignedLines(const std::vector<std::string>& lines);

class TMessageText {
 public:
  explicit TMessageText(std::string_view command);
  TMessageText& Text(std::string_view name, std::string_view value);
  TMessageText& Int(std::string_view name, std::int64_t value);
  TMessageText& Amount(std::string_view name, TAmount value);
  TMessageText& YesNo(std::string_view name, bool value);
  TMessageText& Raw(std::string_view name, std::string_view json);
  // Table and Type, the first fields of every table message.
  TMessageText& Table(std::string_view table, TTableKind kind);
  // Fields already written as ",\"Name\":value,..." (a table's ready packet).
  TMessageText& Fields(std::string_view fields);
  std::string Done() &&;

 private:
  void Name(std::string_view name);
  std::string out_;
};

// ---- Engine events: the engine's message with Table and Type in front and
// its per-language fields in `language`. Not for ECards and HandHelper.
std::string EngineMessage(std::string_view table, TTableKind kind, const TTableMsg& msg, int language);
// Whether the engine message has per-language fields.
bool HasLanguageFields(const TTableMsg& msg);

// ---- Masked private values.
// ECards: Salt, Hand, Card1..Card6 masked with Sha256Hex(seed + salt) (card i
// with key byte i), Show. Stud hands carry their seventh card, a down card,
// as Card7 the same way.
std::string ECardsMessage(std::string_view table, TTableKind kind, std::string_view hand, std::span<const int> cards,
                          bool show, std::string_view seed, std::string_view salt);
// HandHelper: HSalt, LSalt, HRank, LRank masked, SixPlus. A low of
// kNoLow (no low) goes out as 0.
std::string HandHelperMessage(std::string_view table, TTableKind kind, std::uint32_t high, std::uint32_t low,
                              bool sixPlus, std::string_view seed, std::string_view hSalt, std::string_view lSalt);
// The engine's plain ECards / HandHelper message masked for one recipient
// (salts drawn by the caller, 16 hex digits each).
std::string MaskedEngineMessage(std::string_view table, TTableKind kind, const TTableMsg& msg, std::string_view seed,
                                std::string_view salt1, std::string_view salt2);

// ---- The state of one table (the "Table" message's fields).
struct TTableSeatState {
  bool occupied = false;
  int avatar = 0;
  std::string avatarCrc, player, title, level, custom, realName, gender, location;
  int action = 0;
  TAmount chips = 0;
  int time = 0;
  std::string away;
  TAmount bet = 0;
  bool twice = false;
  bool chop = false;   // a tournament seat's chop box
  TAmount bounty = 0;  // a tournament seat's own bounty
  std::array<int, 7> cards{};  // already 53 where the table may not show a card
};
struct TTableState {
  bool password = false;
  int dealer = 0;
  int special = 0;
  int turn = 0;
  bool straddle = false;
  bool runItTwice = false;
  std::string game;  // short type
  std::vector<TTableSeatState> seats;
  std::array<TAmount, 9> pots{};
  TAmount total = 0;
  std::array<int, 5> board{}, board2{};
  // A tournament table: no straddle or run-it-twice lines, the seats' chop
  // boxes in place of run-it-twice (its chips are whole, so written so).
  bool tournament = false;
};
// ",\"Password\":...,\"Board2\":[...]" in the order the client reads them.
std::string TableStateFields(const TTableState& state);
// Table: Table, Type, the state fields, then Closed when given.
std::string TableStateMessage(std::string_view table, TTableKind kind, std::string_view stateFields,
                              std::optional<bool> closed);

// ---- Table window.
struct TOpenTableValues {
  std::string table;
  TTableKind kind = TTableKind::tkRing;
  std::string game, limit, mix, graphic, onColor, offColor;
  bool beep = false, sitAndGo = false, straddle = false, primary = true, canResign = false, onBreak = false;
  TAmount rebuyFee = 0, minChip = 0;
};
std::string OpenTableMessage(const TOpenTableValues& v);
std::string TableMessageMessage(std::string_view table, TTableKind kind, std::string_view text);
std::string TableHeaderMessage(std::string_view table, TTableKind kind, std::string_view hand);
// The table's graphic (an image name) changed.
std::string TableImageMessage(std::string_view table, TTableKind kind, std::string_view graphic);
// The seat marked as choosing the game (0 none).
std::string SpecialSeatMessage(std::string_view table, TTableKind kind, int seat);
// To one player: the window forgets what it holds of the hand and of the
// player's seat.
std::string ClearMessage(std::string_view table, TTableKind kind);
std::string TableBannersMessage(std::string_view table, TTableKind kind, std::string_view left,
                                std::string_view middle, std::string_view right);
std::string StraddleMessage(std::string_view table, TTableKind kind, bool checked);
// TablesSitting / TablesWaiting with the session's keys as a JSON array.
std::string TablesSittingMessage(std::string_view keysJson);
std::string TablesWaitingMessage(std::string_view keysJson);
std::string BadPasswordMessage(std::string_view table, TTableKind kind, bool local);
// A dialog ("Message"); table "" shows it in the lobby.
std::string DialogMessage(std::string_view title, std::string_view text, std::string_view table,
                          std::string_view type);

// ---- Seats.
std::string ReserveMessage(std::string_view table, TTableKind kind, std::string_view player, int seat);
struct TInviteValues {
  std::string table;
  int timer = 0;
  TAmount minBuyIn = 0, maxBuyIn = 0, defBuyIn = 0, balance = 0;
  bool primary = true, rathole = false;
};
std::string InviteMessage(const TInviteValues& v);

// ---- Chat.
std::string ChatMessage(std::string_view table, TTableKind kind, std::string_view color, std::string_view title,
                        bool chips, std::string_view player, std::string_view text);
std::string LobbyChatMessage(std::string_view player, std::string_view text, std::string_view color,
                             std::string_view title);

// ---- History: the hand's lines since the last batch, in one language (an
// empty batch is sent as one empty line).
std::string HistoryMessage(std::string_view table, TTableKind kind, std::string_view hand,
                           std::span<const std::string> lines);

// ---- Lists a table keeps ready.
std::string PlayerInfoMessage(std::string_view table, std::span<const std::string> players,
                              std::span<const TAmount> chips, std::span<const std::string> nets);
std::string WaitingMessage(std::string_view table, std::span<const std::string> waiting);

// ---- Tournaments.
// ICMChopCalc: the chop offer shown before the vote (Show "Yes": the prizes
// split, the players most chips first with their stacks and shares, amounts
// as texts), or its withdrawal (Show "No", no lists).
struct TChopOfferValues {
  std::string table;
  bool show = true;
  std::vector<TAmount> payouts;
  std::vector<std::string> players;
  std::vector<std::int64_t> stacks;
  std::vector<TAmount> chops;
};
std::string ChopOfferMessage(const TChopOfferValues& v);
// TableSelect: the tournament table chooser (Password: the tournament asks
// for one; Players: the player count of each table).
std::string TableSelectMessage(std::string_view tourney, bool password, std::span<const int> counts);
// RegisterRequest: what the registration dialog shows (BuyIn -1: the ticket
// is required and pays the entry).
struct TRegisterRequestValues {
  std::string table;
  TAmount buyIn = 0;
  std::string ticket;
  bool ticketRequired = false, hasTicket = false, password = false, primary = true;
  TAmount balance = 0;
};
std::string RegisterRequestMessage(const TRegisterRequestValues& v);

}  // namespace vl
