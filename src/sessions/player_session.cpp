/*
 * Implements the player session declared in the header: the narrow getters, the outgoing path, the
 * thread-local batching of wake-ups, the dispatch of incoming packets, the handshake,
 * reconnection, disconnection and the chat and duplicate checks. A message is built as a JSON
 * object, wrapped once in a shared string, queued into the outbox under a shared Lock, and the
 * connection is then woken; the transport's pass comes back through QueueSendSome, which writes
 * only if it is still the current connection. Incoming packets are cleaned, matched to a handler
 * by their Response, held to a rising packet number and gated by login before the handler runs.
 * Reconnection takes two steps: SetReconnection records the claimant, then ProcessReconnect checks
 * its credentials and swaps the connection in.
 */
#include "sessions/player_session.h"

#include <algorithm>
#include <charconv>

#include "accounts/account_data.h"
#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "core/helpers/net.h"
#include "tables/table_key.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "rules/random.h"
#include "sessions/player_sessions.h"
#include "sessions/player_text.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "web/connect/blacklist.h"

namespace vl {

namespace {

std::string Quote(std::string_view text) { return JsonQuote(text); }
// Setting reads a system variable as text; QuotedSetting turns it into a JSON string value for the
// handshake message.
std::string Setting(TVarType vt) { return SysVar(vt).GetsValue(); }
std::string QuotedSetting(TVarType vt) { return Quote(Setting(vt)); }

// A whole decimal number, else 0 (a missing or malformed packet number
// counts as 0).
std::int64_t ParseInt64(std::string_view text) { return ParseWhole(text, {.trim = true}).value_or(0); }

// How many errors of a kind a connection logs, and how its count is named.
struct TClientErrorKind {
  int logged;
  std::string_view counted;
};
// Indexed by TClientError, so the rows must stay in enum order: ceOutOfSequence logs
// kLoggedClientErrors (5), and the two table-not-found kinds log 1 each. A new kind needs a row
// here at the same position.
constexpr TClientErrorKind kClientErrorKinds[TPlayerSession::ceKindCount] = {
    {TPlayerSession::kLoggedClientErrors, "errors"},
    {1, "OpenTable errors (table not found)"},
    {1, "TableInfo errors (table not found)"},
};

}  // namespace

// FReconKey is drawn once, sent to the client in the Session message and compared by
// ProcessReconnect, so it stays the same across reconnects.
TPlayerSession::TPlayerSession(std::weak_ptr<TPlayerSessions> owner, TWsConnectionPtr connection,
                               std::string proxyIP, std::string ip, std::string id)
    : owner_(std::move(owner)),
      FID(std::move(id)),
      FIP(std::move(ip)),
      FProxyIP(std::move(proxyIP)),
      FReconKey(RandomHex(10)),
      FCreated(NowLocal()),
      FConnection(std::move(connection)) {
  // A session that never runs a command still has a last action time, its creation.
  identity_.lastAction = FCreated;
}

TPlayerSession::~TPlayerSession() {
  try {
    // Closes the connection only if it is still open. FConnection is null after a kill, a refused
    // handshake or a disconnect, so nothing is closed in those cases.
    if (FConnection && FConnection->IsOpen()) FConnection->Close(false);
  } catch (...) {
    // Nothing may escape a destructor; the connection ends on its own.
  }
}

// ---- Identity and connection state.

TSessionIdentity TPlayerSession::Identity() const {
  // Returns a copy, so the caller uses the identity after the shared lock is gone.
  std::shared_lock lock(Lock);
  return identity_;
}

std::string TPlayerSession::GetPlayer() const {
  std::shared_lock lock(Lock);
  return identity_.player;
}

int TPlayerSession::GetLanguage() const {
  std::shared_lock lock(Lock);
  return identity_.language;
}

TWsConnectionPtr TPlayerSession::GetConnection() const {
  std::shared_lock lock(Lock);
  return FConnection;
}

TDateTime TPlayerSession::GetDisconnected() const {
  std::shared_lock lock(Lock);
  return FDisconnected;
}

std::int64_t TPlayerSession::GetLastPNum() const {
  std::shared_lock lock(Lock);
  return FLastPNum;
}

std::int64_t TPlayerSession::GetPacketsIn() const {
  std::shared_lock lock(Lock);
  return FPacketsIn;
}

bool TPlayerSession::IsConnected() const {
  std::shared_lock lock(Lock);
  // Both conditions are needed. SendKillMessage clears FConnection without setting FDisconnected,
  // and Disconnected sets FDisconnected, so either case counts as not connected.
  return FConnection && FDisconnected == 0;
}

TWsConnectionPtr TPlayerSession::LiveConnection() const {
  std::shared_lock lock(Lock);
  // Returns a copy of the shared pointer, so the caller can write to the connection after Lock is
  // released and the connection outlives a concurrent reset.
  return FDisconnected == 0 ? FConnection : nullptr;
}

bool TPlayerSession::IsCurrent(const IWsConnection& via) const {
  // Takes no lock itself: callers must already hold Lock. The check compares the address of via
  // with the held connection, so an old connection that is still running its pass does not match
  // after a reconnect.
  return FDisconnected == 0 && FConnection && FConnection.get() == &via;
}

std::string TPlayerSession::AddressText() const { return AddressWithProxy(FIP, FProxyIP); }

// Null once the registry has been destroyed, since only a weak pointer is kept.
std::shared_ptr<TPlayerSessions> TPlayerSession::Owner() const { return owner_.lock(); }

// ---- Outgoing.

bool TPlayerSession::QueueSend(IWsConnection& via) { return QueueSendSome(via, 1) == 1; }

// Returns how many texts the connection took. For example, with most = 5 and three texts queued,
// the outbox writes those three and the result is 3. When nothing is queued and no keep-alive is
// due, nothing is attempted and 0 is returned without a tick.
unsigned TPlayerSession::QueueSendSome(IWsConnection& via, unsigned most) {
  TPlayerOutbox::TPass pass;
  {
    // Held across the writes: a reconnect waits until they are done, so an
    // old connection never writes what was queued for the new one.
    std::shared_lock lock(Lock);
    if (!IsCurrent(via)) return 0;
    pass = outbox_.Send(via, most);
  }
  if (!pass.attempted) return 0;
  // The activity tick and the connections-view refresh happen once per batch, after both locks
  // have been released.
  via.Tick();
  ConnectionsUpdate().QueueAdd("Ref", FID);
  return pass.written;
}

// Writes to the connection directly, bypassing the outbox, so its text is not ordered with queued
// texts and does not count toward PacketsOut. An exception derived from std::exception is reported
// as false.
bool TPlayerSession::SendString(std::string_view text) {
  auto connection = LiveConnection();
  if (!connection) return false;
  try {
    return connection->SendText(text);
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// The wake-ups held on this thread, each connection once.
struct THeldWakes {
  // The nesting depth of holds on this thread; only the step from 1 to 0 delivers.
  int depth = 0;
  // Each connection appears once, because Wake checks before adding.
  std::vector<TWsConnectionPtr> connections;
};
thread_local THeldWakes tHeldWakes;

}  // namespace

void HoldSessionWakes() { ++tHeldWakes.depth; }

void DeliverHeldSessionWakes() {
  // Swapped out first: a wake may run code that queues (and holds) again.
  std::vector<TWsConnectionPtr> held;
  held.swap(tHeldWakes.connections);
  for (const auto& connection : held) connection->Wake();
  held.clear();
  // If a wake queued new held entries, the list is not empty again and the swap is skipped, so
  // those entries wait for the next delivery instead of being lost.
  if (tHeldWakes.connections.empty()) tHeldWakes.connections.swap(held);  // keeps the capacity
}

void ReleaseSessionWakes() {
  // A release without a matching hold is ignored, so depth never goes below zero.
  if (tHeldWakes.depth <= 0) return;
  if (--tHeldWakes.depth == 0) DeliverHeldSessionWakes();
}

void TPlayerSession::Wake() const {
  auto connection = LiveConnection();
  if (!connection) return;
  if (tHeldWakes.depth > 0) {
    auto& held = tHeldWakes.connections;
    // A linear search keeps each connection once per hold, however many messages are queued to it.
    if (std::find(held.begin(), held.end(), connection) == held.end()) held.push_back(std::move(connection));
    return;
  }
  connection->Wake();
}

// ---- Messages.

void TPlayerSession::SendPacket(const TNameValues& entries) {
  // An empty list queues nothing and wakes nothing.
  if (entries.empty()) return;
  SendPacketText(JsonObject(entries));
}

void TPlayerSession::SendPacketText(std::string text) {
  SendPacketShared(std::make_shared<const std::string>(std::move(text)));
}

// A null text, a disconnected session or a full outbox drops the text silently. Wake follows only
// a text that was really queued, and it runs after Lock is released.
void TPlayerSession::SendPacketShared(std::shared_ptr<const std::string> text) {
  if (!text) return;
  {
    std::shared_lock lock(Lock);
    if (FDisconnected != 0 || !FConnection) return;
    if (!outbox_.Add(std::move(text))) return;
  }
  Wake();
}

void TPlayerSession::SendMessage(std::string_view title, std::string_view text, std::string_view type,
                                 std::string_view table) {
  // Values must already be JSON: literals carry their own quotes and texts go through Quote.
  SendPacket({{"Command", "\"Message\""},
              {"Title", Quote(title)},
              {"Text", Quote(text)},
              {"Table", Quote(table)},
              {"Type", Quote(type)}});
}

void TPlayerSession::SendLoginError(std::string_view text, bool redirect) {
  SendPacket({{"Command", "\"Login\""},
              {"Status", "\"Error\""},
              {"Text", Quote(text)},
              {"Redirect", Quote(redirect ? "Yes" : "No")}});
}

void TPlayerSession::SendValidation() { SendPacket({{"Command", "\"ValidateAccount\""}}); }

void TPlayerSession::BadPassword(std::string_view table, std::string_view type, bool local) {
  SendPacket({{"Command", "\"BadPassword\""},
              {"Table", Quote(table)},
              {"Type", Quote(type)},
              {"Local", Quote(local ? "Yes" : "No")}});
}

// A unique lock, so no write by QueueSendSome is in progress when the connection is taken. Later,
// Disconnected finds FConnection no longer matching and returns early, so no disconnect event or
// error counts are logged for this connection.
void TPlayerSession::SendKillMessage(std::string_view text) {
  TWsConnectionPtr connection;
  {
    std::unique_lock lock(Lock);
    if (FDisconnected != 0 || !FConnection) return;
    // The connection closes on its own a second after the message; the
    // session lets go of it so that nothing here cuts that second short.
    connection = std::move(FConnection);
    FConnection.reset();
  }
  // Sent outside Lock and past the queue: queued texts are never written, because IsCurrent fails
  // from now on.
  connection->SendKillMessage(text);
  RemoveFromRegistry();
}

void TPlayerSession::RemoveFromRegistry() {
  if (auto owner = Owner()) owner->Remove(*this);
}

// ---- Incoming.

void TPlayerSession::ProcessPacket(const TNameValues& raw, const TWsConnectionPtr& via) {
  // Cleaned before the lookup, so handlers only see the cleaned packet. A Response with no handler
  // gives a command with an empty name.
  const TNameValues packet = CleanPlayerPacket(raw);
  const std::string response = packet.Value("Response");
  const TSessionCommand command = SessionHandlers().Find(response);
  const bool isSession = !command.name.empty() && command.need == TSessionNeed::snFirstMessage;
  const bool isReconnect = !command.name.empty() && command.need == TSessionNeed::snReconnect;

  // The client learns the ID only from the Session message, so every packet except the handshake
  // must carry one.
  if (packet.Value("ID").empty() && !isSession) return;
  {
    std::shared_lock lock(Lock);
    // A packet from any connection other than the current one is dropped, except a Reconnect,
    // which arrives on the claimant's new connection.
    if (via != FConnection && !isReconnect) return;
  }

  if (isSession) {
    // Only the first message of the connection: a later one would reset the
    // packet number and let old messages be replayed.
    std::unique_lock lock(Lock);
    // The handshake is not counted or numbered here; ProcessSession sets FLastPNum and FPacketsIn
    // to 1.
    if (handshakeSeen_) return;
    handshakeSeen_ = true;
  } else {
    // For example, with FLastPNum 7, PNum 8 is accepted, while 8 again or 5 is logged and dropped.
    // A missing PNum parses as 0 and is never above 0, so it is always out of sequence.
    const std::int64_t pnum = ParseInt64(packet.Value("PNum"));
    bool inSequence;
    std::string player;
    {
      std::unique_lock lock(Lock);
      // Every numbered packet counts here, refused ones included.
      ++FPacketsIn;
      inSequence = pnum > FLastPNum;
      if (inSequence) {
        // A claim from another connection moves the numbering only once it
        // is accepted, so a refused claim cannot block the real client.
        if (isReconnect && via != FConnection)
          claimPNum_ = pnum;
        else
          FLastPNum = pnum;
      }
      // Copied under the lock so the log line can be built after it is released.
      player = identity_.player;
    }
    if (!inSequence) {
      LogClientError(ceOutOfSequence,
                     "Out of sequence packet (" + std::to_string(pnum) + ") received from " + player + ", IP " + FIP);
      return;
    }
  }

  // An unknown Response runs nothing and leaves lastAction alone, but it still refreshes the
  // connections view.
  if (!command.name.empty()) {
    bool allowed = true;
    // snFirstMessage, snReconnect and any other need are always allowed here; those handlers check
    // for themselves.
    switch (command.need) {
      case TSessionNeed::snLogin:
        allowed = !GetPlayer().empty();
        break;
      case TSessionNeed::snLoginOrLurkers:
        allowed = !GetPlayer().empty() || SysVar(vtAllowLurkers).GetbValue();
        break;
      case TSessionNeed::snLoginAndSetting:
        allowed = !GetPlayer().empty() && SysVar(command.setting).GetbValue();
        break;
      default:
        break;
    }
    if (allowed && command.handler) {
      try {
        command.handler(TSessionCall{*this, packet, via});
      } catch (const std::exception& e) {
        LogData().AddError("ProcessPacket error: " + std::string(e.what()) + ", ID=" + FID + ", Response=" + response);
        // Rethrown after logging, so the transport sees the failure and closes the connection.
        throw;
      }
    }
    UpdateIdentity([now = NowLocal()](TSessionIdentity& identity) { identity.lastAction = now; });
  }
  ConnectionsUpdate().QueueAdd("Ref", FID);
}

void TPlayerSession::SetReconnection(const TWsConnectionPtr& via) {
  // ProcessReconnect completes a claim only from this exact connection; a newer claim replaces an
  // older one.
  std::unique_lock lock(Lock);
  FReconnection = via;
}

// For example, out-of-sequence packets 1 to 5 are each logged, and the fifth also logs the notice;
// from the sixth on they are only counted. For a kind that logs 1, the first is logged and no
// notice follows, because logged > 1 is false.
void TPlayerSession::LogClientError(TClientError kind, std::string_view text) {
  int count;
  {
    std::unique_lock lock(Lock);
    count = ++clientErrors_[kind];
  }
  const int logged = kClientErrorKinds[kind].logged;
  if (count <= logged) LogData().AddError(text);
  if (count == logged && logged > 1)
    LogData().AddError("Further errors caused by session " + FID + " (IP " + FIP +
                       ") are counted and logged when it disconnects");
}

// PlayerLock is taken before Lock, as the header's lock order requires. A via that is not the
// current connection, such as one replaced by a reconnect, changes nothing.
void TPlayerSession::Disconnected(IWsConnection& via) {
  std::lock_guard guard(PlayerLock);
  std::string player, pc;
  int unlogged[ceKindCount] = {};
  {
    std::unique_lock lock(Lock);
    if (!FConnection || FConnection.get() != &via) return;
    FConnection.reset();
    identity_.status = "Discon";
    FDisconnected = NowLocal();
    player = identity_.player;
    pc = identity_.pc;
    for (int kind = 0; kind < ceKindCount; ++kind) {
      // For example, 9 out-of-sequence errors against 5 logged leaves 4 to report. The counts
      // reset, so a reconnected session starts fresh.
      unlogged[kind] = std::max(0, clientErrors_[kind] - kClientErrorKinds[kind].logged);
      clientErrors_[kind] = 0;
    }
  }
  // Logging happens outside Lock; only kinds above their limit are reported.
  for (int kind = 0; kind < ceKindCount; ++kind)
    if (unlogged[kind] > 0)
      LogData().AddError("Session " + FID + " (IP " + FIP + ") caused " + std::to_string(unlogged[kind]) + " more " +
                         std::string(kClientErrorKinds[kind].counted) + " that were not logged");
  ConnectionsUpdate().QueueAdd("Ref", FID);
  LogData().AddEvent("Connect",
                     (player.empty() ? "IP " + FIP : player) + " disconnects session " + FID + ", PC " + pc);
}

// ---- Handshake and reconnection.

TNameValues TPlayerSession::LanguageMessage() const {
  const int language = GetLanguage();
  TNameValues m;
  m.Add("Command", "\"Language\"");
  m.Add("Language", std::to_string(language));
  m.Add("Languages", std::to_string(EnabledLanguageCount()));
  m.Add("FontFamily", Quote(TGlobalVar::FontFamily(language)));
  Languages().AppendSessionCaptions(m, language);
  return m;
}

TNameValues TPlayerSession::SessionMessage() const {
  // "Yes" only when both settings are on, such as the secondary currency being enabled and its own
  // option.
  const auto both = [](TVarType a, TVarType b) {
    return Quote(SysVar(a).GetbValue() && SysVar(b).GetbValue() ? "Yes" : "No");
  };
  const auto trimmed = [](TVarType vt) { return Quote(Trim(Setting(vt))); };
  TNameValues m;
  m.Add("Command", "\"Session\"");
  m.Add("ID", Quote(FID));
  m.Add("Site", QuotedSetting(vtSiteName));
  m.Add("Email", QuotedSetting(vtSiteEmail));
  m.Add("Web", QuotedSetting(vtWebSite));
  m.Add("AudioCrc", Quote(FormatHex8(GlobalVar().AudioCheckSum())));
  m.Add("ImageCrc", Quote(FormatHex8(GlobalVar().ImageCheckSum())));
  m.Add("Avatars", std::to_string(GlobalVar().AvatarCount()));
  const std::pair<const char*, TVarType> colors[] = {
      {"BackgroundColor", vtClientColorBackground},   {"WindowColor", vtClientColorWindow},
      {"WindowTextColor", vtClientColorWindowText},   {"ButtonColor", vtClientColorButton},
      {"ButtonBorderColor", vtClientColorButtonBorder}, {"ButtonTextColor", vtClientColorButtonText},
      {"ButtonDisabledColor", vtClientColorButtonDisabled}, {"ListColor", vtClientColorList},
      {"ListTextColor", vtClientColorListText},       {"ListDisabledColor", vtClientColorListDisabled},
  };
  // Each colour setting is sent as a JSON string under its client name.
  for (const auto& [name, vt] : colors) m.Add(name, QuotedSetting(vt));
  m.Add("SeatEmptyOpacity", QuotedSetting(vtSeatEmptyOpacity));
  m.Add("SeatOpacity", QuotedSetting(vtSeatOpacity));
  m.Add("RealNameEnable", QuotedSetting(vtRealNameEnable));
  m.Add("LocationEnable", QuotedSetting(vtLocationEnable));
  m.Add("GenderEnable", QuotedSetting(vtGenderEnable));
  m.Add("CustomMouseOver", QuotedSetting(vtClientCustom1));
  m.Add("Lurking", QuotedSetting(vtAllowLurkers));
  m.Add("LobbyChat", QuotedSetting(vtLobbyChat));
  m.Add("NewAccounts", QuotedSetting(vtAllowNewAccounts));
  m.Add("AccountChanges", QuotedSetting(vtAllowAccountChanges));
  m.Add("CanSuspend", QuotedSetting(vtAllowSuspend));
  m.Add("BalanceResets", QuotedSetting(vtAllowBalanceResets));
  m.Add("BalanceResets2", both(vtSecondaryCurrency, vtAllowBalanceResets2));
  m.Add("ChipTransfers", QuotedSetting(vtAllowTransfers));
  m.Add("ChipTransfers2", both(vtSecondaryCurrency, vtAllowTransfers2));
  m.Add("PasswordRecovery", QuotedSetting(vtAllowPasswordRecovery));
  m.Add("ValidateEmails", QuotedSetting(vtValidateEmails));
  m.Add("ProfileURL", trimmed(vtPlayerProfileURL));
  m.Add("AccountURL", trimmed(vtPlayerAccountURL));
  m.Add("ReconKey", Quote(FReconKey));
  m.Add("TicketsMenu", QuotedSetting(vtTicketsMenu));
  m.Add("PermissionsMenu", QuotedSetting(vtPermissionsMenu));
  m.Add("PrimaryMask", QuotedSetting(vtFormatPrimary));
  m.Add("SecondaryMask", QuotedSetting(vtFormatSecondary));
  m.Add("Secondary", QuotedSetting(vtSecondaryCurrency));
  // Fixed values: the client always gets these four the same.
  m.Add("RemoveAbout", "\"No\"");
  m.Add("BackgroundGraphic", "\"Default\"");
  m.Add("BackgroundLink", "\"\"");
  m.Add("BackgroundTile", "\"No\"");
  return m;
}

void TPlayerSession::ProcessSession(const TNameValues& packet, const TWsConnectionPtr& via,
                                    const TBlacklist& blacklist) {
  // The language is stored first, so every kill message below is sent in the client's language.
  const int language = ResolveLanguage(static_cast<int>(ParseInt64(packet.Value("Language"))));
  UpdateIdentity([language](TSessionIdentity& identity) { identity.language = language; });

  if (packet.Value("SitePassword") != Setting(vtSitePassword))
    return SendKillMessage(LangText(LangKey::SitePWIncorrect, language));

  // The machine identifier is kept and shown; no real one is long.
  const std::string pc = ClipText(packet.Value("PC"), kMaxClientText);
  UpdateIdentity([&pc](TSessionIdentity& identity) { identity.pc = pc; });

  // Checks the address and the machine before anything else is accepted; a match kills the
  // connection with the banned text.
  if (blacklist.Match("", FIP, pc)) {
    LogData().AddEvent("Login", "Connection denied to IP " + AddressText() + ", PC " + pc + " due to blacklisting");
    return SendKillMessage(LangText(LangKey::AccountBanned, language));
  }

  const std::string version = packet.Value("Version");
  // Needs an exact string match with kClientVersion; the logged client version is clipped.
  if (version != kClientVersion) {
    LogData().AddError("Connection denied to " + AddressText() + " due to client/server version mismatch (" +
                       ClipText(version, kMaxClientText) + "/" + std::string(kClientVersion) + ")");
    return SendKillMessage(LangText(LangKey::MessageMismatch, language));
  }

  // The handshake must carry PNum 1. Otherwise the connection is closed without a kill message and
  // the session leaves the registry.
  if (ParseInt64(packet.Value("PNum")) != 1) {
    LogData().AddEvent("Connect", "Connection denied to " + AddressText() + " due to invalid packet number");
    {
      std::unique_lock lock(Lock);
      FConnection.reset();
    }
    if (via) via->Close(true);
    // Nobody learnt this session's key, so nobody could ever reclaim it.
    RemoveFromRegistry();
    return;
  }

  {
    std::unique_lock lock(Lock);
    // The numbering starts at 1, so the next packet must carry at least 2.
    FLastPNum = 1;
    FPacketsIn = 1;
  }
  ConnectionsUpdate().QueueAdd("Add", FID);

  const LangKey customCaptions[] = {LangKey::AccountCustom1, LangKey::AccountCustom2, LangKey::AccountCustom3,
                                    LangKey::AccountCustom4, LangKey::AccountCustom5};
  const TVarType customFields[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5};
  // Refreshes the five custom field captions from their settings before the handshake messages are
  // built.
  for (int i = 0; i < 5; ++i)
    Lang(customCaptions[i]).SetValue(0, std::string(Trim(Setting(customFields[i]))));

  // Language goes first, then Session; both pass through the outbox in this order.
  SendPacket(LanguageMessage());
  SendPacket(SessionMessage());

  // With lurkers allowed, the lobby lists are queued before any login.
  if (SysVar(vtAllowLurkers).GetbValue()) {
    const auto hooks = SessionHooks();
    if (hooks->queueRingGameLobby) hooks->queueRingGameLobby(*this);
    if (hooks->queueTournamentLobby) hooks->queueTournamentLobby(*this);
    if (hooks->queueLoginsList) hooks->queueLoginsList(*this);
    UpdateIdentity([](TSessionIdentity& identity) { identity.logStage = 2; });
  }
  LogData().AddEvent("Connect", "Connection " + FID + " accepted from IP " + AddressText() + ", PC " + pc);
}

void TPlayerSession::ProcessReconnect(const TNameValues& packet, const TWsConnectionPtr& via) {
  std::string player, seed;
  {
    std::shared_lock lock(Lock);
    // Only the connection that claimed the session may complete the claim.
    if (!via || FReconnection != via) return;
    player = identity_.player;
    seed = identity_.seed;
  }
  // The player name and reconnection key must match. A logged-in player must also send PWHash
  // equal to Sha256Hex(seed + FID); a session with no player needs only the key.
  const bool accepted = packet.Value("Player") == player && packet.Value("ReconKey") == FReconKey &&
                        (player.empty() || packet.Value("PWHash") == Sha256Hex(seed + FID));
  if (!accepted) {
    {
      std::unique_lock lock(Lock);
      // Checked again under the exclusive lock, since a newer claim may have replaced this one in
      // the meantime.
      if (FReconnection == via) FReconnection.reset();
    }
    LogData().AddError("Invalid reconnect attempt from " + via->PeerIP());
    // The claimant's connection only: the session stays with its owner.
    via->SendKillMessage(LangText(LangKey::MessageConnectionError, GetLanguage()));
    return;
  }

  TWsConnectionPtr previous;
  {
    std::lock_guard guard(PlayerLock);
    {
      std::unique_lock lock(Lock);
      previous = std::move(FConnection);
      FConnection = via;
      FReconnection.reset();
      // Texts queued for the old connection are dropped; the refresh hooks below resend the lists.
      outbox_.Clear();
      identity_.status = "Ok";
      FDisconnected = 0;
      // For example, with FLastPNum 10 and a claim carrying 12, the numbering moves to 12 and the
      // next packet must carry at least 13.
      if (claimPNum_ > FLastPNum) FLastPNum = claimPNum_;
    }
    via->BindSession(FID);
    LogData().AddEvent("Connect", (player.empty() ? "IP " + FIP : player) + " reconnects session " + FID);
    ConnectionsUpdate().QueueAdd("Ref", FID);
  }
  // A connection the server still believed open is stale now.
  if (previous && previous != via) previous->Close(false);

  if (!player.empty() || SysVar(vtAllowLurkers).GetbValue()) {
    const auto hooks = SessionHooks();
    if (hooks->refreshLogins) hooks->refreshLogins(*this);
    if (hooks->queueRingGameLobby) hooks->queueRingGameLobby(*this);
    if (hooks->queueTournamentLobby) hooks->queueTournamentLobby(*this);
    SendPacket({{"Command", "\"RefreshTables\""}});
  }
}

void TPlayerSession::ProcessDebug(const TNameValues& packet) {
  const auto hooks = SessionHooks();
  if (!hooks->debugToAdmin) return;
  // A line break in a text never reaches a handler, so a report of several
  // lines comes as an array of them; the console shows one line each.
  std::string info = packet.Value("Info");
  if (info.starts_with('[')) {
    const std::vector<std::string> lines = ReadJsonArray(info);
    info.clear();
    // For example, an Info of ["a","b"] becomes a then b on two lines, each line cleaned on its
    // own.
    for (std::size_t i = 0; i < lines.size(); ++i) info += (i ? "\n" : "") + CleanPlayerText(lines[i]);
  }
  hooks->debugToAdmin(packet.Value("AdminID"), FID, info);
}

// ---- Table bookkeeping.

TTableMemberships TPlayerSession::Tables() const {
  std::shared_lock lock(Lock);
  return tables_;
}

bool TPlayerSession::IsTableOpen(std::string_view table, std::string_view type) const {
  std::shared_lock lock(Lock);
  return tables_.open.Contains(table, type);
}

void TPlayerSession::InitSitWait() {
  const std::string player = GetPlayer();
  std::vector<std::string> sitting, waiting;
  const auto hooks = SessionHooks();
  if (!player.empty()) {
    if (hooks->ringSitWait) hooks->ringSitWait(player, sitting, waiting);
    if (hooks->tournamentSitWait) hooks->tournamentSitWait(player, sitting, waiting);
  }
  // The hooks fill the lists without Lock; both are then swapped in by one UpdateTables call. A
  // session with no player gets both lists emptied.
  TTableKeys sittingKeys = TTableKeys::FromKeys(std::move(sitting));
  TTableKeys waitingKeys = TTableKeys::FromKeys(std::move(waiting));
  UpdateTables([&](TTableMemberships& tables) {
    tables.sitting = std::move(sittingKeys);
    tables.waiting = std::move(waitingKeys);
  });
}

bool TPlayerSession::IsSeated(std::string_view table, std::string_view type) const {
  const std::string player = GetPlayer();
  if (player.empty()) return false;
  const auto hooks = SessionHooks();
  // Type "R" means a ring game, anything else a tournament; a missing hook answers not seated.
  if (type == "R") return hooks->ringSeated && hooks->ringSeated(std::string(table), player);
  return hooks->tournamentSeated && hooks->tournamentSeated(std::string(table), player);
}

std::string TPlayerSession::AllowChat(const TAccountData& account, std::string_view table, std::string_view type,
                                      bool player) const {
  // Stays empty when the hook is missing or the table is unknown, and that allows chat. A
  // tournament is looked up by the name part of its table key.
  std::optional<std::string> needed;
  if (type == "R") {
    const auto hooks = SessionHooks();
    if (hooks->ringChat) {
      if (auto perms = hooks->ringChat(std::string(table))) needed = player ? perms->player : perms->observer;
    }
  } else {
    const auto hooks = SessionHooks();
    if (hooks->tournamentChat) {
      if (auto perms = hooks->tournamentChat(SplitTableKey(table).name))
        needed = player ? perms->player : perms->observer;
    }
  }
  if (!needed || account.HasPermission(*needed)) return {};
  return LangText(player ? LangKey::MessagePlayerChatPerm : LangKey::MessageObserverChatPerm, GetLanguage());
}

std::string TPlayerSession::AllowPlayerChat(const TAccountData& account, std::string_view table,
                                            std::string_view type) const {
  return AllowChat(account, table, type, true);
}

std::string TPlayerSession::AllowObserverChat(const TAccountData& account, std::string_view table,
                                              std::string_view type) const {
  return AllowChat(account, table, type, false);
}

// ---- Duplicate checks.

bool TPlayerSession::IsDupeIP() const {
  // Loopback and whitelisted addresses are never duplicates.
  if (IsLoopbackAddress(FIP)) return false;
  if (MatchWhitelist(FIP, Setting(vtDupeIPWhitelist), true, true)) return false;
  auto owner = Owner();
  if (!owner) return false;
  for (const auto& session : owner->Snapshot())
    if (session->GetIP() == FIP && !session->GetPlayer().empty()) return true;
  return false;
}

bool TPlayerSession::IsDupePC() const {
  // Compares machine identifiers as stored, and counts only sessions with a logged-in player.
  const std::string pc = ReadIdentity([](const TSessionIdentity& identity) { return identity.pc; });
  auto owner = Owner();
  if (!owner) return false;
  for (const auto& session : owner->Snapshot())
    if (session->ReadIdentity([&](const TSessionIdentity& identity) {
          return identity.pc == pc && !identity.player.empty();
        }))
      return true;
  return false;
}

}  // namespace vl
