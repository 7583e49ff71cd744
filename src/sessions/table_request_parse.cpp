/*
 * Maps each client table message to one TTableRequest command, reading and checking only the
 * packet values that command needs. Any failed check returns nullopt, so the session queues
 * nothing. The player's identity and profile are left for the caller to fill in.
 */
#include "sessions/table_request_parse.h"

#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"

namespace vl {

namespace {

// "Yes" in any letter case.
bool Flag(const TNameValues& packet, std::string_view name) { return ParseYesNo(packet.Value(name), false); }

// A request with only the command set; every other field keeps its default.
TTableRequest Of(TTableCommand command) {
  TTableRequest r;
  r.command = command;
  return r;
}

}  // namespace

std::optional<TTableRequest> ParseTableRequest(std::string_view message, const TNameValues& packet, int seats) {
  if (message == "RequestSeat") {
    const auto seat = ParseWholeAs<int>(packet.Value("Seat"), {.trim = true});
    // Seats count from 1. With six seats, "0" and "7" are refused and " 3 " is read as 3.
    if (!seat || *seat < 1 || *seat > seats) return std::nullopt;
    TTableRequest r = Of(TTableCommand::tcSeatRequest);
    r.seat = *seat;
    return r;
  }
  if (message == "RSVP") {
    // A buy-in that is no amount still goes to the table, which holds the
    // reservation: it refuses the buy-in and lets the seat go.
    TTableRequest r = Of(TTableCommand::tcSeatPlayer);
    r.buyIn = ParseChipAmount(packet.Value("BuyIn"));
    // AutoRebuy is read with the same case-blind Yes/No rule as every flag here.
    r.autoRebuy = Flag(packet, "AutoRebuy");
    return r;
  }
  if (message == "LeaveSeat") return Of(TTableCommand::tcUnseatPlayer);
  if (message == "AddChips") {
    TTableRequest r = Of(TTableCommand::tcAddChips);
    const std::string amount(Trim(packet.Value("Amount")));
    // The amount text first decides the kind; only a plain amount must also read as chips, and the
    // other kinds carry no number.
    r.add = ParseAddKind(amount);
    if (r.add == TAddKind::akAmount) {
      const auto value = ParseChipAmount(amount);
      if (!value) return std::nullopt;
      r.amount = *value;
    }
    r.autoRebuy = Flag(packet, "AutoRebuy");
    return r;
  }
  if (message == "Button") {
    TTableRequest r = Of(TTableCommand::tcButtonClick);
    r.button = ParseTableButton(packet.Value("Button"));
    // An unknown button name is refused outright.
    if (r.button == TTableButton::tbNone) return std::nullopt;
    const std::string amount(Trim(packet.Value("Amount")));
    // An empty amount is allowed and leaves the default, for buttons that carry no amount.
    if (!amount.empty()) {
      const auto value = ParseChipAmount(amount);
      if (!value) return std::nullopt;  // a raise the player cannot have typed
      r.amount = *value;
    }
    return r;
  }
  if (message == "SitOut") {
    TTableRequest r = Of(TTableCommand::tcSitOut);
    const std::string box = packet.Value("Box");
    // Only the exact texts "SitHand" and "SitBlind" are accepted, with case counting.
    r.box = box == "SitHand" ? TSitOutBox::sbHand : box == "SitBlind" ? TSitOutBox::sbBlind : TSitOutBox::sbNone;
    if (r.box == TSitOutBox::sbNone) return std::nullopt;
    r.checked = Flag(packet, "Checked");
    return r;
  }
  if (message == "Straddle" || message == "RunItTwice") {
    TTableRequest r = Of(message == "Straddle" ? TTableCommand::tcStraddle : TTableCommand::tcRunItTwice);
    r.checked = Flag(packet, "Checked");
    return r;
  }
  if (message == "MixedChoice") {
    const auto choice = ParseWholeAs<int>(packet.Value("Choice"), {.trim = true});
    // Any whole number from 0 up passes here.
    if (!choice || *choice < 0) return std::nullopt;
    TTableRequest r = Of(TTableCommand::tcMixedChoice);
    r.choice = *choice;
    return r;
  }
  if (message == "Register") return Of(TTableCommand::tcRegister);
  if (message == "Unregister") return Of(TTableCommand::tcUnregister);
  // Any message name not listed gives nothing.
  return std::nullopt;
}

}  // namespace vl
