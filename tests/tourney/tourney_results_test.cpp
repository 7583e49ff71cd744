// A run's results text for each kind of run, its file name, and the cache
// of the last 100 runs.

#include "tourney/tourney_results.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl {
namespace {

// Three players, a freezeout: 100+10, two places paid.
TTourneyResultsRecord Freezeout() {
  // Every case in EachKindOfRun starts from this record and overrides only the fields it tests.
  // Cases that keep the header fields can then reuse kHead.
  TTourneyResultsRecord r;
  r.name = "Daily";
  r.number = 7;
  r.buyIn = 100 * kChip;
  r.entryFee = 10 * kChip;
  r.multiplyBonus = "No";
  r.entrants = r.uniques = 3;
  r.autoChop = "No";
  r.start = "2026-03-01 20:00:00";
  r.stop = "2026-03-01 21:15:30";
  // Finishers run from first out to winner and print in that order. The prizes in brackets, 0, 90
  // and 210, add up to 300, the three 100-chip buy-ins. Every Paid shows 110, the buy-in plus the
  // fee.
  r.finishers = {{3, "cal", 0, 0, "", 110 * kChip, "", 0, false, "amy"},
                 {2, "bob", 90 * kChip, 0, "", 110 * kChip, "", 0, false, "amy"},
                 {1, "amy", 210 * kChip, 0, "", 110 * kChip, "", 0, false, "amy"}};
  return r;
}

// Every line ends in CR LF. Whole amounts print with no decimals, so 100 and 10 give BuyIn=100+10.
const std::string kHead =
    "Tournament=Daily\r\nNumber=7\r\nCurrency=Primary\r\nBuyIn=100+10\r\nBounty=0\r\nPrizeBonus=0\r\n"
    "MultiplyBonus=No\r\nEntrants=3\r\nUniques=3\r\nLate=0\r\nTickets=0\r\nRemoved=0\r\nRebuys=0\r\nAddOns=0\r\n"
    "RebuyCost=0+0\r\nNetBonus=0\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=2026-03-01 20:00:00\r\n";

TEST(TourneyResultsText, EachKindOfRun) {
  struct TCase {
    std::string name;
    std::function<void(TTourneyResultsRecord&)> change;
    std::string text;
  };
  const std::vector<TCase> cases = {
      {"freezeout: places from the first out to the winner", [](TTourneyResultsRecord&) {},
       kHead +
           "Place3=cal (0) Paid:110 KO:amy\r\nPlace2=bob (90) Paid:110 KO:amy\r\nPlace1=amy (210) Paid:110 KO:amy\r\n"
           "Stop=2026-03-01 21:15:30\r\n\r\n"},
      {"rebuys and an add-on in the secondary currency, with cents",
       [](TTourneyResultsRecord& r) {
         // Clearing primary turns the Currency line to Secondary.
         r.primary = false;
         // 10.5 chips print as 10.50 while the whole fee prints as 1. Fractional amounts get two
         // decimals, as 7.35 and 33.50 below also show.
         r.buyIn = 10 * kChip + kChip / 2;
         r.entryFee = 1 * kChip;
         r.rebuyCost = 10 * kChip;
         r.rebuyFee = 1 * kChip;
         // With rebuys and add-ons offered, each place line gains Rebuys:n and AddOn:Yes/No
         // fields, which the freezeout lines lack.
         r.rebuysOffered = r.addOnOffered = true;
         r.rebuys = 3;
         r.addOns = 1;
         r.late = 1;
         r.prizeBonus = 25 * kChip;
         r.multiplyBonus = "Min";
         // Four and a quarter chips print as NetBonus=4.25.
         r.netBonus = 4 * kChip + kChip / 4;
         r.finishers = {{2, "bob", 7 * kChip + 3500, 0, "", 33 * kChip + kChip / 2, "", 2, false, "amy"},
                        {1, "amy", 60 * kChip, 0, "", 33 * kChip + kChip / 2, "", 1, true, "amy"}};
       },
       "Tournament=Daily\r\nNumber=7\r\nCurrency=Secondary\r\nBuyIn=10.50+1\r\nBounty=0\r\nPrizeBonus=25\r\n"
       "MultiplyBonus=Min\r\nEntrants=3\r\nUniques=3\r\nLate=1\r\nTickets=0\r\nRemoved=0\r\nRebuys=3\r\nAddOns=1\r\n"
       "RebuyCost=10+1\r\nNetBonus=4.25\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=2026-03-01 20:00:00\r\n"
       "Place2=bob (7.35) Paid:33.50 Rebuys:2 AddOn:No KO:amy\r\n"
       "Place1=amy (60) Paid:33.50 Rebuys:1 AddOn:Yes KO:amy\r\n"
       "Stop=2026-03-01 21:15:30\r\n\r\n"},
      {"progressive bounties: each place with the bounties won",
       [](TTourneyResultsRecord& r) {
         r.bounty = 5 * kChip;
         // Setting pko appends (PKO) to the Bounty line. With a bounty set, each place prints its
         // prize plus the bounties it won, as in 90+2.50.
         r.pko = true;
         r.finishers = {{2, "bob", 90 * kChip, 2 * kChip + kChip / 2, "", 110 * kChip, "", 0, false, "amy"},
                        {1, "amy", 210 * kChip, 12 * kChip + kChip / 2, "", 110 * kChip, "", 0, false, "amy"}};
       },
       "Tournament=Daily\r\nNumber=7\r\nCurrency=Primary\r\nBuyIn=100+10\r\nBounty=5 (PKO)\r\n" +
           kHead.substr(kHead.find("PrizeBonus=")) +
           "Place2=bob (90+2.50) Paid:110 KO:amy\r\nPlace1=amy (210+12.50) Paid:110 KO:amy\r\n"
           "Stop=2026-03-01 21:15:30\r\n\r\n"},
      {"a ticket entrant who wins a ticket; a bounty that is not progressive",
       [](TTourneyResultsRecord& r) {
         r.bounty = 5 * kChip;
         r.tickets = 1;
         // The winner's fifth field prints as (Seat) after the prize, and its seventh as +Gold
         // after Paid:0. Because the tournament has a bounty, a zero bounty still prints as +0.
         r.finishers = {{2, "bob", 0, 0, "", 110 * kChip, "", 0, false, "tia"},
                        {1, "tia", 100 * kChip, 5 * kChip, "Seat", 0, "Gold", 0, false, "tia"}};
       },
       "Tournament=Daily\r\nNumber=7\r\nCurrency=Primary\r\nBuyIn=100+10\r\nBounty=5\r\nPrizeBonus=0\r\n"
       "MultiplyBonus=No\r\nEntrants=3\r\nUniques=3\r\nLate=0\r\nTickets=1\r\nRemoved=0\r\nRebuys=0\r\nAddOns=0\r\n"
       "RebuyCost=0+0\r\nNetBonus=0\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=2026-03-01 20:00:00\r\n"
       "Place2=bob (0+0) Paid:110 KO:tia\r\nPlace1=tia (100+5)(Seat) Paid:0+Gold KO:tia\r\n"
       "Stop=2026-03-01 21:15:30\r\n\r\n"},
      {"stopped: a removed no-show, the players left share with their fees back",
       [](TTourneyResultsRecord& r) {
         // Aborting appends (Abort) to the Stop line. The two players left share place 1 with 110
         // each and blank KO fields, while the removed entrant shows KO:[removed].
         r.aborted = true;
         r.removed = 1;
         r.finishers = {{3, "cal", 0, 0, "", 0, "", 0, false, "[removed]"},
                        {1, "bob", 110 * kChip, 0, "", 110 * kChip, "", 0, false, ""},
                        {1, "amy", 110 * kChip, 0, "", 110 * kChip, "", 0, false, ""}};
       },
       "Tournament=Daily\r\nNumber=7\r\nCurrency=Primary\r\nBuyIn=100+10\r\nBounty=0\r\nPrizeBonus=0\r\n"
       "MultiplyBonus=No\r\nEntrants=3\r\nUniques=3\r\nLate=0\r\nTickets=0\r\nRemoved=1\r\nRebuys=0\r\nAddOns=0\r\n"
       "RebuyCost=0+0\r\nNetBonus=0\r\nAutoChop=No\r\nPlayerChop=No\r\nStart=2026-03-01 20:00:00\r\n"
       "Place3=cal (0) Paid:0 KO:[removed]\r\nPlace1=bob (110) Paid:110 KO:\r\nPlace1=amy (110) Paid:110 KO:\r\n"
       "Stop=2026-03-01 21:15:30 (Abort)\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps one case's changes out of the next.
    TTourneyResultsRecord r = Freezeout();
    c.change(r);
    EXPECT_EQ(FormatTourneyResults(r), c.text) << c.name;
  }
}

TEST(TourneyResultsText, FileNamesStayInTheFolderAndApart) {
  // The file name is TR, the date, a space, the run name and .txt. Spaces in the name are kept.
  EXPECT_EQ(TourneyResultsFileName("2026-03-01", "Daily 100"), "TR2026-03-01 Daily 100.txt");
  // Each slash becomes %2F, so the result is one file name with no folder part. The dots stay as
  // plain characters.
  EXPECT_EQ(TourneyResultsFileName("2026-03-01", "../A/B"), "TR2026-03-01 ..%2FA%2FB.txt");
  // A literal % is escaped to %25, which keeps different names apart. Without it, A/B and A%2FB
  // would both give A%2FB, the clash checked next.
  EXPECT_EQ(TourneyResultsFileName("2026-03-01", "100%"), "TR2026-03-01 100%25.txt");
  EXPECT_NE(TourneyResultsFileName("2026-03-01", "A/B"), TourneyResultsFileName("2026-03-01", "A%2FB"));
}

TEST(TourneyResultsCache, KeepsTheLast100RunsAndTheNewestOfANumber) {
  TTourneyResultsCache cache;
  // An empty cache finds nothing.
  EXPECT_EQ(cache.Find(1), std::nullopt);
  // Storing 100 runs fills the ring exactly, and none is dropped yet.
  for (int n = 1; n <= 100; ++n) cache.Store(n, "run " + std::to_string(n));
  EXPECT_EQ(cache.Find(1), "run 1");
  EXPECT_EQ(cache.Find(100), "run 100");
  // The 101st overwrites the oldest, and the next ones the oldest after it.
  cache.Store(101, "run 101");
  EXPECT_EQ(cache.Find(1), std::nullopt);
  EXPECT_EQ(cache.Find(2), "run 2");
  EXPECT_EQ(cache.Find(101), "run 101");
  cache.Store(102, "run 102");
  EXPECT_EQ(cache.Find(2), std::nullopt);
  EXPECT_EQ(cache.Find(3), "run 3");
  // A number given out again (the counter was reset) finds its latest run,
  // before and after the ring wraps past the earlier one.
  cache.Store(50, "run 50 again");
  // The old run 50 is still held at this point, so Find has to prefer the newer entry with the
  // same number.
  EXPECT_EQ(cache.Find(50), "run 50 again");
  // After run 102 the ring held runs 3 to 102. The second run 50 evicted run 3, and these 47
  // fillers evict runs 4 to 50. The old run 50 and run 49 are gone, and run 51 is now the oldest
  // one kept.
  for (int n = 200; n < 247; ++n) cache.Store(n, "filler");
  EXPECT_EQ(cache.Find(50), "run 50 again");
  EXPECT_EQ(cache.Find(49), std::nullopt);
  EXPECT_EQ(cache.Find(51), "run 51");
}

}  // namespace
}  // namespace vl
