#pragma once
// The client's requests about tables: table windows (open, close, the
// reconnect of a window), seats and buy-ins, waiting lists, the hand's
// buttons, sitting out, straddles, run it twice, the mixed choice, and table
// chat.
//
// Every handler runs on the session's connection thread. It checks what
// needs the session or the account (login, permissions, passwords, chat
// bans), reads every client value once and strictly (a seat within the
// table, an amount as a player types it, a flag as "Yes"/"No", a text
// without control characters) and hands the table a typed request; the
// table thread does the work and answers through the table messages. The
// session never moves chips.

#include <string>

#include "protocol/table_messages.h"

namespace vl {

class TPlayerSession;
class TTableDirectory;
struct TSessionTables;
struct TTableEntry;
class TWebFiles;

// Opens the table window in the session: the OpenTable message, the table
// state, banners, the personal table message, the hand number and the
// straddle box; then asks the table for the rest of the state. The session
// joins the table's watchers.
void LoadTable(const TSessionTables& tables, TPlayerSession& session, const TTableEntry& table, bool beep = false);
// The table's banners in the language: the game, the status line (paused,
// waiting for players, or nothing while running) and the stakes.
std::string TableBanners(const TTableEntry& table, int language);
// The image name of the table's felt: a ring game's own graphic, a
// tournament's until one table is left after late registration, then the
// final table's.
std::string TableGraphic(TWebFiles& files, const TTableEntry& table);
// The session's own line in the table window: its waiting-list position,
// how to join, or nothing once seated.
std::string PersonalTableMessage(const TTableDirectory& directory, const TPlayerSession& session,
                                 const TTableEntry& table);
// At login: every table where the player has a seat.
void LoadSeated(const TSessionTables& tables, TPlayerSession& session);

// Binds the handlers into SessionHandlers() and the loadSeated hook, over
// the given tables (which outlive the sessions). Safe to call again.
void BindTableRequests(TSessionTables tables);

}  // namespace vl
