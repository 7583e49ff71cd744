#pragma once
// The live-update queue of the console's ring game grid: "Add", "Del" and
// "Ref" with the game ID whenever a definition or a table's status changes.

#include "core/objects/gui_update.h"

namespace vl {

inline TGUIUpdate& RingGamesUpdate() {
  static TGUIUpdate& queue = GUIUpdateQueue("RingGamesUpdate");
  return queue;
}

}  // namespace vl
