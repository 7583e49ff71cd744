/*
 * Carries out the operator console's actions on player sessions: a message box or debug request to
 * one session by id, a permissions notice to every session of a player, and operator chat lines to
 * the lobby or to one table. The single-session calls look the id up in Sessions() and report
 * whether it was found. The broadcasts walk a snapshot of the sessions or of the table's watchers
 * and queue one packet to each.
 */
#include "sessions/console_messages.h"

#include "accounts/accounts_manager.h"
#include "core/helpers/escape.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "protocol/table_messages.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/session_hooks.h"
#include "sessions/table_directory.h"
#include "sessions/table_watchers.h"

namespace vl {

bool MessageSession(const std::string& id, const std::string& message) {
  auto session = Sessions().Get(id);
  if (!session) return false;
  const int language = session->GetLanguage();
  // The operator's text is added after the localized heading as it is, so it may carry markup.
  session->SendMessage(LangText(LangKey::DialogMessage, language),
                       LangText(LangKey::MessageFromAdmin, language) + ":<br><br>" + message, "", "");
  return true;
}

bool DebugSession(const std::string& id, const std::string& adminID) {
  auto session = Sessions().Get(id);
  if (!session) return false;
  // The AdminID tells the client which console session its report belongs to.
  session->SendPacket(TNameValues{{"Command", JsonQuote("Debug")}, {"AdminID", JsonQuote(adminID)}});
  return true;
}

void TellPermissions(const std::string& player) {
  auto acct = AccountsManager().Accounts().GetKeyObject(player);
  // An unknown player ends the call without sending anything.
  if (!acct) return;
  const std::string perms = acct->Permissions();
  const auto hooks = SessionHooks();
  for (const auto& session : Sessions().Snapshot()) {
    // Sessions with no player are skipped; names match ASCII case-insensitively, so each of the
    // player's sessions gets the packet.
    if (session->GetPlayer().empty() || !AsciiEqualsNoCase(session->GetPlayer(), player)) continue;
    session->SendPacket(TNameValues{{"Command", JsonQuote("Permissions")}, {"Perms", JsonQuote(perms)}});
    // Each lobby list is queued again for that session, each only when its hook is set.
    if (hooks && hooks->queueRingGameLobby) hooks->queueRingGameLobby(*session);
    if (hooks && hooks->queueTournamentLobby) hooks->queueTournamentLobby(*session);
  }
}

void OperatorLobbyChat(const std::string& message) {
  const std::string admin = "*Admin*";
  // The raw text is logged under "*Admin*" only when lobby chat saving and admin chat logging are
  // both on.
  if (SysVar(vtLobbyChatSave).GetbValue() && SysVar(vtLogAdminChat).GetbValue()) LogData().AddChat("", admin, message);
  // The packet is built once with the escaped text and sent to every logged-in session.
  const std::string packet = LobbyChatMessage(admin, XmlEscape(message), SysVar(vtChatColorAdmin).GetsValue(), "");
  for (const auto& session : Sessions().Snapshot())
    if (!session->GetPlayer().empty()) session->SendPacketText(packet);
}

void OperatorTableChat(const TSessionTables& tables, const std::string& kind, const std::string& table,
                       const std::string& message) {
  // "T" selects a tournament table; any other kind is treated as a ring table.
  const TTableKind tableKind = kind == "T" ? TTableKind::tkTournament : TTableKind::tkRing;
  const std::string color = SysVar(vtChatColorAdmin).GetsValue();
  // Watchers are keyed by kind followed by the table name; a watcher whose table is no longer open
  // in its session is skipped.
  for (const auto& session : tables.watchers.Of(kind + table)) {
    if (!session->IsTableOpen(table, kind)) continue;
    // The reserved admin name is taken in each watcher's own language.
    session->SendPacketText(ChatMessage(table, tableKind, color, "", false,
                                        LangText(LangKey::ReservedAdmin, session->GetLanguage()), XmlEscape(message)));
  }
  if (SysVar(vtHistoryChat).GetbValue() && SysVar(vtLogAdminChat).GetbValue()) {
    TTableRequest r;
    r.command = TTableCommand::tcChat;
    // The history entry uses language 0's reserved name and the unescaped text.
    r.player = LangText(LangKey::ReservedAdmin, 0);
    r.text = message;
    tables.directory.Request(tableKind, table, std::move(r));
  }
}

}  // namespace vl
