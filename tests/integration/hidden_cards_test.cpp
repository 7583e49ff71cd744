// Hidden cards stay hidden: at a table of every variant two players play a
// hand while a visitor who never logged in watches. Until the showdown, no
// message that the visitor or the opponent receives, whatever its command,
// may carry a card that a seat holds face down. Cards are found the way a
// snooping client would look for them: every number in a card field
// (Card.., Cards, Board..) and every card text ("As", "Td") in any text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "integration/player_client.h"
#include "integration/table_player.h"

namespace vl::testing {
namespace {

const std::string kSeed = SaltedHash("pw", "0BADF00D");  // every player's login seed

struct TVariant {
  const char* id;
  const char* type;
};
constexpr TVariant kVariants[] = {
    {"NLHE", "No Limit Hold'em"},
    {"PLO4", "Pot Limit Omaha"},
    {"PLO5", "Pot Limit Omaha-5 Hi-Lo"},
    {"PLO6", "Pot Limit Omaha-6"},
    {"Courchevel", "Pot Limit Courchevel"},
    {"SixPlus", "No Limit 6+Hold'em"},
    {"Stud", "Limit Stud"},
    {"Razz", "Limit Razz"},
    {"Stud8", "Limit Stud Hi-Lo"},
    {"Mixed", "Mixed"},
};

std::string GameJson(const TVariant& v) {
  std::string json = R"({"GameID":")" + std::string(v.id) + R"(","GameType":")" + v.type +
                     R"(","Seats":"6","SmallBlind":"1","BigBlind":"2","SmallBet":"2","BigBet":"4","Ante":"1",)"
                     R"("AnteAll":"Yes","BringIn":"1","BuyInMin":"40","BuyInMax":"400","BuyInDef":"400","RakePercent":"0",)"
                     R"("TurnClock":"30","AutoStart":"Yes")";
  if (std::string(v.type) == "Mixed") json += R"(,"MixedList":"Limit Stud Hi-Lo, Limit Hold'em")";
  return json + "}";
}

bool IsCardText(std::string_view s, std::size_t i) {
  static constexpr std::string_view kRanks = "23456789TJQKA", kSuits = "cdhs";
  if (i + 1 >= s.size() || kRanks.find(s[i]) == std::string_view::npos || kSuits.find(s[i + 1]) == std::string_view::npos)
    return false;
  const auto word = [&](std::size_t k) { return std::isalnum(static_cast<unsigned char>(s[k])) != 0; };
  return (i == 0 || !word(i - 1)) && (i + 2 >= s.size() || !word(i + 2));
}

int CardCode(std::string_view text) {
  static constexpr std::string_view kRanks = "23456789TJQKA", kSuits = "cdhs";
  return static_cast<int>(kRanks.find(text[0]) * 4 + kSuits.find(text[1]) + 1);
}

// Every card a message shows, whatever the message is.
std::set<int> CardsIn(const TNameValues& m) {
  std::set<int> out;
  for (const auto& [name, value] : m) {
    const bool cardField = name.starts_with("Card") || name.starts_with("Board");
    // Numbers outside quotes in a card field (a value or nested arrays of them).
    if (cardField) {
      bool quoted = false;
      std::string digits;
      for (char c : value + ",") {
        if (c == '"') quoted = !quoted;
        if (!quoted && std::isdigit(static_cast<unsigned char>(c))) {
          digits += c;
          continue;
        }
        if (!digits.empty() && digits.size() <= 2) {
          const int code = std::stoi(digits);
          if (code >= 1 && code <= 52) out.insert(code);
        }
        digits.clear();
      }
    }
    // Card texts anywhere in a text.
    for (std::size_t i = 0; i < value.size(); ++i)
      if (IsCardText(value, i)) out.insert(CardCode(std::string_view(value).substr(i, 2)));
  }
  return out;
}

// The cards the player holds face down at this table: its own ECards
// unmasked, less the stud cards dealt face up (third to sixth).
std::set<int> DownCards(const TTablePlayer& p, const std::string& table, bool stud) {
  std::set<int> out;
  for (const auto& e : p.Of("ECards")) {
    if (e.Value("Table") != table) continue;
    const std::string k = Sha256Hex(kSeed + e.Value("Salt"));
    for (int i = 1; i <= 7; ++i) {
      if (!e.Has("Card" + std::to_string(i))) continue;
      if (stud && i >= 3 && i <= 6) continue;
      const int card = std::stoi(e.Value("Card" + std::to_string(i)), nullptr, 16) ^
                       std::stoi(k.substr(static_cast<std::size_t>(i - 1) * 2, 2), nullptr, 16);
      if (card >= 1 && card <= 52) out.insert(card);
    }
  }
  return out;
}

// The receiver's messages of one table before its showdown: up to the last
// action before the first pot award, after which cards may be turned up.
// Values keep their quotes, so that a masked "12" is no card 12.
std::vector<TNameValues> BeforeShowdown(const TTablePlayer& p, const std::string& table) {
  std::vector<TNameValues> mine;
  for (std::size_t i = 0; i < p.Log().size(); ++i)
    if (p.Log()[i].Value("Table") == table) mine.push_back(ReadJsonObject(p.Texts()[i], true));
  const auto is = [](const TNameValues& m, const char* command) { return m.Value("Command") == '"' + std::string(command) + '"'; };
  auto award = std::find_if(mine.begin(), mine.end(), [&](const auto& m) { return is(m, "PotAward"); });
  auto lastAction = award;
  while (lastAction != mine.begin() && !is(*(lastAction - 1), "ActionChips")) --lastAction;
  if (lastAction != mine.begin()) --lastAction;
  mine.erase(lastAction, mine.end());
  return mine;
}

TEST(HiddenCards, NoReceiverSeesAnotherSeatsDownCardBeforeTheShowdownInAnyVariant) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  std::string sql;
  for (const auto& [k, v] : std::map<std::string, std::string>{{"AutoStart", "Yes"},
                                                               {"SiteName", "Test Site"},
                                                               {"BalanceStarting", "10000"},
                                                               {"AllowDupeIPs", "Yes"},
                                                               {"AllowDupePCs", "Yes"}})
    sql += "INSERT OR REPLACE INTO Settings VALUES ('" + k + "', '" + v + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
  for (const auto& v : kVariants) {
    std::string quoted;
    for (char c : GameJson(v)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    ExecSql(server.DataFolder() + "RingGames.db", "INSERT INTO Games VALUES ('" + std::string(v.id) + "', '" + quoted + "')");
  }
  ASSERT_TRUE(server.Start()) << server.Stderr();

  TTablePlayer amy(server, "Amy"), bob(server, "Bob"), visitor(server, "Visitor", false);
  ASSERT_TRUE(amy.Ok() && bob.Ok() && visitor.Ok()) << server.Stderr() << server.ErrorLog();
  for (const auto& v : kVariants) {
    for (auto* c : {&amy, &bob, &visitor}) c->OpenTable(v.id);
    ASSERT_FALSE(amy.Sit(v.id, 1, "400").empty()) << v.id;
    ASSERT_FALSE(bob.Sit(v.id, 2, "400").empty()) << v.id;
  }
  // Every table plays one hand to its end.
  std::set<std::string> ended;
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (ended.size() < std::size(kVariants) && std::chrono::steady_clock::now() < end) {
    amy.Pump(5);
    bob.Pump(5);
    for (const auto& m : visitor.Pump(5))
      if (m.Value("Command") == "PotAward") ended.insert(m.Value("Table"));
  }
  ASSERT_EQ(ended.size(), std::size(kVariants));
  for (auto* c : {&amy, &bob, &visitor}) c->Pump(200);

  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.id);
    // The mixed table's first game is stud hi-lo.
    const std::string type = v.type;
    const bool stud = type.find("Stud") != std::string::npos || type.find("Razz") != std::string::npos ||
                      type == "Mixed";
    const std::set<int> amyDown = DownCards(amy, v.id, stud), bobDown = DownCards(bob, v.id, stud);
    const std::size_t perSeat = stud ? 3
                                : type.find("Omaha-6") != std::string::npos ? 6
                                : type.find("Omaha-5") != std::string::npos || type.find("Courchevel") != std::string::npos
                                    ? 5
                                : type.find("Omaha") != std::string::npos ? 4
                                                                         : 2;
    EXPECT_EQ(amyDown.size(), perSeat);
    EXPECT_EQ(bobDown.size(), perSeat);
    const auto check = [&](const TTablePlayer& receiver, const std::set<int>& secret) {
      for (const auto& m : BeforeShowdown(receiver, v.id))
        for (int card : CardsIn(m))
          EXPECT_FALSE(secret.count(card)) << receiver.Name() << " saw a down card (" << card << ") in "
                                           << JsonObject(m);
    };
    std::set<int> both = amyDown;
    both.insert(bobDown.begin(), bobDown.end());
    check(visitor, both);
    check(bob, amyDown);
    check(amy, bobDown);
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
