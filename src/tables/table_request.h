#pragma once
// A request to a table, built by the session side from a client message
// whose fields it has checked once, and queued as a value: no field text is
// ever joined into one string again, so a client value cannot carry extra
// fields into the request.

#include <optional>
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

// The buttons of a table window.
enum class TTableButton {
  tbNone, tbFold, tbCheck, tbCall, tbBet, tbRaise, tbBring, tbTime, tbTwice, tbOnce,
  tbShow, tbMuck, tbAddChips, tbSitout, tbLeave, tbReady, tbStart,
  tbRebuy, tbDoubleRebuy,  // a tournament's rebuy offer
};

// The sit-out boxes of a table window.
enum class TSitOutBox { sbNone, sbHand, sbBlind };

// What a table shows of a seated player, taken from its account as the
// site's settings allow (real name, gender, location may be withheld).
struct TSeatProfile {
  int avatar = 0;
  std::string avatarCrc, title, level, custom, realName, gender, location;
};

// Every value is typed: the table applies its own rules (limits, balance,
// smallest chip) to them but never reads client text.
struct TTableRequest {
  TTableCommand command = TTableCommand::tcNone;
  std::string player;
  std::string ip;
  int lang = 0;
  int seat = 0;                   // SeatRequest: 0 any free seat
  std::optional<TAmount> buyIn;   // SeatPlayer: none when the player's text was no amount
  bool autoRebuy = false;         // SeatPlayer, AddChips
  TAddKind add = TAddKind::akNone;  // AddChips
  TAmount amount = -1;            // AddChips (akAmount); ButtonClick: the raise-to, < 0 none given
  TTableButton button = TTableButton::tbNone;  // ButtonClick
  TSitOutBox box = TSitOutBox::sbNone;         // SitOut
  bool checked = false;           // SitOut, Straddle, RunItTwice
  bool ignoreTicket = false;      // Register (tournament): pay even when holding the ticket
  int choice = -1;                // MixedChoice
  std::string text;               // Chat: the line as shown (filtered)
  TSeatProfile profile;           // SeatPlayer
};

// The "AddChips" amount field: "Min", "Max", "Last" or an amount.
TAddKind ParseAddKind(std::string_view text);

// The button's name as the client sends it and the hand engine takes it
// ("Add Chips" for tbAddChips; "" for tbNone).
std::string_view ButtonName(TTableButton button);
// The button named exactly; tbNone for anything else.
TTableButton ParseTableButton(std::string_view name);

// A buy-in as the table takes it: negative gives -1; otherwise clamped to
// [min, max] and rounded down to the smallest chip.
TAmount CheckedBuyIn(TAmount amount, TAmount min, TAmount max, TAmount smallestChip);

}  // namespace vl
