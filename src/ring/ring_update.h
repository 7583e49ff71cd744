#pragma once
// The live-update queues of the console's ring games screen, each line "Ref"
// with the game ID:
// - RingGamesUpdate: the grid ("Add", "Del" and "Ref") whenever a definition
//   or a table's status changes;
// - RingPlayingUpdate / RingWaitingUpdate: a table's seated players (who,
//   chips, net) or its waiting list changed, for the consoles viewing it.
// Table threads queue the last two; queuing never waits on a console (see
// core/objects/gui_update.h), and pending refreshes of one game collapse
// into one.

#include "core/objects/gui_update.h"

namespace vl {

inline TGUIUpdate& RingGamesUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("RingGamesUpdate");
  return queue;
}

inline TGUIUpdate& RingPlayingUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("RingGamesPlaying");
  return queue;
}

inline TGUIUpdate& RingWaitingUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("RingGamesWaiting");
  return queue;
}

}  // namespace vl
