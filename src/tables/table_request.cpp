/*
 * Turns request field texts into the typed values of a table request and applies the buy-in rule.
 * Command names and add kinds match ignoring ASCII case, while button names must match exactly,
 * and one shared list serves both directions of the button lookup.
 */
#include "tables/table_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/helpers/strings.h"

namespace vl {

TTableCommand ParseTableCommand(std::string_view name) {
  // A linear scan is enough for fourteen entries; any name not listed, including an empty one,
  // gives tcNone.
  static constexpr std::array<std::pair<std::string_view, TTableCommand>, 14> kNames{{
      {"SeatRequest", TTableCommand::tcSeatRequest},
      {"Register", TTableCommand::tcRegister},
      {"Unregister", TTableCommand::tcUnregister},
      {"SeatPlayer", TTableCommand::tcSeatPlayer},
      {"UnseatPlayer", TTableCommand::tcUnseatPlayer},
      {"AddChips", TTableCommand::tcAddChips},
      {"ButtonClick", TTableCommand::tcButtonClick},
      {"SitOut", TTableCommand::tcSitOut},
      {"Reconnect", TTableCommand::tcReconnect},
      {"Straddle", TTableCommand::tcStraddle},
      {"MixedChoice", TTableCommand::tcMixedChoice},
      {"RunItTwice", TTableCommand::tcRunItTwice},
      {"Chat", TTableCommand::tcChat},
      {"Heard", TTableCommand::tcHeard},
  }};
  for (const auto& [text, cmd] : kNames)
    if (AsciiEqualsNoCase(text, name)) return cmd;
  return TTableCommand::tcNone;
}

TAddKind ParseAddKind(std::string_view text) {
  if (AsciiEqualsNoCase(text, "Min")) return TAddKind::akMin;
  if (AsciiEqualsNoCase(text, "Max")) return TAddKind::akMax;
  if (AsciiEqualsNoCase(text, "Last")) return TAddKind::akLast;
  // Any other non-empty text counts as an amount without being checked as numeric here; only empty
  // text gives akNone.
  return text.empty() ? TAddKind::akNone : TAddKind::akAmount;
}

namespace {

// Names as the client sends them, compared exactly, so "fold" gives tbNone; ButtonName and
// ParseTableButton both read this one list, which keeps the two directions in step.
constexpr std::array<std::pair<std::string_view, TTableButton>, 18> kButtons{{
    {"Fold", TTableButton::tbFold},       {"Check", TTableButton::tbCheck},   {"Call", TTableButton::tbCall},
    {"Bet", TTableButton::tbBet},         {"Raise", TTableButton::tbRaise},   {"Bring", TTableButton::tbBring},
    {"Time", TTableButton::tbTime},       {"Twice", TTableButton::tbTwice},   {"Once", TTableButton::tbOnce},
    {"Show", TTableButton::tbShow},       {"Muck", TTableButton::tbMuck},     {"Add Chips", TTableButton::tbAddChips},
    {"Sitout", TTableButton::tbSitout},   {"Leave", TTableButton::tbLeave},   {"Ready", TTableButton::tbReady},
    {"Start", TTableButton::tbStart},     {"Rebuy", TTableButton::tbRebuy},
    {"Double Rebuy", TTableButton::tbDoubleRebuy},
}};

}  // namespace

std::string_view ButtonName(TTableButton button) {
  for (const auto& [name, b] : kButtons)
    if (b == button) return name;
  // Only tbNone is absent from the list, so only it gets the empty view.
  return {};
}

TTableButton ParseTableButton(std::string_view name) {
  for (const auto& [text, b] : kButtons)
    if (text == name) return b;
  return TTableButton::tbNone;
}

TAmount CheckedBuyIn(TAmount amount, TAmount min, TAmount max, TAmount smallestChip) {
  // Negative input is refused with -1 rather than raised to min.
  if (amount < 0) return -1;
  // std::min(min, max) keeps clamp's lower bound from exceeding its upper one, so max wins when
  // min > max. Example: amount 250, min 100, max 200, smallestChip 25 gives 200; amount 130 with
  // the same limits gives 125.
  TAmount v = std::clamp(amount, std::min(min, max), max);
  // A smallestChip of zero or less skips the rounding, which also avoids a modulo by zero.
  if (smallestChip > 0) v -= v % smallestChip;
  return v;
}

}  // namespace vl
