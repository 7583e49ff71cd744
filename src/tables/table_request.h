#pragma once
// A request to a table, built by the session side from a client message
// whose fields it has checked once, and queued as a value: no field text is
// ever joined into one string again, so a client value cannot carry extra
// fields into the request.

#include <string>
#include <string_view>

#include "core/helpers/amount.h"

namespace vl {

enum class TTableCommand {
  tcNone,
  tcSeatRequest,
  tcRegister,
  tcUnregister,
  tcSeatPlayer,
  tcUnseatPlayer,
  tcAddChips,
  tcButtonClick,
  tcSitOut,
  tcReconnect,
  tcStraddle,
  tcMixedChoice,
  tcRunItTwice,
  tcChat,  // a player's chat line for the hand history
  tcHeard, // the player's connection is alive (answers the turn's ping)
};

// "SeatRequest", "Register", ... looked up ignoring case; tcNone otherwise.
TTableCommand ParseTableCommand(std::string_view name);

// What "AddChips" asks for.
enum class TAddKind { akNone, akMin, akMax, akLast, akAmount };

// What a table shows of a seated player, taken from its account as the
// site's settings allow (real name, gender, location may be withheld).
struct TSeatProfile {
  int avatar = 0;
  std::string avatarCrc, title, level, custom, realName, gender, location;
};

struct TTableRequest {
  TTableCommand command = TTableCommand::tcNone;
  std::string player;
  std::string ip;
  int lang = 0;
  int seat = 0;               // SeatRequest: 0 any free seat
  std::string buyIn;          // SeatPlayer: the client's text, checked by the table
  bool autoRebuy = false;     // SeatPlayer, AddChips
  TAddKind add = TAddKind::akNone;  // AddChips
  std::string amount;         // AddChips (akAmount), ButtonClick
  std::string button;         // ButtonClick
  std::string box;            // SitOut: "SitHand" / "SitBlind"
  bool checked = false;       // SitOut, Straddle, RunItTwice
  int choice = -1;            // MixedChoice
  std::string text;           // Chat: the line as shown (filtered)
  TSeatProfile profile;       // SeatPlayer
};

// The "AddChips" amount field: "Min", "Max", "Last" or an amount.
TAddKind ParseAddKind(std::string_view text);

// A client amount as the table takes it: unparsable or negative gives -1;
// otherwise clamped to [min, max] and rounded down to the smallest chip.
TAmount CheckedBuyIn(std::string_view text, TAmount min, TAmount max, TAmount smallestChip);

}  // namespace vl
