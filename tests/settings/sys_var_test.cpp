/*
 * Covers how a TSysVar reads and writes its text as a flag, integer or amount, what it takes from
 * the catalogue, and how DisplayValue shows it. It also covers case-insensitive lookup by key,
 * whole values seen under concurrent writes, and the process table serving as the installed
 * settings view. Each fixture test builds its own table over its own TGlobalVar, so changes stay
 * within the test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/helpers/settings_view.h"
#include "core/settings/settings_table.h"
#include "test_settings.h"

namespace vl {
namespace {

class SysVarTest : public ::testing::Test {
 protected:
  TGlobalVar globals_;
  TSettingsTable table_{globals_};
};

TEST_F(SysVarTest, FlagIsOnOnlyForYesInAnyLetterCase) {
  TSysVar& var = table_.Var(vtAutoStart);
  // Only the word yes, in any letter case, reads as on; surrounding blanks or other truthy
  // spellings read as off.
  for (const char* on : {"YES", "yes", "Yes", "yEs"}) {
    var.SetsValue(on);
    EXPECT_TRUE(var.GetbValue()) << on;
  }
  for (const char* off : {"Y", "true", "1", "No", "", " yes", "yes "}) {
    var.SetsValue(off);
    EXPECT_FALSE(var.GetbValue()) << off;
  }
  var.SetbValue(true);
  EXPECT_EQ(var.GetsValue(), "Yes");
  var.SetbValue(false);
  EXPECT_EQ(var.GetsValue(), "No");
}

TEST_F(SysVarTest, IntegerAndAmountReads) {
  TSysVar& var = table_.Var(vtLogDays);
  const std::pair<const char*, int> ints[] = {{"42", 42},   {"-7", -7}, {"+3", 3},         {"abc", 0},
                                              {"12abc", 0}, {"", 0},    {"99999999999", 0}};
  // Anything not wholly an integer, including a value beyond int range, reads as 0; a leading plus
  // is accepted.
  for (const auto& [text, value] : ints) {
    var.SetsValue(text);
    EXPECT_EQ(var.GetiValue(), value) << text;
  }
  // An unreadable integer reads as 0 yet still fails its range check.
  var.SetsValue("abc");
  EXPECT_EQ(var.GetiValue(), 0);
  // Validation checks the text rather than the 0 it reads as, so the range message appears even
  // though 0 is within range.
  EXPECT_EQ(var.Validate(var.GetsValue()), "Value for Maximum log days must be from 0 to 1000000");
  var.SetiValue(-15);
  EXPECT_EQ(var.GetsValue(), "-15");

  TSysVar& amount = table_.Var(vtBalanceStarting);
  amount.SetsValue("12.346");
  // 12.346 rounds to 12.35, stored as 123500.
  EXPECT_EQ(amount.GetcValue(), 123500);
  amount.SetsValue("abc");
  EXPECT_EQ(amount.GetcValue(), 0);
  amount.SetcValue(15 * kChip);
  EXPECT_EQ(amount.GetsValue(), "15");
}

TEST_F(SysVarTest, DescriptorsComeFromTheCatalogue) {
  const TSysVar& var = table_.Var(vtConnectionSweep);
  EXPECT_EQ(var.Key(), "ConnectionSweep");
  EXPECT_EQ(var.Desc(), "Connection sweep minutes");
  EXPECT_EQ(var.Default(), "0");
  EXPECT_EQ(var.GetsValue(), "0");
  EXPECT_EQ(var.VarType(), vtConnectionSweep);
  EXPECT_EQ(var.EditType(), etText);
  EXPECT_FALSE(var.Help().empty());
  EXPECT_TRUE(table_.Var(vtSSLKey).ManagerOnly());
  EXPECT_TRUE(table_.Var(vtSitAndGoTab).OfflineOnly());
  EXPECT_TRUE(table_.Var(vtLogAPIExempt).APIReadOnly());
  EXPECT_FALSE(table_.Var(vtLogAPIExempt).ManagerOnly() || table_.Var(vtLogAPIExempt).OfflineOnly());
}

TEST_F(SysVarTest, DisplayValueHidesSecretsAndCountsLongTexts) {
  table_.Var(vtSMTPPassword).SetsValue("hunter2");
  EXPECT_EQ(table_.Var(vtSMTPPassword).DisplayValue(), "**********");
  EXPECT_EQ(table_.Var(vtAPIHash).DisplayValue(), "");  // empty stays empty
  table_.Var(vtSiteNews).SetsValue("Caf\xC3\xA9\nopen");
  // Long texts show as a character count, not a byte count: this value has ten bytes but shows 9.
  EXPECT_EQ(table_.Var(vtSiteNews).DisplayValue(), "Chars: 9");
  EXPECT_EQ(table_.Var(vtWebTopHTML).DisplayValue(), "");
  table_.Var(vtSiteName).SetsValue("Velloran");
  EXPECT_EQ(table_.Var(vtSiteName).DisplayValue(), "Velloran");

  // At its default, LocalIP shows All followed by addresses in parentheses; once set, it shows the
  // stored value.
  const std::string all = table_.Var(vtLocalIP).DisplayValue();
  EXPECT_EQ(all.rfind("All (127.0.0.1", 0), 0u) << all;
  EXPECT_EQ(all.back(), ')');
  table_.Var(vtLocalIP).SetsValue("all");
  EXPECT_EQ(table_.Var(vtLocalIP).DisplayValue(), "all");
}

TEST_F(SysVarTest, FindByKeyIgnoresLetterCase) {
  EXPECT_EQ(table_.Find("logdays"), &table_.Var(vtLogDays));
  EXPECT_EQ(table_.Find("APIHASH"), &table_.Var(vtAPIHash));
  EXPECT_EQ(table_.Find("AdminHash"), &table_.Var(vtAdminHash));
  EXPECT_EQ(table_.Find("WSSPort"), &table_.Var(vtWSSPort));
  EXPECT_EQ(table_.Find("SiteNewsDate"), &table_.Var(vtSiteNewsDate));
  // Only whole keys match, so an empty key or a prefix such as LogDay finds nothing.
  EXPECT_EQ(table_.Find(""), nullptr);
  EXPECT_EQ(table_.Find("LogDay"), nullptr);
  EXPECT_EQ(table_.Find("NoSuchSetting"), nullptr);
  for (int vt = 0; vt < kSettingCount; ++vt) {
    const TSysVar& var = table_.Var(static_cast<TVarType>(vt));
    EXPECT_EQ(table_.Find(var.Key()), &var);
  }
}

TEST_F(SysVarTest, ReadersNeverSeeATornValue) {
  TSysVar& var = table_.Var(vtSiteFAQ);
  const std::string a(4000, 'a');
  const std::string b(3000, 'b');
  var.SetsValue(a);
  // The writer alternates the two values while the reader checks that every read equals one of
  // them whole.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) var.SetsValue(i % 2 ? a : b);
  });
  for (int i = 0; i < 2000; ++i) {
    const std::string v = var.GetsValue();
    ASSERT_TRUE(v == a || v == b);
  }
  writer.join();
}

TEST(ProcessSettings, TableIsTheSettingsViewFromLoad) {
  // Installed before main, holding the defaults.
  ASSERT_EQ(SettingsView(), &Settings());
  // The free lookups match keys without regard to letter case and return the fallback for unknown
  // keys.
  EXPECT_EQ(SettingText("AdminPath"), "admin");
  EXPECT_EQ(SettingInt("maxsessions", -1), 500);
  EXPECT_TRUE(SettingFlag("SameOriginPolicy", false));
  EXPECT_EQ(SettingText("NoSuchSetting", "fallback"), "fallback");
  EXPECT_EQ(&SysVar(vtLogDays), &Settings().Var(vtLogDays));
  {
    // While the map view is alive it replaces the table, and AdminPath is unknown to it, so the
    // fallback comes back.
    testing::MapSettings map;  // a test's own view replaces it for a while
    EXPECT_EQ(SettingText("AdminPath", "none"), "none");
  }
  // InstallSettingsView makes the process table the view again.
  InstallSettingsView();
  EXPECT_EQ(SettingText("AdminPath"), "admin");
}

}  // namespace
}  // namespace vl
