/*
 * Binds the lobby commands a client sends about tables and tournaments to handlers. The handlers
 * read the table directory and the tournament lobby book and answer the sending session with
 * packets or dialogs. Ring commands look entries up by name; most tournament commands go through
 * Tourney, which accepts only an entry with a runner. Lobby chat is checked against system
 * settings and the account's permission, ban and flood state before it reaches every logged-in
 * session. RingInfoMessage builds the table-information window; BindTableLobby needs a book and a
 * directory that outlive the handlers.
 */
#include "sessions/table_lobby.h"

#include <algorithm>

#include "accounts/accounts_manager.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/json.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"
#include "lang/lang_list.h"
#include "protocol/table_messages.h"
#include "rules/game_types.h"
#include "sessions/login.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/session_handlers.h"
#include "sessions/table_directory.h"
#include "sessions/session_hooks.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/table_key.h"

namespace vl {

namespace {


// Looks up the text in the given language and fills its variables; with no values the text is
// returned as it is.
std::string T(LangKey key, int language, std::initializer_list<std::string_view> values = {}) {
  const std::string text = LangText(key, language);
  return values.size() == 0 ? text : ReplaceVars(text, values);
}

void LobbyDialog(TPlayerSession& session, std::string_view text) {
  // The dialog's title is always the DialogMessage text in the session's language.
  session.SendPacketText(DialogMessage(T(LangKey::DialogMessage, session.GetLanguage()), text, "", ""));
}

// The rake lines: one per player count up to the last count that differs.
void RakeLines(const TRingDefinition& d, int lang, std::vector<std::string>& lines) {
  // FRakePercent[i - 2] and FRakeCap[i - 2] hold the rake for i players. k is the highest count
  // from 10 down to 3 that differs from the count below it. E.g. 1% for 2 players, 2% for 3, and
  // 3% from 4 to 10 gives k = 4.
  int k = 2;
  for (int i = 10; i >= 3; --i)
    if (d.FRakePercent[i - 2] != d.FRakePercent[i - 3] || d.FRakeCap[i - 2] != d.FRakeCap[i - 3]) {
      k = i;
      break;
    }
  // When no count differs and the 2-player percent is zero, a single "none" line is shown,
  // whatever the caps hold.
  if (k == 2 && d.FRakePercent[0] == 0) {
    lines.push_back(T(LangKey::GameRake, lang) + "|" + T(LangKey::GameNone, lang));
    return;
  }
  lines.push_back(T(LangKey::GameRake, lang));
  for (int i = 2; i <= k; ++i) {
    // Only the last line gets "+", standing for k and above; at k = 10 every count already has its
    // own line.
    const std::string count = std::to_string(i) + (i == k && k < 10 ? "+" : "");
    const TAmount pct = d.FRakePercent[i - 2], cap = d.FRakeCap[i - 2];
    // A cap of 0 means no cap, so only the percentage is shown.
    lines.push_back(T(LangKey::GameRakePlayers, lang, {count}) + "|" +
                    (cap > 0 ? T(LangKey::GameRakePercent, lang, {FormatAmount(pct), FormatAmount(cap)})
                             : T(LangKey::GameRakePercentNoCap, lang, {FormatAmount(pct)})));
  }
}

// ---- Handlers.

void ProcessGameSelected(TTourneyLobbyBook& book, const TTableDirectory& directory, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const std::string name = call.Arg("Table");
  // Tournament kinds: the SnG flag chooses whether the name is remembered as the current sit & go
  // or the current tournament. The book's cached player and waiting packets are then sent, if the
  // book knows the name.
  if (KindFromType(call.Arg("Type")) != TTableKind::tkRing) {
    const bool sitNGo = ParseYesNo(call.Arg("SnG"), false);
    session.UpdateIdentity([&](TSessionIdentity& identity) {
      (sitNGo ? identity.currentSitNGo : identity.currentTournament) = name;
    });
    if (auto packets = book.Find(name)) {
      session.SendPacketShared(packets->players);
      session.SendPacketShared(packets->waiting);
    }
    return;
  }
  // The ring selection is remembered even when no such table exists, so the session's current game
  // follows the client's choice.
  session.UpdateIdentity([&](TSessionIdentity& identity) { identity.currentRingGame = name; });
  auto table = directory.Find(TTableKind::tkRing, name);
  // A game that is not running has no published lists, so nothing is sent.
  if (!table || !table->runtime) return;
  // The texts the table published, sent as they are.
  if (auto players = table->runtime->PlayerSnapshot(); !players->empty()) session.SendPacketShared(std::move(players));
  // Empty snapshots are not sent.
  if (auto wait = table->runtime->WaitSnapshot(); !wait->empty()) session.SendPacketShared(std::move(wait));
}

void ProcessTableInfo(TTourneyLobbyBook& book, const TTableDirectory& directory, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const TTableKind kind = KindFromType(call.Arg("Type"));
  std::string name = call.Arg("Table");
  if (kind != TTableKind::tkRing) {
    // Offline tournaments have their window too, from the definition.
    if (auto packets = book.Find(name)) {
      session.SendPacketText(
          TourneyInfoMessage(book, packets->name, packets->name + " - Table 1", session.GetLanguage(), "Lobby"));
      return;
    }
    // Otherwise it is looked up as table 1 of the tournament through the directory.
    name += " - Table 1";
  }
  auto table = directory.Find(kind, name);
  if (!table) {
    // The client's name is clipped to kMaxClientText before it is logged.
    session.LogClientError(TPlayerSession::ceTableInfo,
                           "TableInfo error: \"" + ClipText(name, TPlayerSession::kMaxClientText) + "\" (" +
                               std::string(KindLetter(kind)) + ") not found, session ID: " + session.GetID());
    return;
  }
  // For a tournament table, ring holds the definition FindTourney built from the tournament.
  session.SendPacketText(RingInfoMessage(table->ring, session.GetLanguage(), "Lobby"));
}

void ProcessStartCode(const TTableDirectory& directory, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const int lang = session.GetLanguage();
  // A missing or unparseable code becomes 0, which never matches, because a start code of 0 means
  // start codes are disabled.
  const int code = ParseWholeAs<int>(call.Arg("Code"), {.trim = true}).value_or(0);
  const TTableKind kind = KindFromType(call.Arg("Type"));
  auto table = directory.Find(kind, call.Arg("Table"));
  if (!table) return;  // tournaments: nothing while the tournament does not exist
  const std::string escaped = XmlEscape(table->name);
  // The checks run in order: start codes disabled, table not waiting, wrong code; each refusal is
  // shown as a dialog.
  if (table->ring.FStartCode == 0) return LobbyDialog(session, T(LangKey::StartCodeDisabled, lang, {escaped}));
  if (table->status != rsWaiting) return LobbyDialog(session, T(LangKey::StartCodeNoWait, lang));
  if (code != table->ring.FStartCode) return LobbyDialog(session, T(LangKey::StartCodeIncorrect, lang));
  // Running below the start minimum; the table sends its banners.
  if (table->runtime) table->runtime->Start("");
  // The event is logged even when the table has no runtime to start.
  LogData().AddEvent("Table", session.GetPlayer() + " enters ring game start code for " + table->name);
}

void ProcessLobbyChat(const TSessionCall& call) {
  TPlayerSession& session = call.session;
  auto acct = AccountsManager().Accounts().GetKeyObject(session.GetPlayer());
  // A session without an account, e.g. a visitor, is ignored without an answer.
  if (!acct) return;
  const int lang = session.GetLanguage();
  if (!SysOn(vtLobbyChat)) return LobbyDialog(session, T(LangKey::MessageLobbyChatDisabled, lang));
  // The permission name is read from the system setting and trimmed before the account is asked.
  if (!acct->HasPermission(std::string(Trim(SysVar(vtLobbyChatPermission).GetsValue()))))
    return LobbyDialog(session, T(LangKey::MessageLobbyChatPerm, lang));
  // BanRefusal gives an empty text when the account may chat, and the refusal text otherwise.
  if (const std::string ban =
          BanRefusal(acct->Chat(), lang, LangKey::MessageChatDisabled, LangKey::MessageChatSuspended);
      !ban.empty())
    return LobbyDialog(session, ban);
  const std::string player = session.GetPlayer();
  // The flood check runs only when all three flood settings are positive; by short-circuit,
  // FloodCheck is not called otherwise. A false result from it means the player is flooding.
  const bool flood = SysVar(vtChatFloodMax).GetiValue() > 0 && SysVar(vtChatFloodPeriod).GetiValue() > 0 &&
                     SysVar(vtChatFloodPenalty).GetiValue() > 0 && !acct->FloodCheck();
  // One snapshot of the sessions serves both the flood notice and the chat broadcast.
  const auto sessions = Sessions().Snapshot();
  if (flood) {
    // Spoken by the system: its name stands where a player's would.
    if (SysOn(vtLobbyChatSave))
      LogData().AddChat("", T(LangKey::ReservedSystem, lang), T(LangKey::MessageChatFlood, lang, {player}));
    // The flood notice goes to every logged-in session in that session's language; the flooding
    // text itself is dropped.
    for (const auto& s : sessions) {
      if (s->GetPlayer().empty()) continue;
      const int l = s->GetLanguage();
      s->SendPacketText(LobbyChatMessage(T(LangKey::ReservedSystem, l), T(LangKey::MessageChatFlood, l, {player}),
                                         SysVar(vtChatColorSystem).GetsValue(), ""));
    }
    return;
  }
  const std::string text = ApplyEmoticons(
      FilterProfanity(EncodeUtf8(DecodeUtf8(Trim(call.Arg("Text"))).substr(0, 250))));
  // Text that is blank after filtering is not sent.
  if (Trim(text).empty()) return;
  const TAccountProfile profile = acct->Profile();
  const std::string title = SysOn(vtChatTitle) ? std::string(Trim(profile.title)) : std::string();
  std::string color = profile.chatColor1;
  // A blank chat colour in the profile falls back to the system's player colour.
  if (Trim(color).empty()) color = SysVar(vtChatColorPlayer).GetsValue();
  if (SysOn(vtLobbyChatSave)) LogData().AddChat(title, player, text);
  // Only the sent message is XML-escaped; the chat log and the callback get the unescaped text.
  const std::string message = LobbyChatMessage(player, XmlEscape(text), color, title);
  // Sessions without a logged-in player do not receive lobby chat.
  for (const auto& s : sessions)
    if (!s->GetPlayer().empty()) s->SendPacketText(message);
  if (SysOn(vtCallbackEnable) && SysOn(vtCallbackLobbyChat))
    RaiseCallback("LobbyChat", TNameValues{{"Player", player}, {"Title", title}, {"Chat", text}});
}

// The running tournament named by "Table": a table of it, or itself.
std::optional<TTableEntry> Tourney(const TTableDirectory& directory, const TSessionCall& call) {
  auto t = directory.Find(TTableKind::tkTournament, call.Arg("Table"));
  // Only an entry with a runner is accepted, so every handler below may call its tourney.
  if (!t || !t->tourney) return std::nullopt;
  return t;
}

// Registration not yet open: a start time with a registration period
// before it that has not begun (-1: registration opens only when the
// tournament is registering).
bool PreRegistration(const TTrnyDefinition& d, TTrnyStatus status) {
  // A start time that begins with "0000", or zero registration minutes, never holds registration
  // back.
  if (d.FStartTime.compare(0, 4, "0000") == 0 || d.FRegMinutes == 0) return false;
  if (d.FRegMinutes < 0) return status != tsRegistering;
  const TDateTime start = ParseDateTime(d.FStartTime);
  // E.g. a start time of 20:00 and 30 registration minutes keep registration closed until 19:30;
  // an unparseable start time does not hold it back.
  return start && NowLocal() < start - static_cast<TDateTime>(d.FRegMinutes) * kMsPerMinute;
}

void ProcessTableSelect(const TTableDirectory& directory, const TSessionCall& call) {
  auto t = Tourney(directory, call);
  if (!t) return;
  const TTourneySummary s = t->tourney->Summary();
  call.session.SendPacketText(
      TableSelectMessage(t->tourney->Name(), !t->trny.FPassword.empty() && t->trny.FPrivateGame, s.tableCounts));
}

void ProcessRegisterRequest(const TTableDirectory& directory, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  auto t = Tourney(directory, call);
  if (!t) return;
  auto acct = AccountsManager().Accounts().GetKeyObject(session.GetPlayer());
  if (!acct) return;
  const TTrnyStatus status = t->tourney->Summary().status;
  // Closed or closing tournaments are ignored without a dialog.
  if (status == tsClosed || status == tsClosing) return;
  const TTrnyDefinition& d = t->trny;
  if (PreRegistration(d, status)) return LobbyDialog(session, T(LangKey::MessageRegOpen, session.GetLanguage()));
  TRegisterRequestValues v;
  v.table = t->tourney->Name();
  // A required ticket that funds the entry shows a buy-in of -kChip; otherwise the buy-in and the
  // entry fee are added, e.g. 10 + 1 gives 11.
  v.buyIn = d.FTicketRequired && d.FTicketFunded ? -kChip : d.FBuyIn + d.FEntryFee;
  v.ticket = d.FTicket;
  v.ticketRequired = d.FTicketRequired;
  // hasTicket is true only when the tournament names a ticket and the account holds at least one.
  v.hasTicket = !d.FTicket.empty() && acct->HasTicket(d.FTicket) > 0;
  v.password = !d.FPassword.empty();
  // The balance shown is in the tournament's own currency.
  v.balance = acct->Balance(d.FPrimaryCurrency ? TCurrency::Primary : TCurrency::Secondary);
  v.primary = d.FPrimaryCurrency;
  session.SendPacketText(RegisterRequestMessage(v));
}

// The table's boxes and answers: Checked read as yes/no, Select exactly
// "Accept" or "Decline".
void ProcessEndBreakRequest(const TTableDirectory& directory, const TSessionCall& call) {
  if (auto t = Tourney(directory, call))
    t->tourney->EndBreakBox(call.session.GetPlayer(), ParseYesNo(call.Arg("Checked"), false));
}

void ProcessICMChopRequest(const TTableDirectory& directory, const TSessionCall& call) {
  if (auto t = Tourney(directory, call))
    t->tourney->ChopBox(call.session.GetPlayer(), ParseYesNo(call.Arg("Checked"), false));
}

void ProcessICMChopSelect(const TTableDirectory& directory, const TSessionCall& call) {
  const std::string select = call.Arg("Select");
  // Any other answer is ignored.
  if (select != "Accept" && select != "Decline") return;
  if (auto t = Tourney(directory, call)) t->tourney->ChopAnswer(call.session.GetPlayer(), select == "Accept");
}

void ProcessResignTournament(const TTableDirectory& directory, const TSessionCall& call) {
  auto t = Tourney(directory, call);
  // Resigning is passed on only when the tournament's definition allows it.
  if (t && t->trny.FCanResign) t->tourney->Resign(call.session.GetPlayer());
}

void ProcessStartNow(TTourneyLobbyBook& book, const TTableDirectory& directory, const TSessionCall& call) {
  // Sessions without a logged-in player are ignored.
  if (call.session.GetPlayer().empty()) return;
  const TTableKeyParts key = SplitTableKey(call.Arg("Table"));
  // A table key is reduced to its tournament's name before the look-up.
  auto table = directory.Find(TTableKind::tkTournament, key.number > 0 ? key.name : call.Arg("Table"));
  if (!table) return;
  const bool checked = ParseYesNo(call.Arg("Checked"), false);
  // Only a tick asks the tournament to start now; a cleared tick is just recorded in the book.
  if (checked) table->tourney->StartNow();
  // The tick shows in the waiting list (a player not on it is not marked).
  book.SetStartNow(table->tourney->Name(), call.session.GetPlayer(), checked);
}

}  // namespace

std::string RingInfoMessage(const TRingDefinition& d, int lang, const std::string& target) {
  // yes gives the yes or no text; tokenOr shows an empty permission token as the yes text.
  const auto yes = [&](bool b) { return T(b ? LangKey::GameYes : LangKey::GameNo, lang); };
  const auto tokenOr = [&](const std::string& token) { return token.empty() ? T(LangKey::GameYes, lang) : token; };
  std::vector<std::string> lines;
  lines.push_back(T(LangKey::GameTableName, lang) + "|" + d.FGameID);
  lines.push_back(T(LangKey::GameType, lang) + "|" + T(LangKey::GameRingGame, lang));
  lines.push_back(T(LangKey::GameGame, lang) + ":|" + GameDisplayName(d.FGameType, lang, LangLookup));
  lines.push_back(T(LangKey::GamePermissions, lang));
  lines.push_back("  " + T(LangKey::GameVisible, lang) + "|" + tokenOr(d.FPermVisible));
  lines.push_back("  " + T(LangKey::GamePlay, lang) + "|" +
                  (!d.FPassword.empty() ? T(LangKey::GamePassword, lang) : tokenOr(d.FPermPlay)));
  lines.push_back("  " + T(LangKey::GameObserve, lang) + "|" +
                  (d.FPrivateGame ? T(LangKey::GamePassword, lang) : tokenOr(d.FPermObserve)));
  lines.push_back("  " + T(LangKey::GamePlayerChat, lang) + "|" + tokenOr(d.FPermPlayerChat));
  lines.push_back("  " + T(LangKey::GameObserverChat, lang) + "|" + tokenOr(d.FPermObserverChat));
  lines.push_back(T(LangKey::GameSeats, lang) + "|" + std::to_string(d.FSeats));
  lines.push_back(T(LangKey::GameBuyIn, lang) + "|" +
                  ApplyCurrencyMask(d.FPrimaryCurrency, FormatAmount(d.FBuyInMin) + " - " + FormatAmount(d.FBuyInMax)));
  if (IsCapLimitGame(d.FGameType)) lines.push_back(T(LangKey::GameCapLimit, lang) + "|" + FormatAmount(d.FCapLimit));
  if (IsFixedLimitGame(d.FGameType))
    lines.push_back(T(LangKey::GameStakes, lang) + ":|" + FormatAmount(d.FSmallBet) + "/" + FormatAmount(d.FBigBet));
  else
    lines.push_back(T(LangKey::GameBlinds, lang) + "|" +
                    (IsSixPlusGame(d.FGameType) ? std::string("0/0")
                                                : FormatAmount(d.FSmallBlind) + "/" + FormatAmount(d.FBigBlind)));
  // The "RS" ante text is used when there is an ante that not every player pays; otherwise the
  // plain ante line is shown, even when the ante is 0.
  if (d.FAnte > 0 && !d.FAnteAll) lines.push_back(T(LangKey::GameAnteRS, lang) + "|" + FormatAmount(d.FAnte));
  else lines.push_back(T(LangKey::GameAnte, lang) + ":|" + FormatAmount(d.FAnte));
  if (d.FBringIn > 0) lines.push_back(T(LangKey::GameBringIn, lang) + "|" + FormatAmount(d.FBringIn));
  lines.push_back(T(LangKey::GameSmallestChip, lang) + "|" + FormatAmount(d.FSmallestChip));
  lines.push_back(T(LangKey::GameStraddle, lang) + "|" + yes(d.FAllowStraddle));
  lines.push_back(T(LangKey::GameRingRunTwice, lang) + "|" + yes(d.FRunItTwice) +
                  (d.FRunItTwice && SysOn(vtRunTwiceIcon) ? " + " + T(LangKey::GameIcon, lang) : std::string()));
  RakeLines(d, lang, lines);
  lines.push_back(T(LangKey::GameTurnClock, lang) + "|" + T(LangKey::GameSeconds, lang, {std::to_string(d.FTurnClock)}));
  lines.push_back(T(LangKey::GameTimeBank, lang) + "|" +
                  (d.FBankReset > 0 ? T(LangKey::GameTimeBankValues, lang,
                                        {std::to_string(d.FBankClock), std::to_string(d.FBankReset)})
                                    : T(LangKey::GameSeconds, lang, {std::to_string(d.FBankClock)})));
  lines.push_back(T(LangKey::GameDisProtect, lang) + "|" + T(LangKey::GameSeconds, lang, {std::to_string(d.FDisconBank)}));
  lines.push_back(T(LangKey::GameMaxSitout, lang) + "|" +
                  (d.FSitoutRelaxed ? T(LangKey::GameSitoutRelaxed, lang)
                                    : T(LangKey::GameMinutes, lang, {std::to_string(d.FSitoutMinutes)})));
  lines.push_back(T(LangKey::GameRatholeWait, lang) + "|" + T(LangKey::GameMinutes, lang, {std::to_string(d.FRatholeMinutes)}));
  // The duplicate-IP line appears only while the system allows duplicate IPs.
  if (SysOn(vtAllowDupeIPs)) lines.push_back(T(LangKey::GameDupeIPs, lang) + "|" + yes(d.FAllowDupeIPs));
  const std::vector<std::string> aligned = AlignedLines(lines);
  TMessageText m("TableInfo");
  m.Table(d.FGameID, TTableKind::tkRing)
      .Text("Desc", d.FDescription)
      .Int("Count", static_cast<std::int64_t>(aligned.size()))
      .Raw("Line", JsonArray(aligned, true))
      .Text("Target", target);
  return std::move(m).Done();
}

void BindTableLobby(TTourneyLobbyBook& tourneyLobby, const TTableDirectory& directory) {
  TSessionHandlers& h = SessionHandlers();
  TTourneyLobbyBook& book = tourneyLobby;
  // Each handler captures the book and the directory by reference, so both must outlive the bound
  // handlers.
  h.Bind("GameSelected", [&book, &directory](const TSessionCall& call) { ProcessGameSelected(book, directory, call); });
  h.Bind("TableInfo", [&book, &directory](const TSessionCall& call) { ProcessTableInfo(book, directory, call); });
  h.Bind("StartCode", [&directory](const TSessionCall& call) { ProcessStartCode(directory, call); });
  // Lobby chat needs neither the book nor the directory.
  h.Bind("LobbyChat", ProcessLobbyChat);
  h.Bind("StartNow", [&book, &directory](const TSessionCall& call) { ProcessStartNow(book, directory, call); });
  h.Bind("TableSelect", [&directory](const TSessionCall& call) { ProcessTableSelect(directory, call); });
  h.Bind("RegisterRequest", [&directory](const TSessionCall& call) { ProcessRegisterRequest(directory, call); });
  h.Bind("EndBreakRequest", [&directory](const TSessionCall& call) { ProcessEndBreakRequest(directory, call); });
  h.Bind("ICMChopRequest", [&directory](const TSessionCall& call) { ProcessICMChopRequest(directory, call); });
  h.Bind("ICMChopSelect", [&directory](const TSessionCall& call) { ProcessICMChopSelect(directory, call); });
  h.Bind("ResignTournament", [&directory](const TSessionCall& call) { ProcessResignTournament(directory, call); });
  UpdateSessionHooks([&book](TSessionHooks& hooks) {
    // Table windows get the same tournament info, with the target "Table" where the lobby handler
    // uses "Lobby".
    hooks.tournamentInfo = [&book](const std::string& tourney, const std::string& table, int language) {
      return TourneyInfoMessage(book, tourney, table, language, "Table");
    };
  });
}

}  // namespace vl
