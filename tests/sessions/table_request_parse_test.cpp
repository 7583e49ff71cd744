// The client's table messages read into typed requests: every value is
// read strictly once, and a message with a malformed or out-of-range value
// gives no request at all, so it never reaches a table.

#include <gtest/gtest.h>

#include "core/helpers/amount.h"
#include "sessions/table_request_parse.h"

namespace vl::testing {
namespace {

// The typed fields of a request, for comparing.
auto Fields(const TTableRequest& r) {
  return std::make_tuple(r.command, r.seat, r.buyIn, r.autoRebuy, r.add, r.amount, r.button, r.box, r.checked,
                         r.choice);
}

TTableRequest Want(TTableCommand command, void (*set)(TTableRequest&) = nullptr) {
  TTableRequest r;
  r.command = command;
  if (set) set(r);
  return r;
}

TEST(TableRequestParse, EveryValueIsTypedOnceOrTheMessageIsRefused) {
  using C = TTableCommand;
  struct Case {
    const char* message;
    TNameValues packet;
    std::optional<TTableRequest> want;  // nullopt: refused
  };
  const Case cases[] = {
      // A seat within the table's six.
      {"RequestSeat", {{"Seat", "3"}}, Want(C::tcSeatRequest, [](auto& r) { r.seat = 3; })},
      {"RequestSeat", {{"Seat", " 6 "}}, Want(C::tcSeatRequest, [](auto& r) { r.seat = 6; })},
      {"RequestSeat", {{"Seat", "7"}}, std::nullopt},
      {"RequestSeat", {{"Seat", "0"}}, std::nullopt},
      {"RequestSeat", {{"Seat", "-1"}}, std::nullopt},
      {"RequestSeat", {{"Seat", "1x"}}, std::nullopt},
      {"RequestSeat", {}, std::nullopt},
      // A buy-in that is no amount still answers the reservation, as none.
      {"RSVP", {{"BuyIn", "100"}, {"AutoRebuy", "yes"}},
       Want(C::tcSeatPlayer, [](auto& r) { r.buyIn = 100 * kChip, r.autoRebuy = true; })},
      {"RSVP", {{"BuyIn", " 12.50 "}}, Want(C::tcSeatPlayer, [](auto& r) { r.buyIn = 125 * kChip / 10; })},
      {"RSVP", {{"BuyIn", "1e9"}}, Want(C::tcSeatPlayer)},
      {"RSVP", {{"BuyIn", "-5"}}, Want(C::tcSeatPlayer)},
      {"RSVP", {{"BuyIn", "0.001"}}, Want(C::tcSeatPlayer)},
      {"RSVP", {{"BuyIn", "700|IP=1"}}, Want(C::tcSeatPlayer)},
      // Add chips: a kind, or an amount as a player types it.
      {"AddChips", {{"Amount", "Min"}}, Want(C::tcAddChips, [](auto& r) { r.add = TAddKind::akMin; })},
      {"AddChips", {{"Amount", "max"}, {"AutoRebuy", "Yes"}},
       Want(C::tcAddChips, [](auto& r) { r.add = TAddKind::akMax, r.autoRebuy = true; })},
      {"AddChips", {{"Amount", "Last"}}, Want(C::tcAddChips, [](auto& r) { r.add = TAddKind::akLast; })},
      {"AddChips", {{"Amount", ""}, {"AutoRebuy", "Yes"}}, Want(C::tcAddChips, [](auto& r) { r.autoRebuy = true; })},
      {"AddChips", {{"Amount", " 250.5 "}},
       Want(C::tcAddChips, [](auto& r) { r.add = TAddKind::akAmount, r.amount = 2505 * kChip / 10; })},
      {"AddChips", {{"Amount", "lots"}}, std::nullopt},
      {"AddChips", {{"Amount", "-20"}}, std::nullopt},
      {"AddChips", {{"Amount", "1,000"}}, std::nullopt},
      // Buttons by their exact names, with a raise-to as a player types it.
      {"Button", {{"Button", "Raise"}, {"Amount", " 30 "}},
       Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbRaise, r.amount = 30 * kChip; })},
      {"Button", {{"Button", "Raise"}, {"Amount", ""}},
       Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbRaise; })},
      {"Button", {{"Button", "Add Chips"}}, Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbAddChips; })},
      {"Button", {{"Button", "Start"}}, Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbStart; })},
      // A tournament's rebuy offer.
      {"Button", {{"Button", "Rebuy"}}, Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbRebuy; })},
      {"Button", {{"Button", "Double Rebuy"}},
       Want(C::tcButtonClick, [](auto& r) { r.button = TTableButton::tbDoubleRebuy; })},
      {"Button", {{"Button", "DoubleRebuy"}}, std::nullopt},
      {"Button", {{"Button", "Raise"}, {"Amount", "1e9"}}, std::nullopt},
      {"Button", {{"Button", "Raise"}, {"Amount", "-5"}}, std::nullopt},
      {"Button", {{"Button", "Bet"}, {"Amount", "12abc"}}, std::nullopt},
      {"Button", {{"Button", "raise"}}, std::nullopt},
      {"Button", {{"Button", "Fold|Amount=5"}}, std::nullopt},
      {"Button", {}, std::nullopt},
      // Boxes and flags.
      {"SitOut", {{"Box", "SitHand"}, {"Checked", "Yes"}},
       Want(C::tcSitOut, [](auto& r) { r.box = TSitOutBox::sbHand, r.checked = true; })},
      {"SitOut", {{"Box", "SitBlind"}, {"Checked", "No"}}, Want(C::tcSitOut, [](auto& r) { r.box = TSitOutBox::sbBlind; })},
      {"SitOut", {{"Box", "sithand"}, {"Checked", "Yes"}}, std::nullopt},
      {"SitOut", {{"Checked", "Yes"}}, std::nullopt},
      {"Straddle", {{"Checked", "YES"}}, Want(C::tcStraddle, [](auto& r) { r.checked = true; })},
      {"RunItTwice", {{"Checked", "maybe"}}, Want(C::tcRunItTwice)},
      // The mixed game's choice: an index, never negative.
      {"MixedChoice", {{"Choice", "2"}}, Want(C::tcMixedChoice, [](auto& r) { r.choice = 2; })},
      {"MixedChoice", {{"Choice", "0"}}, Want(C::tcMixedChoice, [](auto& r) { r.choice = 0; })},
      {"MixedChoice", {{"Choice", "-1"}}, std::nullopt},
      {"MixedChoice", {{"Choice", "x"}}, std::nullopt},
      // Messages without values; others are no table request.
      {"LeaveSeat", {}, Want(C::tcUnseatPlayer)},
      {"Register", {}, Want(C::tcRegister)},
      {"Unregister", {}, Want(C::tcUnregister)},
      {"Chat", {{"Text", "hi"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ParseTableRequest(c.message, c.packet, 6);
    SCOPED_TRACE(std::string(c.message) + " " + (c.packet.empty() ? "" : c.packet[0].second));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_TRUE(Fields(*got) == Fields(*c.want));
    }
  }
}

TEST(TableRequestParse, ButtonNamesReadBackAsTheirButtons) {
  for (int i = static_cast<int>(TTableButton::tbFold); i <= static_cast<int>(TTableButton::tbDoubleRebuy); ++i) {
    const auto button = static_cast<TTableButton>(i);
    EXPECT_FALSE(ButtonName(button).empty()) << i;
    EXPECT_EQ(ParseTableButton(ButtonName(button)), button) << ButtonName(button);
  }
  EXPECT_EQ(ButtonName(TTableButton::tbAddChips), "Add Chips");
  EXPECT_EQ(ParseTableButton(""), TTableButton::tbNone);
}

}  // namespace
}  // namespace vl::testing
