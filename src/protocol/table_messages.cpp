/*
 * Builds the server's JSON messages to player clients about tables, each written left to right
 * into one string. TMessageText starts with Command, appends "name":value pairs in call order and
 * closes the object in Done; most builders chain its setters. EngineMessage and TableStateFields
 * write into a plain string directly. TableStateFields produces a comma-led fragment that
 * TableStateMessage splices in through Fields. Cards and hand ranks are hidden by XOR with keys
 * taken from the SHA-256 hex of seed plus salt.
 */
#include "protocol/table_messages.h"

#include <algorithm>
#include <cstdio>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "core/helpers/utf8.h"

namespace vl {

// Works in two passes: the first finds the widest label (the text before the first '|', measured
// with Utf8Length), and the second pads each label to that width plus two blanks and drops the
// '|'. With labels "Pot" and "Rake" the width is 4, so "Pot|10" becomes "Pot", three blanks, then
// "10".
std::vector<std::string> AlignedLines(const std::vector<std::string>& lines) {
  std::size_t width = 0;
  for (const auto& l : lines)
    if (auto bar = l.find('|'); bar != std::string::npos) width = std::max(width, Utf8Length(l.substr(0, bar)));
  std::vector<std::string> out;
  for (const auto& l : lines) {
    const auto bar = l.find('|');
    if (bar == std::string::npos) {
      out.push_back(l);
      continue;
    }
    const std::string label = l.substr(0, bar);
    out.push_back(label + std::string(2 + width - Utf8Length(label), ' ') + l.substr(bar + 1));
  }
  return out;
}

std::string_view KindLetter(TTableKind kind) { return kind == TTableKind::tkRing ? "R" : "T"; }

TTableKind KindFromType(std::string_view type) {
  return type == "R" ? TTableKind::tkRing : TTableKind::tkTournament;
}

// No closing brace is written until Done, so every setter's output lands inside this object, in
// call order.
TMessageText::TMessageText(std::string_view command) {
  out_.reserve(128);
  out_ += "{\"Command\":";
  AppendJsonQuote(out_, command);
}

// Writes the comma, the quoted key and the colon before a value. The key is appended as given,
// without escaping.
void TMessageText::Name(std::string_view name) {
  out_ += ",\"";
  out_ += name;
  out_ += "\":";
}

TMessageText& TMessageText::Text(std::string_view name, std::string_view value) {
  Name(name);
  AppendJsonQuote(out_, value);
  return *this;
}

TMessageText& TMessageText::Int(std::string_view name, std::int64_t value) {
  Name(name);
  out_ += std::to_string(value);
  return *this;
}

TMessageText& TMessageText::Amount(std::string_view name, TAmount value) {
  Name(name);
  AppendAmount(out_, value);
  return *this;
}

TMessageText& TMessageText::YesNo(std::string_view name, bool value) {
  Name(name);
  out_ += value ? "\"Yes\"" : "\"No\"";
  return *this;
}

// The value is appended verbatim, so it has to be complete JSON already, such as an array or a
// number.
TMessageText& TMessageText::Raw(std::string_view name, std::string_view json) {
  Name(name);
  out_ += json;
  return *this;
}

TMessageText& TMessageText::Table(std::string_view table, TTableKind kind) {
  return Text("Table", table).Text("Type", KindLetter(kind));
}

// Unlike the setters, this adds no comma: the text must carry its own leading commas, as
// TableStateFields output does.
TMessageText& TMessageText::Fields(std::string_view fields) {
  out_ += fields;
  return *this;
}

// Rvalue-qualified, so it is called on std::move(m) or on a temporary chain. It appends the
// closing brace and moves the buffer out, which leaves the builder spent.
std::string TMessageText::Done() && {
  out_ += '}';
  return std::move(out_);
}

// ---------------------------------------------------------------- engine

std::string EngineMessage(std::string_view table, TTableKind kind, const TTableMsg& msg, int language) {
  // Written in place, in TMessageText's form: one buffer per message.
  std::string out;
  // The reserve is an estimate: fixed framing plus the known texts and about 16 bytes per field.
  out.reserve(40 + msg.command.size() + table.size() + msg.store.size() + msg.fields.size() * 16);
  out += "{\"Command\":";
  AppendJsonQuote(out, msg.command);
  out += ",\"Table\":";
  AppendJsonQuote(out, table);
  // Type is written by hand as a quoted letter, the same form TMessageText::Table produces.
  out += ",\"Type\":\"";
  out += KindLetter(kind);
  out += '"';
  AppendFieldsJson(out, msg, language);
  out += '}';
  return out;
}

bool HasLanguageFields(const TTableMsg& msg) {
  // Stops at the first fkLang or fkLangJson field; a message with no fields gives false.
  for (const auto& f : msg.fields)
    if (f.kind == TFieldKind::fkLang || f.kind == TFieldKind::fkLangJson) return true;
  return false;
}

namespace {

// Any character outside 0-9, A-F and a-f counts as 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Only the low byte is printed, always as two uppercase digits: 0x1A5 prints as "A5".
std::string Hex2(unsigned v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Reads the first eight hex digits of Sha256Hex(seed + salt) as one 32-bit value, most significant
// digit first: a digest starting 1a2b3c4d gives 0x1A2B3C4D.
std::uint32_t KeyWord(std::string_view seed, std::string_view salt) {
  const std::string k = Sha256Hex(std::string(seed) + std::string(salt));
  std::uint32_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 4 | static_cast<std::uint32_t>(HexDigit(k[static_cast<std::size_t>(i)]));
  return v;
}

// The first field with this name wins; a missing field reads as 0.
std::int64_t FieldInt(const TTableMsg& msg, std::string_view name) {
  for (const auto& f : msg.fields)
    if (f.name == name) return f.number;
  return 0;
}

// A missing field gives an empty string.
std::string FieldText(const TTableMsg& msg, std::string_view name) {
  for (const auto& f : msg.fields)
    if (f.name == name) return std::string(msg.Text(f));
  return {};
}

}  // namespace

std::string ECardsMessage(std::string_view table, TTableKind kind, std::string_view hand, std::span<const int> cards,
                          bool show, std::string_view seed, std::string_view salt) {
  // Uses the same digest as KeyWord, but byte by byte: card i takes hex digits 2i and 2i+1 as its
  // key.
  const std::string k = Sha256Hex(std::string(seed) + std::string(salt));
  TMessageText m("ECards");
  m.Table(table, kind).Text("Salt", salt).Text("Hand", hand);
  static constexpr std::string_view kNames[] = {"Card1", "Card2", "Card3", "Card4", "Card5", "Card6", "Card7"};
  // At most seven cards are written and further entries are ignored. Fewer cards simply leave the
  // later CardN keys out.
  for (std::size_t i = 0; i < cards.size() && i < std::size(kNames); ++i) {
    // Card 37 (0x25) with key digits 5C gives 0x25 ^ 0x5C = 0x79, sent as "79". XOR with the same
    // key restores 37.
    const unsigned key = static_cast<unsigned>(HexDigit(k[2 * i]) << 4 | HexDigit(k[2 * i + 1]));
    m.Text(kNames[i], Hex2(static_cast<unsigned>(cards[i]) ^ key));
  }
  return std::move(m.YesNo("Show", show)).Done();
}

std::string HandHelperMessage(std::string_view table, TTableKind kind, std::uint32_t high, std::uint32_t low,
                              bool sixPlus, std::string_view seed, std::string_view hSalt, std::string_view lSalt) {
  if (low == static_cast<std::uint32_t>(kNoLow)) low = 0;
  TMessageText m("HandHelper");
  // Each rank gets the key word of its own salt: HRank 0x00000005 with key 0x1A2B3C4D goes out as
  // "1A2B3C48".
  m.Table(table, kind)
      .Text("HSalt", hSalt)
      .Text("LSalt", lSalt)
      .Text("HRank", Hex8(high ^ KeyWord(seed, hSalt)))
      .Text("LRank", Hex8(low ^ KeyWord(seed, lSalt)))
      .YesNo("SixPlus", sixPlus);
  return std::move(m).Done();
}

std::string MaskedEngineMessage(std::string_view table, TTableKind kind, const TTableMsg& msg, std::string_view seed,
                                std::string_view salt1, std::string_view salt2) {
  // HandHelper ranks are read from the engine's numeric fields, with salt1 as HSalt and salt2 as
  // LSalt. Any other command is treated as ECards.
  if (msg.command == "HandHelper")
    return HandHelperMessage(table, kind, static_cast<std::uint32_t>(FieldInt(msg, "HRank")),
                             static_cast<std::uint32_t>(FieldInt(msg, "LRank")), FieldInt(msg, "SixPlus") != 0, seed,
                             salt1, salt2);
  std::array<int, 7> cards{};
  std::size_t count = 0;
  // Cards come from fields named "Card" plus one character, in the order they appear in
  // msg.fields, up to seven.
  for (const auto& f : msg.fields)
    if (f.name.size() == 5 && f.name.starts_with("Card") && count < cards.size())
      cards[count++] = static_cast<int>(f.number);
  // The ECards path passes salt1 as its Salt.
  return ECardsMessage(table, kind, FieldText(msg, "Hand"), std::span<const int>(cards.data(), count),
                       FieldInt(msg, "Show") != 0, seed, salt1);
}

// ---------------------------------------------------------------- state

namespace {

// Writes ,"name":[...] with one entry per seat, produced by the callback in seat order; a table
// with no seats gives [].
template <class F>
void SeatArray(std::string& out, std::string_view name, const std::vector<TTableSeatState>& seats, F&& value) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < seats.size(); ++i) {
    if (i) out += ',';
    value(out, seats[i]);
  }
  out += ']';
}

// An empty seat always gets "", whatever text it still stores.
void QuoteIf(std::string& out, const TTableSeatState& s, const std::string& text) {
  AppendJsonQuote(out, s.occupied ? std::string_view(text) : std::string_view());
}

// Occupied seats give raw numbers and empty seats the string "", so one array mixes the two JSON
// types.
void AmountIf(std::string& out, const TTableSeatState& s, TAmount a) {
  if (s.occupied) AppendAmount(out, a);
  else out += "\"\"";
}

// All N entries are written, zeros included.
template <std::size_t N>
void IntArray(std::string& out, std::string_view name, const std::array<int, N>& values) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  out += ']';
}

}  // namespace

std::string TableStateFields(const TTableState& st) {
  std::string out;
  // The reserve is an estimate: fixed fields plus about 160 bytes per seat.
  out.reserve(512 + st.seats.size() * 160);
  out += ",\"Password\":";
  out += st.password ? "\"Yes\"" : "\"No\"";
  out += ",\"Seats\":" + std::to_string(st.seats.size());
  out += ",\"Dealer\":" + std::to_string(st.dealer);
  out += ",\"Special\":" + std::to_string(st.special);
  out += ",\"Turn\":" + std::to_string(st.turn);
  // Only ring tables carry Straddle and RunItTwice.
  if (!st.tournament) {
    out += ",\"Straddle\":";
    out += st.straddle ? "\"Yes\"" : "\"No\"";
    out += ",\"RunItTwice\":";
    out += st.runItTwice ? "\"Yes\"" : "\"No\"";
  }
  out += ",\"Game\":";
  AppendJsonQuote(out, st.game);
  const auto& seats = st.seats;
  // Each seat array follows one rule: occupied seats give their value and empty seats a
  // placeholder. That is 0 for Action, Time and Bounty, "No" for the flags, and "" everywhere
  // else.
  SeatArray(out, "Avatar", seats, [](std::string& o, const TTableSeatState& s) {
    if (s.occupied) o += std::to_string(s.avatar);
    else o += "\"\"";
  });
  SeatArray(out, "AvatarCrc", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.avatarCrc); });
  SeatArray(out, "Player", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.player); });
  SeatArray(out, "Title", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.title); });
  SeatArray(out, "Level", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.level); });
  SeatArray(out, "Custom", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.custom); });
  SeatArray(out, "RealName", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.realName); });
  SeatArray(out, "Gender", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.gender); });
  SeatArray(out, "Location", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.location); });
  SeatArray(out, "Action", seats,
            [](std::string& o, const auto& s) { o += std::to_string(s.occupied ? s.action : 0); });
  SeatArray(out, "Chips", seats, [](std::string& o, const auto& s) { AmountIf(o, s, s.chips); });
  SeatArray(out, "Time", seats, [](std::string& o, const auto& s) { o += std::to_string(s.occupied ? s.time : 0); });
  SeatArray(out, "Away", seats, [](std::string& o, const auto& s) { QuoteIf(o, s, s.away); });
  SeatArray(out, "Bet", seats, [](std::string& o, const auto& s) { AmountIf(o, s, s.bet); });
  // Tournament tables send Chop in place of Twice, never both.
  if (st.tournament)
    SeatArray(out, "Chop", seats, [](std::string& o, const auto& s) { o += s.occupied && s.chop ? "\"Yes\"" : "\"No\""; });
  else
    SeatArray(out, "Twice", seats, [](std::string& o, const auto& s) { o += s.occupied && s.twice ? "\"Yes\"" : "\"No\""; });
  // A bounty of zero or less is written as 0, even on an occupied seat.
  SeatArray(out, "Bounty", seats, [](std::string& o, const auto& s) {
    if (s.occupied && s.bounty > 0) AppendAmount(o, s.bounty);
    else o += '0';
  });
  static constexpr std::string_view kCards[] = {"Card1", "Card2", "Card3", "Card4", "Card5", "Card6", "Card7"};
  // c is captured by value, so each of the seven lambdas reads its own card slot. An occupied seat
  // with card 0 writes 0; an empty seat writes "".
  for (std::size_t c = 0; c < 7; ++c)
    SeatArray(out, kCards[c], seats, [c](std::string& o, const auto& s) {
      if (s.occupied && s.cards[c]) o += std::to_string(s.cards[c]);
      else if (s.occupied) o += '0';
      else o += "\"\"";
    });
  // Every pot slot is written, zero pots included, followed by Total.
  out += ",\"Pot\":[";
  for (std::size_t i = 0; i < st.pots.size(); ++i) {
    if (i) out += ',';
    AppendAmount(out, st.pots[i]);
  }
  out += "],\"Total\":";
  AppendAmount(out, st.total);
  IntArray(out, "Board", st.board);
  IntArray(out, "Board2", st.board2);
  return out;
}

// stateFields is spliced in raw after Table and Type, so it has to be comma-led TableStateFields
// output. Closed appears only when the optional holds a value.
std::string TableStateMessage(std::string_view table, TTableKind kind, std::string_view stateFields,
                              std::optional<bool> closed) {
  TMessageText m("Table");
  m.Table(table, kind).Fields(stateFields);
  if (closed) m.YesNo("Closed", *closed);
  return std::move(m).Done();
}

// ---------------------------------------------------------------- window

std::string OpenTableMessage(const TOpenTableValues& v) {
  TMessageText m("OpenTable");
  m.Table(v.table, v.kind)
      .Text("Game", v.game)
      .Text("Limit", v.limit)
      .Text("Mix", v.mix)
      .Text("Graphic", v.graphic)
      .Text("OnColor", v.onColor)
      .Text("OffColor", v.offColor)
      .YesNo("Beep", v.beep)
      .YesNo("SnG", v.sitAndGo)
      .YesNo("Straddle", v.straddle)
      .YesNo("Primary", v.primary)
      .YesNo("CanResign", v.canResign)
      .YesNo("OnBreak", v.onBreak)
      .Amount("RebuyFee", v.rebuyFee)
      .Amount("MinChip", v.minChip);
  return std::move(m).Done();
}

std::string TableMessageMessage(std::string_view table, TTableKind kind, std::string_view text) {
  // Chained on a temporary, so std::move turns the returned reference back into an rvalue for
  // Done.
  return std::move(TMessageText("TableMessage").Table(table, kind).Text("Text", text)).Done();
}

std::string TableHeaderMessage(std::string_view table, TTableKind kind, std::string_view hand) {
  return std::move(TMessageText("TableHeader").Table(table, kind).Text("Hand", hand)).Done();
}

std::string TableImageMessage(std::string_view table, TTableKind kind, std::string_view graphic) {
  return std::move(TMessageText("TableImage").Table(table, kind).Text("Graphic", graphic)).Done();
}

std::string SpecialSeatMessage(std::string_view table, TTableKind kind, int seat) {
  return std::move(TMessageText("SpecialSeat").Table(table, kind).Int("Seat", seat)).Done();
}

std::string ClearMessage(std::string_view table, TTableKind kind) {
  return std::move(TMessageText("Clear").Table(table, kind)).Done();
}

std::string TableBannersMessage(std::string_view table, TTableKind kind, std::string_view left,
                                std::string_view middle, std::string_view right) {
  return std::move(
             TMessageText("TableBanners").Table(table, kind).Text("Left", left).Text("Middle", middle).Text("Right", right))
      .Done();
}

std::string StraddleMessage(std::string_view table, TTableKind kind, bool checked) {
  return std::move(TMessageText("Straddle").Table(table, kind).YesNo("Check", checked)).Done();
}

// keysJson is written unquoted and must already be a JSON array.
std::string TablesSittingMessage(std::string_view keysJson) {
  return std::move(TMessageText("TablesSitting").Raw("Tables", keysJson)).Done();
}

std::string TablesWaitingMessage(std::string_view keysJson) {
  return std::move(TMessageText("TablesWaiting").Raw("Tables", keysJson)).Done();
}

std::string BadPasswordMessage(std::string_view table, TTableKind kind, bool local) {
  return std::move(TMessageText("BadPassword").Table(table, kind).YesNo("Local", local)).Done();
}

// Here Table is a plain text field with no Type, so an empty table string is still sent.
std::string DialogMessage(std::string_view title, std::string_view text, std::string_view table,
                          std::string_view type) {
  return std::move(
             TMessageText("Message").Text("Title", title).Text("Text", text).Text("Table", table).Text("Type", type))
      .Done();
}

// ---------------------------------------------------------------- seats

std::string ReserveMessage(std::string_view table, TTableKind kind, std::string_view player, int seat) {
  return std::move(TMessageText("Reserve").Table(table, kind).Text("Player", player).Int("Seat", seat)).Done();
}

std::string InviteMessage(const TInviteValues& v) {
  TMessageText m("Invite");
  // Invites are built with tkRing, so Type is always "R".
  m.Table(v.table, TTableKind::tkRing)
      .Int("Timer", v.timer)
      .Amount("MinBuyIn", v.minBuyIn)
      .Amount("MaxBuyIn", v.maxBuyIn)
      .Amount("DefBuyIn", v.defBuyIn)
      .Amount("Balance", v.balance)
      .YesNo("Primary", v.primary)
      .YesNo("Rathole", v.rathole);
  return std::move(m).Done();
}

// ---------------------------------------------------------------- chat

std::string ChatMessage(std::string_view table, TTableKind kind, std::string_view color, std::string_view title,
                        bool chips, std::string_view player, std::string_view text) {
  TMessageText m("Chat");
  m.Table(table, kind).Text("Color", color).Text("Title", title).YesNo("Chips", chips).Text("Player", player).Text(
      "Text", text);
  return std::move(m).Done();
}

std::string LobbyChatMessage(std::string_view player, std::string_view text, std::string_view color,
                             std::string_view title) {
  return std::move(
             TMessageText("LobbyChat").Text("Player", player).Text("Text", text).Text("Color", color).Text("Title", title))
      .Done();
}

// ---------------------------------------------------------------- history

std::string HistoryMessage(std::string_view table, TTableKind kind, std::string_view hand,
                           std::span<const std::string> lines) {
  // kEmpty is static, so the span handed to JsonArray refers to storage that outlives the call.
  static const std::string kEmpty[] = {std::string()};
  TMessageText m("History");
  m.Table(table, kind).Text("Hand", hand).Raw("Text", JsonArray(lines.empty() ? std::span<const std::string>(kEmpty) : lines, true));
  return std::move(m).Done();
}

// ---------------------------------------------------------------- lists

std::string PlayerInfoMessage(std::string_view table, std::span<const std::string> players,
                              std::span<const TAmount> chips, std::span<const std::string> nets) {
  // Chips are built here as a raw number array, while Player and Net go through JsonArray. Count
  // is the number of players.
  std::string chipArray = "[";
  for (std::size_t i = 0; i < chips.size(); ++i) {
    if (i) chipArray += ',';
    AppendAmount(chipArray, chips[i]);
  }
  chipArray += ']';
  TMessageText m("PlayerInfo");
  m.Table(table, TTableKind::tkRing)
      .Int("Count", static_cast<std::int64_t>(players.size()))
      .Raw("Player", JsonArray(players, true))
      .Raw("Chips", chipArray)
      .Raw("Net", JsonArray(nets, true));
  return std::move(m).Done();
}

std::string WaitingMessage(std::string_view table, std::span<const std::string> waiting) {
  // Type is fixed to "R", and Count equals the number of entries in Wait.
  TMessageText m("Waiting");
  m.Table(table, TTableKind::tkRing)
      .Int("Count", static_cast<std::int64_t>(waiting.size()))
      .Raw("Wait", JsonArray(waiting, true));
  return std::move(m).Done();
}

// ---------------------------------------------------------------- tournaments

std::string ChopOfferMessage(const TChopOfferValues& v) {
  TMessageText m("ICMChopCalc");
  m.Table(v.table, TTableKind::tkTournament).YesNo("Show", v.show);
  // Returning here leaves only Table, Type and Show in a withdrawal.
  if (!v.show) return std::move(m).Done();
  std::vector<std::string> payouts, stacks, chops;
  // Payouts and chops become amount texts and stacks decimal texts, so all four lists pass through
  // JsonArray as strings.
  for (const TAmount a : v.payouts) payouts.push_back(FormatAmount(a));
  for (const std::int64_t c : v.stacks) stacks.push_back(std::to_string(c));
  for (const TAmount a : v.chops) chops.push_back(FormatAmount(a));
  m.Raw("Payouts", JsonArray(payouts, true))
      .Raw("Players", JsonArray(v.players, true))
      .Raw("Stacks", JsonArray(stacks, true))
      .Raw("Chops", JsonArray(chops, true));
  return std::move(m).Done();
}

std::string TableSelectMessage(std::string_view tourney, bool password, std::span<const int> counts) {
  std::string list = "[";
  // The counts form a raw number array; no counts give [].
  for (std::size_t i = 0; i < counts.size(); ++i) list += (i ? "," : "") + std::to_string(counts[i]);
  list += ']';
  TMessageText m("TableSelect");
  m.Text("Name", tourney).YesNo("Password", password).Raw("Players", list);
  return std::move(m).Done();
}

std::string RegisterRequestMessage(const TRegisterRequestValues& v) {
  TMessageText m("RegisterRequest");
  // Table is a plain text here, so this message carries no Type.
  m.Text("Table", v.table)
      .Amount("BuyIn", v.buyIn)
      .Text("Ticket", v.ticket)
      .YesNo("TicketRequired", v.ticketRequired)
      .YesNo("HasTicket", v.hasTicket)
      .YesNo("Password", v.password)
      .Amount("Balance", v.balance)
      .YesNo("Primary", v.primary);
  return std::move(m).Done();
}

}  // namespace vl
