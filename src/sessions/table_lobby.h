#pragma once
// The lobby's requests about games: a game selected in the lobby (its
// players and waiting list follow the session from then on), the
// information window, the tournament table chooser, start codes, lobby
// chat, and the tournament-only requests (the registration dialog, the
// end-break and chop boxes, the chop answer, resigning), which go to the
// tournament's runner and do nothing while it does not run.
//
// Every handler runs on the session's connection thread and answers with
// the messages of the table protocol (protocol/table_messages.h).

#include <string>

#include "ring/ring_game.h"

namespace vl {

class TTourneyLobbyBook;
class TTableDirectory;

// The information window of a ring game in a language: "Desc" and the
// aligned label/value lines.
std::string RingInfoMessage(const TRingDefinition& def, int language, const std::string& target);

// Binds the handlers into SessionHandlers(), finding tables in the directory
// and the tournaments through the book (both outlive the sessions and the
// service's run), and the tournamentInfo session hook to the book's windows.
// Safe to call again.
void BindTableLobby(TTourneyLobbyBook& tourneyLobby, const TTableDirectory& directory);

}  // namespace vl
