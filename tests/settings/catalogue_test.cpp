/*
 * Checks the settings catalogue against the enum built from the same .inc file. It confirms that
 * every enumerator maps to the entry holding its own key, that enumerators follow case-insensitive
 * key order, and that keys are unique. It also confirms that every listed setting falls under one
 * of fourteen headings and that flag and colour defaults are well formed. The tests walk
 * kCatalogue in stored order, where a heading entry opens a group that lasts until the next
 * heading, and they look entries up by enumerator through CatalogueEntry.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/settings/settings_catalogue.h"

namespace vl {
namespace {

TEST(SettingsCatalogue, EveryEnumeratorNamesItsOwnKey) {
  // Generated from the same catalogue the enum comes from: a mismatch means
  // the ranking put a setting under another's name.
#define VL_SETTING(k, ...) EXPECT_EQ(CatalogueEntry(vt##k).key, #k);
// Unlisted settings still have an enumerator, so they get the same check; the include expands to
// one EXPECT per catalogue line.
#define VL_SETTING_UNLISTED(k, ...) EXPECT_EQ(CatalogueEntry(vt##k).key, #k);
#include "core/settings/settings_catalogue.inc"
}

TEST(SettingsCatalogue, EnumeratorsFollowTheKeysAlphabetically) {
  EXPECT_EQ(vtAdminHash, 0);
  EXPECT_EQ(vtAdminPath, 1);
  EXPECT_EQ(vtWSSPort, kSettingCount - 1);
  // vtHeader sits one past the last setting, so it never coincides with the rank of a real key.
  EXPECT_EQ(vtHeader, kSettingCount);
  // Letter case is ignored: "APIHash" sorts after "AllowUnicodeNames".
  EXPECT_GT(vtAPIHash, vtAllowUnicodeNames);
  EXPECT_LT(vtWSPort, vtWSSPort);
  // Starting at 1 compares each adjacent pair once, and the strict less-than also rejects two keys
  // that differ only in letter case.
  for (int vt = 1; vt < kSettingCount; ++vt) {
    const auto prev = CatalogueEntry(static_cast<TVarType>(vt - 1)).key;
    const auto next = CatalogueEntry(static_cast<TVarType>(vt)).key;
    EXPECT_LT(catalogue_detail::CompareNoCase(prev, next), 0) << prev << " / " << next;
  }
}

TEST(SettingsCatalogue, KeysAreUniqueAndEverySettingSitsInOneGroup) {
  std::set<std::string> keys;
  std::map<std::string, std::string> groupOf;
  std::string group;
  int headings = 0;
  int settingsInGroup = 0;
  for (const auto& e : kCatalogue) {
    if (e.heading) {
      // The first heading closes no group, so only later headings check that the group they end
      // held a listed setting.
      if (headings > 0) {
        EXPECT_GT(settingsInGroup, 0) << "empty group before " << e.caption;
      }
      group = std::string(e.caption);
      EXPECT_FALSE(e.help.empty()) << group;
      EXPECT_EQ(e.editType, etNone);
      ++headings;
      settingsInGroup = 0;
      continue;
    }
    const std::string key(e.key);
    EXPECT_TRUE(keys.insert(key).second) << "duplicate " << key;
    EXPECT_NE(e.editType, etNone) << key;
    EXPECT_FALSE(e.help.empty()) << key;
    // Unlisted settings are counted as keys but join no group, which is why SiteNewsDate has a key
    // yet no group below.
    if (!e.listed) continue;
    EXPECT_FALSE(group.empty()) << key << " comes before any heading";
    EXPECT_FALSE(e.caption.empty()) << key;
    groupOf[key] = group;
    ++settingsInGroup;
  }
  EXPECT_EQ(headings, 14);
  EXPECT_EQ(static_cast<int>(keys.size()), kSettingCount);
  // SiteNewsDate is a setting but belongs to no group.
  EXPECT_TRUE(keys.count("SiteNewsDate"));
  EXPECT_FALSE(groupOf.count("SiteNewsDate"));
  EXPECT_EQ(static_cast<int>(groupOf.size()), kSettingCount - 1);

  // The manager settings are exactly the "Manager Settings" group.
  for (const auto& [key, g] : groupOf) {
    // AlphaRank turns a key back into its enumerator value, which relies on the alphabetical
    // enumerator order checked in the test above.
    const bool manager =
        (CatalogueEntry(static_cast<TVarType>(catalogue_detail::AlphaRank(key))).flags & afManager) != 0;
    EXPECT_EQ(manager, g == "Manager Settings") << key;
  }
}

TEST(SettingsCatalogue, DefaultsOfEditorKindsAreWellFormed) {
  for (const auto& e : kCatalogue) {
    if (e.heading) continue;
    if (e.editType == etBool) {
      EXPECT_TRUE(e.defaultValue == "Yes" || e.defaultValue == "No") << e.key;
    }
    if (e.editType == etColor) {
      ASSERT_EQ(e.defaultValue.size(), 7u) << e.key;
      EXPECT_EQ(e.defaultValue[0], '#') << e.key;
    }
  }
  // Ten emoticon lines, each code point "=" emoticon, each ended by a break.
  const std::string_view emoticons = CatalogueEntry(vtChatEmoticons).defaultValue;
  int lines = 0;
  // The loop ends only once start passes the last byte, so text after the final break trips the
  // npos assertion, and every line must hold an '='.
  for (std::size_t start = 0; start < emoticons.size();) {
    const std::size_t end = emoticons.find('\n', start);
    ASSERT_NE(end, std::string_view::npos);
    EXPECT_NE(emoticons.substr(start, end - start).find('='), std::string_view::npos);
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 10);
}

}  // namespace
}  // namespace vl
