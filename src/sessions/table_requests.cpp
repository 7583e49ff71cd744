/*
 * Handles a session's table messages. Each handler finds the named table in the directory and
 * checks what the session must check, such as whether the table is open, permission or password, a
 * duplicate address, chat bans and flooding. It then queues a typed request, stamped with the
 * session's identity, to the table through the directory and leaves the answer to the table.
 * LoadTable sends the packets that open a table window and registers the session as a watcher, and
 * LoadSeated does this for every table the player sits at. BindTableRequests binds the handlers by
 * message name and installs LoadSeated as the loadSeated session hook.
 */
#include "sessions/table_requests.h"

#include <algorithm>
#include <optional>

#include "accounts/accounts_manager.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "rules/game_types.h"
#include "sessions/login.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "sessions/table_directory.h"
#include "sessions/table_lobby.h"
#include "sessions/table_request_parse.h"
#include "sessions/table_watchers.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/table_key.h"
#include "tables/tourney_runner.h"
#include "web/http/mem_files.h"

namespace vl {

namespace {

// The chat limit, counted in decoded characters by Cut.
constexpr std::size_t kMaxChat = 250;

std::string Setting(TVarType vt) { return SysVar(vt).GetsValue(); }

std::string Text(LangKey key, int language, std::initializer_list<std::string_view> values = {}) {
  const std::string text = LangText(key, language);
  // Without values the text is returned as looked up, so ReplaceVars never runs on it.
  return values.size() == 0 ? text : ReplaceVars(text, values);
}

VLRef<TAccountData> Account(const TPlayerSession& session) {
  const std::string player = session.GetPlayer();
  // A session with no player, as before login, has no account.
  if (player.empty()) return {};
  return AccountsManager().Accounts().GetKeyObject(player);
}

// A dialog in the table's window (table "" shows it in the lobby).
void Dialog(TPlayerSession& session, std::string_view text, std::string_view table = {},
            TTableKind kind = TTableKind::tkRing) {
  // The dialog title is in the session's language, and the kind letter goes with it only when a
  // table is named.
  session.SendPacketText(DialogMessage(Text(LangKey::DialogMessage, session.GetLanguage()), text, table,
                                       table.empty() ? std::string_view() : KindLetter(kind)));
}

// Cuts decoded code points rather than bytes, so a multibyte character is never split. A
// 300-character line keeps 250.
std::string Cut(std::string_view text, std::size_t n) { return EncodeUtf8(DecodeUtf8(text).substr(0, n)); }

// The ring table named by the message, when the type is "R".
std::optional<TTableEntry> RingTable(const TSessionTables& ctx, const TSessionCall& call) {
  // Any other type gives nothing, so handlers that only ask for a ring table ignore tournament
  // messages.
  if (KindFromType(call.Arg("Type")) != TTableKind::tkRing) return std::nullopt;
  return ctx.directory.Find(TTableKind::tkRing, call.Arg("Table"));
}

// The tournament table (or, named without a number, the tournament) named
// by the message, when the type is not "R".
std::optional<TTableEntry> TourneyTable(const TSessionTables& ctx, const TSessionCall& call) {
  if (KindFromType(call.Arg("Type")) == TTableKind::tkRing) return std::nullopt;
  return ctx.directory.Find(TTableKind::tkTournament, call.Arg("Table"));
}

// The player's identity on a request.
TTableRequest From(const TPlayerSession& session, TTableRequest r) {
  // Player, address and language always come from the session, never from the packet.
  r.player = session.GetPlayer();
  r.ip = session.GetIP();
  r.lang = session.GetLanguage();
  return r;
}

TTableRequest RequestFor(const TPlayerSession& session, TTableCommand command) {
  TTableRequest r;
  r.command = command;
  return From(session, std::move(r));
}

// The message's typed request at the table; nullopt when a value in it is
// refused, which then goes no further.
std::optional<TTableRequest> Parsed(const TSessionCall& call, std::string_view message, const TTableEntry& table) {
  // The ring definition's seat count bounds a RequestSeat.
  auto r = ParseTableRequest(message, call.packet, table.ring.FSeats);
  if (r) *r = From(call.session, std::move(*r));
  return r;
}

// The seat's face at the table, from the account.
TSeatProfile ProfileOf(const TPlayerSession& session) {
  TSeatProfile p;
  auto acct = Account(session);
  // Without an account the profile stays empty.
  if (!acct) return p;
  const TAccountProfile profile = acct->Profile();
  p.avatar = profile.avatar;
  p.avatarCrc = AvatarCrc(*acct);
  p.title = profile.title;
  p.level = profile.level;
  // Real name, gender and location are filled in only when their system switches are on.
  if (SysOn(vtClientRealNames)) p.realName = profile.realName;
  if (SysOn(vtGenderEnable)) p.gender = profile.gender;
  if (SysOn(vtLocationEnable)) p.location = profile.location;
  return p;
}

void Queue(const TSessionTables& ctx, const TTableEntry& table, TTableRequest r) {
  ctx.directory.Request(table.kind, table.name, std::move(r));
}

// ---- Permission and password.

// The play permission, or when the game has none the password (private
// games ask only players without a seat when `seatedSkips`).
enum class TAccess { taOk, taPermission, taPassword };
// A play permission replaces the password: when it is set, the password is never compared. Both
// callers here pass seatedSkips false, so a seated player must still give a set password.
TAccess PlayAccess(const TSessionTables& ctx, const TPlayerSession& session, const TTableEntry& table,
                   const std::string& password, bool seatedSkips) {
  const auto& def = table.ring;
  if (!def.FPermPlay.empty()) {
    auto acct = Account(session);
    return acct && acct->HasPermission(def.FPermPlay) ? TAccess::taOk : TAccess::taPermission;
  }
  if (def.FPassword.empty() || password == def.FPassword) return TAccess::taOk;
  if (seatedSkips && ctx.directory.Seated(table.kind, table.name, session.GetPlayer())) return TAccess::taOk;
  return TAccess::taPassword;
}

// ---- Table window.

std::string StakesBanner(const TRingDefinition& d) {
  std::string s;
  // Limit games show the small and big bets, six-plus games "0/0", and the rest the blinds; an
  // ante adds a third part.
  if (IsFixedLimitGame(d.FGameType)) s = FormatAmountShort(d.FSmallBet) + "/" + FormatAmountShort(d.FBigBet);
  else if (IsSixPlusGame(d.FGameType)) s = "0/0";
  else s = FormatAmountShort(d.FSmallBlind) + "/" + FormatAmountShort(d.FBigBlind);
  if (d.FAnte > 0) s += "/" + FormatAmountShort(d.FAnte);
  return s;
}

}  // namespace

std::string TableGraphic(TWebFiles& files, const TTableEntry& table) {
  // A running table's own graphic comes first. A tournament shows its final graphic only once a
  // level has begun with one table left and late entry closed, and falls back to TableFinalID when
  // that name is blank.
  if (table.runtime) return table.runtime->Graphic();
  if (!table.tourney) return files.TableImageFor(table.ring.FTableGraphic);
  const TTourneySummary s = table.tourney->Summary();
  const bool final = s.level > 0 && s.tables == 1 && !s.lateOpen;
  if (!final) return files.TableImageFor(table.trny.FTableGraphic);
  return Trim(table.trny.FTableGraphicFinal).empty() ? files.TableFinalID()
                                                      : files.TableImageFor(table.trny.FTableGraphicFinal);
}

namespace {

// A tournament table's stakes: the level's blinds (bets in a limit game)
// and ante; nothing before the first level.
std::string TourneyStakesBanner(const TTableEntry& table) {
  const TBlindLevel b = table.tourney->Summary().blinds;
  // Before the first level all three are 0, and no stakes are shown.
  if (b.smallBlind == 0 && b.bigBlind == 0 && b.ante == 0) return {};
  const auto chips = [](std::int64_t n) { return FormatAmountShort(n * kChip); };
  // A limit game shows the big blind and twice it, so a big blind of 100 shows the amounts of 100
  // and 200 chips, each multiplied by kChip before formatting.
  std::string s = IsFixedLimitGame(table.trny.FGameType) ? chips(b.bigBlind) + "/" + chips(2 * b.bigBlind)
                                                          : chips(b.smallBlind) + "/" + chips(b.bigBlind);
  if (b.ante > 0) s += "/" + chips(b.ante);
  return s;
}

std::string MiddleBanner(const TTableEntry& table, int language) {
  if (table.tourney) {
    const TTourneySummary s = table.tourney->Summary();
    // A tournament shows only a break, or a sync while more than one table remains; a ring table
    // shows a pause, or the waiting text with its minimum start count.
    if (s.status == tsBreak) return Text(LangKey::TableMessageBreak, language);
    if (s.status == tsSync && s.tables > 1) return Text(LangKey::TableMessageSync, language);
    return {};
  }
  if (table.status == rsPaused) return Text(LangKey::TableMessagePause, language);
  if (table.status == rsWaiting) return Text(LangKey::TableMessageStartMin, language, {std::to_string(table.ring.FStartMin)});
  return {};
}

void RequestReconnect(const TSessionTables& ctx, const TPlayerSession& session, const TTableEntry& table) {
  // LoadTable queues this last, after all of the window's packets have been sent.
  TTableRequest r = RequestFor(session, TTableCommand::tcReconnect);
  Queue(ctx, table, std::move(r));
}

// ---- Handlers.

void ProcessOpenTable(const TSessionTables& ctx, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  std::string name = call.Arg("Table");
  const TTableKind kind = KindFromType(call.Arg("Type"));
  // A tournament named without a table number means its first table.
  if (kind == TTableKind::tkTournament && SplitTableKey(name).number == 0) name += " - Table 1";
  auto table = ctx.directory.Find(kind, name);
  if (!table) {
    // An unknown table is logged with the name clipped to the client-text limit, and the client
    // gets no answer.
    session.LogClientError(TPlayerSession::ceOpenTable,
                           "OpenTable error: \"" + ClipText(name, TPlayerSession::kMaxClientText) + "\" (" +
                               std::string(KindLetter(kind)) + ") not found, session ID: " + session.GetID());
    return;
  }
  const auto& def = table->ring;
  // On a permission game either the play or the observe permission lets the window open; without
  // an account nothing is sent.
  if (!def.FPermPlay.empty()) {
    auto acct = Account(session);
    if (!acct) return;
    if (!acct->HasPermission(def.FPermPlay) && !acct->HasPermission(def.FPermObserve))
      return Dialog(session, Text(LangKey::MessageObservePerm, session.GetLanguage()), table->name, kind);
  } else if (def.FPrivateGame && !def.FPassword.empty() && call.Arg("Password") != def.FPassword &&
             !ctx.directory.Seated(kind, table->name, session.GetPlayer())) {
    session.SendPacketText(BadPasswordMessage(table->name, kind, false));
    return;
  }
  LoadTable(ctx, session, *table);
}

void ProcessCloseTable(const TSessionTables& ctx, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const std::string name = call.Arg("Table");
  const TTableKind kind = KindFromType(call.Arg("Type"));
  // Both removals use type and name, the same keys that LoadTable added.
  session.UpdateTables([&](TTableMemberships& tables) { tables.open.Remove(name, KindLetter(kind)); });
  ctx.watchers.Remove(std::string(KindLetter(kind)) + name, session);
  // Closing a ring window with a player logged in also asks the table to unseat them; tournament
  // windows close without leaving.
  if (kind != TTableKind::tkRing || session.GetPlayer().empty()) return;
  if (auto table = ctx.directory.Find(kind, name))
    Queue(ctx, *table, RequestFor(session, TTableCommand::tcUnseatPlayer));
}

void ProcessRequestSeat(const TSessionTables& ctx, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  auto table = RingTable(ctx, call);
  if (!table) return;
  // A malformed seat ends here without a word; only well-formed requests reach the checks below,
  // which do answer with dialogs.
  auto r = Parsed(call, "RequestSeat", *table);
  if (!r) return;
  const int language = session.GetLanguage();
  if (!table->Open()) return Dialog(session, Text(LangKey::MessageTableClosed, language), table->name);
  switch (PlayAccess(ctx, session, *table, call.Arg("Password"), false)) {
    case TAccess::taPermission: return Dialog(session, Text(LangKey::MessagePlayPerm, language), table->name);
    case TAccess::taPassword: return session.SendPacketText(BadPasswordMessage(table->name, table->kind, true));
    case TAccess::taOk: break;
  }
  // Another seat already taken from the same address refuses this one.
  if (table->runtime && table->runtime->SeatedFrom(session.GetIP()))
    return Dialog(session, Text(LangKey::MessageDupeIP, language, {XmlEscape(table->name)}), table->name);
  Queue(ctx, *table, std::move(*r));
}

void ProcessRSVP(const TSessionTables& ctx, const TSessionCall& call) {
  auto table = RingTable(ctx, call);
  if (!table) return;
  auto r = Parsed(call, "RSVP", *table);
  if (!r) return;
  // The seat's profile is attached only here, with the buy-in that seats the player.
  r->profile = ProfileOf(call.session);
  Queue(ctx, *table, std::move(*r));
}

void ProcessLeaveSeat(const TSessionTables& ctx, const TSessionCall& call) {
  if (auto table = RingTable(ctx, call)) Queue(ctx, *table, RequestFor(call.session, TTableCommand::tcUnseatPlayer));
}

void ProcessAddChips(const TSessionTables& ctx, const TSessionCall& call) {
  if (auto t = TourneyTable(ctx, call)) {
    // The tournament takes a rebuy only while rebuys are open, and the
    // add-on only in its period.
    const int language = call.session.GetLanguage();
    // A tournament without rebuy levels answers with a dialog and queues nothing.
    if (t->trny.FRebuyLevels == 0) return Dialog(call.session, Text(LangKey::ChipsNoRebuys, language), t->name, t->kind);
    const int level = t->tourney->Summary().level;
    // Rebuys run in levels 1 to N and the add-on in levels N and N+1, when it has chips. With N =
    // 3, level 3 queues a rebuy and also asks for the add-on.
    if (level >= 1 && level <= t->trny.FRebuyLevels)
      Queue(ctx, *t, RequestFor(call.session, TTableCommand::tcAddChips));
    if (level >= t->trny.FRebuyLevels && level <= t->trny.FRebuyLevels + 1 && t->trny.FAddOnChips > 0)
      t->tourney->AddOn(call.session.GetPlayer());
    return;
  }
  auto table = RingTable(ctx, call);
  if (!table) return;
  // On a ring table the packet's amount or kind is parsed and queued.
  if (auto r = Parsed(call, "AddChips", *table)) Queue(ctx, *table, std::move(*r));
}

void ProcessButton(const TSessionTables& ctx, const TSessionCall& call) {
  auto table = RingTable(ctx, call);
  // A ring table is tried first, then a tournament table.
  if (!table) table = TourneyTable(ctx, call);
  if (!table) return;
  if (auto r = Parsed(call, "Button", *table)) Queue(ctx, *table, std::move(*r));
}

void ProcessSitOut(const TSessionTables& ctx, const TSessionCall& call) {
  auto table = RingTable(ctx, call);
  if (!table) table = TourneyTable(ctx, call);
  if (!table) return;
  if (auto r = Parsed(call, "SitOut", *table)) Queue(ctx, *table, std::move(*r));
}

void ProcessStraddle(const TSessionTables& ctx, const TSessionCall& call) {
  auto table = RingTable(ctx, call);
  // Straddle messages are ignored on tables that do not allow straddling.
  if (!table || !table->ring.FAllowStraddle) return;
  if (auto r = Parsed(call, "Straddle", *table)) Queue(ctx, *table, std::move(*r));
}

void ProcessRunItTwice(const TSessionTables& ctx, const TSessionCall& call) {
  auto table = RingTable(ctx, call);
  if (!table) return;
  if (auto r = Parsed(call, "RunItTwice", *table)) Queue(ctx, *table, std::move(*r));
}

void ProcessMixedChoice(const TSessionTables& ctx, const TSessionCall& call) {
  // MixedChoice looks up a ring table by name whatever the packet's Type says.
  auto table = ctx.directory.Find(TTableKind::tkRing, call.Arg("Table"));
  if (!table) return;
  if (auto r = Parsed(call, "MixedChoice", *table)) Queue(ctx, *table, std::move(*r));
}

// Registration and unregistration for a tournament: its permission, else
// its password; the runner takes (or gives back) the money. A registration
// pays in money, ticket or not, when the client says "IgnoreTicket" exactly
// "Yes" (RegisterPay always does).
void TourneyRegistration(const TSessionTables& ctx, const TSessionCall& call, bool registering, bool pay = false) {
  TPlayerSession& session = call.session;
  auto t = TourneyTable(ctx, call);
  // Without a logged-in player nothing is checked or queued.
  if (!t || session.GetPlayer().empty()) return;
  const int language = session.GetLanguage();
  // The permission to check depends on the direction; when none is set, the tournament's password
  // applies to both.
  const std::string& permission = registering ? t->trny.FPermRegister : t->trny.FPermUnregister;
  if (!permission.empty()) {
    auto acct = Account(session);
    if (!acct || !acct->HasPermission(permission))
      return Dialog(session, Text(registering ? LangKey::MessageRegPerm : LangKey::MessageUnregPerm, language));
  } else if (!t->trny.FPassword.empty() && call.Arg("Password") != t->trny.FPassword) {
    return session.SendPacketText(BadPasswordMessage(t->name, t->kind, false));
  }
  TTableRequest r = RequestFor(session, registering ? TTableCommand::tcRegister : TTableCommand::tcUnregister);
  // The comparison is exact and case-sensitive, unlike the Yes/No flags read in the parser.
  r.ignoreTicket = registering && (pay || call.Arg("IgnoreTicket") == "Yes");
  Queue(ctx, *t, std::move(r));
}

void ProcessRegister(const TSessionTables& ctx, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  if (KindFromType(call.Arg("Type")) != TTableKind::tkRing) return TourneyRegistration(ctx, call, true);
  auto table = RingTable(ctx, call);
  if (!table) return;
  const int language = session.GetLanguage();
  // Unlike RequestSeat, a closed ring table ignores a registration without a dialog.
  if (!table->Open()) return;
  switch (PlayAccess(ctx, session, *table, call.Arg("Password"), false)) {
    case TAccess::taPermission: return Dialog(session, Text(LangKey::MessagePlayPerm, language), table->name);
    case TAccess::taPassword: return session.SendPacketText(BadPasswordMessage(table->name, table->kind, false));
    case TAccess::taOk: break;
  }
  Queue(ctx, *table, RequestFor(session, TTableCommand::tcRegister));
}

void ProcessRegisterPay(const TSessionTables& ctx, const TSessionCall& call) {
  if (KindFromType(call.Arg("Type")) != TTableKind::tkRing) return TourneyRegistration(ctx, call, true, true);
  // On a ring table, RegisterPay is the same as Register.
  ProcessRegister(ctx, call);
}

void ProcessUnregister(const TSessionTables& ctx, const TSessionCall& call) {
  if (KindFromType(call.Arg("Type")) != TTableKind::tkRing) return TourneyRegistration(ctx, call, false);
  // A ring unregistration goes to the table with no checks.
  if (auto table = RingTable(ctx, call)) Queue(ctx, *table, RequestFor(call.session, TTableCommand::tcUnregister));
}

// "" when the player may chat, else the refusal.
std::string ChatBan(const TAccountData& acct, int language) {
  return BanRefusal(acct.Chat(), language, LangKey::MessageChatDisabled, LangKey::MessageChatSuspended);
}

// Flood checking applies only when the maximum, period and penalty are all positive.
bool FloodChecked() {
  return SysVar(vtChatFloodMax).GetiValue() > 0 && SysVar(vtChatFloodPeriod).GetiValue() > 0 &&
         SysVar(vtChatFloodPenalty).GetiValue() > 0;
}

void ProcessChat(const TSessionTables& ctx, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  auto acct = Account(session);
  if (!acct) return;
  const std::string name = call.Arg("Table");
  const TTableKind kind = KindFromType(call.Arg("Type"));
  const int language = session.GetLanguage();
  if (!SysOn(vtTableChat)) return Dialog(session, Text(LangKey::MessageTableChatDisabled, language), name, kind);
  if (const std::string ban = ChatBan(*acct, language); !ban.empty()) return Dialog(session, ban, name, kind);
  // Because of the &&, FloodCheck runs only while flood checking is on.
  const bool flooding = FloodChecked() && !acct->FloodCheck();
  const bool seated = ctx.directory.Seated(kind, name, session.GetPlayer());
  const TAccountProfile profile = acct->Profile();
  const std::string title = SysOn(vtChatTitle) ? std::string(Trim(profile.title)) : std::string();
  // A seated player's first profile colour, an observer's second, with a blank colour replaced by
  // the matching system setting.
  std::string color = seated ? profile.chatColor1 : profile.chatColor2;
  if (Trim(color).empty()) color = Setting(seated ? vtChatColorPlayer : vtChatColorObserver);
  // The session's own gate for seated players or observers can still refuse with a dialog text.
  const std::string refusal = seated ? session.AllowPlayerChat(*acct, name, KindLetter(kind))
                                     : session.AllowObserverChat(*acct, name, KindLetter(kind));
  if (!refusal.empty()) return Dialog(session, refusal, name, kind);
  const std::string player = session.GetPlayer();
  const auto watchers = ctx.watchers.Of(std::string(KindLetter(kind)) + name);
  // When flooding, every registered watcher gets a system line in its own language naming the
  // player, and the typed text is dropped.
  if (flooding) {
    const std::string systemColor = Setting(vtChatColorSystem);
    for (const auto& s : watchers) {
      const int l = s->GetLanguage();
      s->SendPacketText(ChatMessage(name, kind, systemColor, "", false, LangText(LangKey::ReservedSystem, l),
                                    Text(LangKey::MessageChatFlood, l, {player})));
    }
    return;
  }
  // Chat is shown as markup: what the player typed is escaped, and a line
  // break could never reach a history line.
  const std::string text = ApplyEmoticons(FilterProfanity(Cut(Trim(call.Arg("Text")), kMaxChat)));
  if (Trim(text).empty()) return;
  const std::string message = ChatMessage(name, kind, color, title, seated, player, XmlEscape(text));
  // One message for all, sent only to watchers whose window is still open.
  for (const auto& s : watchers)
    if (s->IsTableOpen(name, KindLetter(kind))) s->SendPacketText(message);
  if (SysOn(vtHistoryChat)) {
    TTableRequest r = RequestFor(session, TTableCommand::tcChat);
    // The table gets the filtered text before XML escaping, and only while chat is kept in hand
    // histories.
    r.text = text;
    ctx.directory.Request(kind, name, std::move(r));
  }
}

}  // namespace

std::string TableBanners(const TTableEntry& table, int language) {
  const TRingDefinition& def = table.ring;
  // The game name comes from the ring definition's game type in the given language.
  return TableBannersMessage(table.name, table.kind, GameDisplayName(def.FGameType, language, LangLookup),
                             MiddleBanner(table, language),
                             table.tourney ? TourneyStakesBanner(table) : StakesBanner(def));
}

std::string PersonalTableMessage(const TTableDirectory& directory, const TPlayerSession& session,
                                 const TTableEntry& table) {
  const std::string player = session.GetPlayer();
  const int language = session.GetLanguage();
  // A tournament seats its players itself: the others are told to register.
  if (table.kind == TTableKind::tkTournament)
    return !player.empty() && directory.Seated(table.kind, table.name, player)
               ? std::string()
               : Text(LangKey::TableMessageRegister, language);
  // A ring table that is not running asks for a click.
  if (!table.runtime) return Text(LangKey::TableMessageClick, language);
  if (!player.empty() && directory.Seated(table.kind, table.name, player)) return {};
  const int position = player.empty() ? 0 : table.runtime->WaitingPosition(player);
  if (position > 0) return Text(LangKey::TableMessagePosition, language, {std::to_string(position)});
  // A player not seated and not on the list is told to join once every seat is taken. For example,
  // with 9 of 9 seats filled they get the join text, and at 8 of 9 the click text.
  if (table.runtime->Counts().seated >= table.ring.FSeats) return Text(LangKey::TableMessageJoin, language);
  return Text(LangKey::TableMessageClick, language);
}

void LoadTable(const TSessionTables& ctx, TPlayerSession& session, const TTableEntry& table, bool beep) {
  const auto& def = table.ring;
  const int language = session.GetLanguage();
  const std::string_view type = KindLetter(table.kind);
  // The window counts as open before anything is sent, so the table's messages that follow reach
  // this session.
  session.UpdateTables([&](TTableMemberships& tables) { tables.open.Add(table.name, type); });
  // Registering needs the session's owner and a live reference; without them the window still
  // loads, but the session is not a watcher.
  if (auto owner = session.Owner())
    if (auto ref = owner->Get(session.GetID())) ctx.watchers.Add(table.Key(), ref.Shared());

  TOpenTableValues v;
  v.table = table.name;
  v.kind = table.kind;
  v.game = def.FGameType;
  // The first matching test wins, and any other game is labelled "No Limit".
  v.limit = std::string(IsFixedLimitGame(def.FGameType) ? "Limit" : IsPotLimitGame(def.FGameType) ? "Pot Limit"
                        : IsCapLimitGame(def.FGameType)  ? "Cap Limit"
                                                         : "No Limit");
  v.mix = def.FMixedList;
  // The image the client asks for by name, never the file's path.
  v.graphic = TableGraphic(ctx.files, table);
  v.onColor = Trim(def.FTableColorOn).empty() ? Setting(vtTableTextColorOn) : def.FTableColorOn;
  v.offColor = Trim(def.FTableColorOff).empty() ? Setting(vtTableTextColorOff) : def.FTableColorOff;
  v.straddle = def.FAllowStraddle;
  v.primary = def.FPrimaryCurrency;
  v.minChip = EffectiveSmallestChip(def.FSmallestChip);
  v.beep = beep;
  if (table.tourney) {
    // The window offers resigning only where the tournament allows it.
    v.canResign = table.trny.FCanResign;
    v.onBreak = table.tourney->Summary().status == tsBreak;
    // What the Chips button's rebuy or add-on costs.
    v.rebuyFee = table.trny.FRebuyCost + table.trny.FRebuyFee;
  }
  session.SendPacketText(OpenTableMessage(v));
  // The state comes from the running table, else from a numbered tournament table; with neither,
  // or with an empty state, no state packet is sent.
  const auto state = table.runtime                       ? table.runtime->TableSnapshot()
                     : table.tourney && table.number > 0 ? table.tourney->TableState(table.number)
                                                         : nullptr;
  if (state && !state->empty()) session.SendPacketText(TableStateMessage(table.name, table.kind, *state, std::nullopt));
  if (table.kind == TTableKind::tkTournament && table.tourney) {
    const auto hooks = SessionHooks();
    // Without a tournamentInfo hook, the packet sent is an empty string.
    session.SendPacketText(hooks->tournamentInfo ? hooks->tournamentInfo(table.tourney->Name(), table.name, language)
                                                 : std::string());
  } else
    session.SendPacketText(RingInfoMessage(def, language, "Table"));
  session.SendPacketText(TableBanners(table, language));
  session.SendPacketText(
      TableMessageMessage(table.name, table.kind, PersonalTableMessage(ctx.directory, session, table)));
  session.SendPacketText(TableHeaderMessage(table.name, table.kind,
                                            table.runtime                       ? table.runtime->HandNumber()
                                            : table.tourney && table.number > 0 ? table.tourney->TableHand(table.number)
                                                                                : std::string()));
  if (def.FAllowStraddle) {
    bool straddle = false;
    const std::string player = session.GetPlayer();
    // The flag comes from the player's own seat, the last match winning; anyone unseated gets
    // false.
    if (table.runtime && !player.empty())
      for (const auto& seat : table.runtime->Seats())
        if (AsciiEqualsNoCase(seat.player, player)) straddle = seat.straddle;
    session.SendPacketText(StraddleMessage(table.name, table.kind, straddle));
  }
  RequestReconnect(ctx, session, table);
}

void LoadSeated(const TSessionTables& ctx, TPlayerSession& session) {
  const std::string player = session.GetPlayer();
  if (player.empty()) return;
  // Each table the directory seats the player at is loaded as if opened, without a beep.
  for (const auto& table : ctx.directory.SeatedTables(player)) LoadTable(ctx, session, table);
}

void BindTableRequests(TSessionTables tables) {
  TSessionHandlers& h = SessionHandlers();
  // Each handler captures its own copy of the tables context.
  h.Bind("OpenTable", [tables](const TSessionCall& call) { ProcessOpenTable(tables, call); });
  h.Bind("CloseTable", [tables](const TSessionCall& call) { ProcessCloseTable(tables, call); });
  h.Bind("RequestSeat", [tables](const TSessionCall& call) { ProcessRequestSeat(tables, call); });
  h.Bind("RSVP", [tables](const TSessionCall& call) { ProcessRSVP(tables, call); });
  h.Bind("LeaveSeat", [tables](const TSessionCall& call) { ProcessLeaveSeat(tables, call); });
  h.Bind("AddChips", [tables](const TSessionCall& call) { ProcessAddChips(tables, call); });
  h.Bind("Button", [tables](const TSessionCall& call) { ProcessButton(tables, call); });
  h.Bind("SitOut", [tables](const TSessionCall& call) { ProcessSitOut(tables, call); });
  h.Bind("Straddle", [tables](const TSessionCall& call) { ProcessStraddle(tables, call); });
  h.Bind("RunItTwice", [tables](const TSessionCall& call) { ProcessRunItTwice(tables, call); });
  h.Bind("MixedChoice", [tables](const TSessionCall& call) { ProcessMixedChoice(tables, call); });
  h.Bind("Register", [tables](const TSessionCall& call) { ProcessRegister(tables, call); });
  h.Bind("RegisterPay", [tables](const TSessionCall& call) { ProcessRegisterPay(tables, call); });
  h.Bind("Unregister", [tables](const TSessionCall& call) { ProcessUnregister(tables, call); });
  h.Bind("Chat", [tables](const TSessionCall& call) { ProcessChat(tables, call); });
  // Sessions reach LoadSeated only through this hook.
  UpdateSessionHooks([tables](TSessionHooks& hooks) {
    hooks.loadSeated = [tables](TPlayerSession& session) { LoadSeated(tables, session); };
  });
}

}  // namespace vl
