#include "ring/ring_games.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "lang/lang_list.h"
#include "ring/ring_part.h"
#include "ring/ring_settings.h"
#include "rules/game_types.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

class RingGamesTest : public ::testing::Test {
 protected:
  // A fresh registry and store over the same folder, as after a restart.
  std::string Reopen() {
    registry_ = std::make_unique<TRingGameList>();
    store_ = std::make_unique<TRingGamesStore>(*registry_, log_);
    return store_->Open(dir_.Path());
  }
  TRingSettings Loaded(const std::string& name) {
    TRingSettings form;
    auto game = registry_->GetKeyObject(name);
    EXPECT_TRUE(game) << name;
    if (game) form.LoadFrom(*game);
    return form;
  }
  void RawRow(const std::string& id, const std::string& json) { ASSERT_TRUE(store_->SaveGame(id, json)); }

  TempFolder dir_;
  TLogData log_{{}, false};
  std::unique_ptr<TRingGameList> registry_;
  std::unique_ptr<TRingGamesStore> store_;
};

TEST_F(RingGamesTest, SavedDefinitionReloadsIdentically) {
  ASSERT_EQ(Reopen(), "");
  EXPECT_EQ(registry_->Count(), 0);

  TRingSettings form;
  form.GameID.Value = "Table 1";
  form.Creator.Value = "admin";
  form.Description.Value = "Line one\nline \"two\" with \\ and é";
  form.GameType.Value = "Mixed";
  form.MixedList.Value = "Limit Razz, Limit Stud";
  form.Seats.Value = "8";
  form.SmallestChip.Value = "0.25";
  form.BuyInMax.Value = "2000.50";
  form.RakePercent.Value = "0,0,5,4.50";
  form.Ante.Value = "1";
  form.BringIn.Value = "2";
  form.AutoStart.Value = "No";
  ASSERT_EQ(form.Validate(false), "");
  ASSERT_TRUE(form.SaveToDB(*store_));

  // The row holds every database name in record order, values as strings.
  const std::string json = form.SettingsJson();
  EXPECT_TRUE(json.starts_with(R"({"GameID":"Table 1","Creator":"admin","Description":"Line one\n)")) << json;
  EXPECT_TRUE(json.ends_with(R"("TableColorOff":"","Note":""})")) << json;

  ASSERT_EQ(Reopen(), "");
  ASSERT_EQ(registry_->GetKeyList(), std::vector<std::string>{"Table 1"});
  const TRingSettings back = Loaded("table 1");
  for (const auto& entry : TRingSettings::PropertyList())
    EXPECT_EQ(back[entry].Value, form[entry].Value) << entry.name;
  EXPECT_EQ(back.Status.Value, "Offline");
  EXPECT_EQ(registry_->GetKeyObject("Table 1")->GetGameList(), (std::vector<std::string>{"Limit Razz", "Limit Stud"}));

  EXPECT_TRUE(store_->DeleteGame("Table 1", "admin"));
  EXPECT_NE(log_.GetEvent(0).find("|Table|Table 1 deleted (admin)"), std::string::npos) << log_.GetEvent(0);
  ASSERT_EQ(Reopen(), "");
  EXPECT_EQ(registry_->Count(), 0);
}

TEST_F(RingGamesTest, MissingMembersTakeDefaultsAndUnknownOnesAreIgnored) {
  ASSERT_EQ(Reopen(), "");
  RawRow("Old Table", R"({"GameID":"Old Table","Seats":"6","GameType":"Pot Limit Omaha","Retired":"x"})");
  // The row's key names the table even when the stored object says otherwise.
  RawRow("Renamed", R"({"GameID":"Something else","TurnClock":"45"})");
  RawRow("Broken", "not json at all");

  ASSERT_EQ(Reopen(), "");
  EXPECT_EQ(registry_->GetKeyList(), (std::vector<std::string>{"Broken", "Old Table", "Renamed"}));
  const TRingSettings defaults;
  const TRingSettings old = Loaded("Old Table");
  EXPECT_EQ(old.Seats.Value, "6");
  EXPECT_EQ(old.GameType.Value, "Pot Limit Omaha");
  EXPECT_EQ(old.TurnClock.Value, defaults.TurnClock.Value);
  EXPECT_EQ(old.SmallestChip.Value, "0.01");
  EXPECT_EQ(old.AutoStart.Value, "Yes");
  EXPECT_EQ(old.RakeCap.Value, "0");
  const TRingSettings renamed = Loaded("Renamed");
  EXPECT_EQ(renamed.GameID.Value, "Renamed");
  EXPECT_EQ(renamed.TurnClock.Value, "45");
  EXPECT_EQ(Loaded("Broken").Validate(true), "");
}

TEST_F(RingGamesTest, NamesDifferingOnlyInCaseLoadOnce) {
  ASSERT_EQ(Reopen(), "");
  RawRow("Table 1", R"({"Seats":"6"})");
  RawRow("TABLE 1", R"({"Seats":"4"})");
  ASSERT_EQ(Reopen(), "");
  ASSERT_EQ(registry_->Count(), 1);
  const std::string kept = registry_->GetKeyList().front();
  EXPECT_EQ(Loaded(kept).Seats.Value, kept == "Table 1" ? "6" : "4");
  ASSERT_EQ(log_.ErrorCount(), 1);
  EXPECT_NE(log_.GetError(0).find("not loaded, its name is already in use"), std::string::npos) << log_.GetError(0);
}

TEST_F(RingGamesTest, AnotherVersionIsReportedAndLeftAlone) {
  ASSERT_EQ(Reopen(), "");
  RawRow("Table 1", "{}");
  {
    TDatabase db(dir_ / "RingGames.db");
    db.Exec("UPDATE Meta SET Value = '6.00'");
  }
  const std::string before = ReadFileBytes(dir_ / "RingGames.db");
  EXPECT_EQ(Reopen(), "Unexpected RingGames.db version found: 6.00");
  EXPECT_EQ(registry_->Count(), 0);
  TRingSettings form;
  form.GameID.Value = "Table 2";
  EXPECT_FALSE(form.SaveToDB(*store_));
  EXPECT_EQ(ReadFileBytes(dir_ / "RingGames.db"), before);
}

TEST_F(RingGamesTest, AutoStartValidationFollowsRegistryOrder) {
  ASSERT_EQ(Reopen(), "");
  RawRow("Charlie", R"({"Seats":"12"})");
  RawRow("alpha", R"({})");
  RawRow("Bravo", R"({"AutoStart":"No","StartMin":"1"})");
  ASSERT_EQ(Reopen(), "");
  TRingGamesPart part(*registry_);
  EXPECT_EQ(part.ValidateAutoStart(), "Error in ring game Charlie: Seat count must be from 2 to 10");

  // Bravo comes before Charlie once it starts automatically.
  TRingSettings bravo = Loaded("Bravo");
  bravo.AutoStart.Value = "Yes";
  bravo.SaveTo(*registry_->GetKeyObject("Bravo"));
  EXPECT_EQ(part.ValidateAutoStart(), "Error in ring game Bravo: Start minimum must be from 2 to the seat count");

  registry_->RemoveKey("Bravo");
  registry_->RemoveKey("Charlie");
  EXPECT_EQ(part.ValidateAutoStart(), "");
}

TEST(RingGameNames, EnglishDefaultsMatchTheLanguageStrings) {
  for (auto name : GameNames()) {
    const std::string key = GameLangKey(name);
    ASSERT_NE(Languages().Find(key), nullptr) << key;
    EXPECT_EQ(LangText(key, 0), GameEnglishName(name)) << name;
    EXPECT_EQ(GameDisplayName(name, 0, LangLookup), GameEnglishName(name)) << name;
  }
}

}  // namespace
}  // namespace vl
