#pragma once
// What the operator's console says and does to the players' sessions: a
// message box to one connection, a debug request to one client, a chat line
// from the operator in the lobby or at a table, and the news that a
// player's permissions changed (his lobby lists are sent again, since what
// he may see depends on them). The console reaches these through its links,
// bound at the system's assembly; nothing here knows the console.
//
// Failure: a session or table that is gone is skipped; the calls that name
// one connection say whether it was there.
//
// Threading: any thread. Each call reads a snapshot of the sessions (or of
// the table's watchers) and queues to them; no lock is held across sends.

#include <string>

namespace vl {

struct TSessionTables;

// A message box "Message from the administrator:" with the text; false when
// the session is gone.
bool MessageSession(const std::string& id, const std::string& message);
// Asks the client of the session for its debug report, addressed to the
// console session adminID; false when the session is gone.
bool DebugSession(const std::string& id, const std::string& adminID);
// The player's new permissions to each of his sessions, then his lobby lists.
void TellPermissions(const std::string& player);
// The operator's line to every logged-in player's lobby chat (kept in the
// chat log when the settings say so).
void OperatorLobbyChat(const std::string& message);
// The operator's line in the chat of a table ("R" ring or "T" tournament),
// to every session that has it open; into its history when the settings say so.
void OperatorTableChat(const TSessionTables& tables, const std::string& kind, const std::string& table,
                       const std::string& message);

}  // namespace vl
