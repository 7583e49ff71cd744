/*
 * Tests the language layer: per-language texts in TLangVar with their fallback rules, the
 * catalogue of keyed strings grouped under headings, TLangList's three ways of reaching a string,
 * the captions sent to sessions, placeholder substitution, and the settings that enable languages
 * 1 to 5. Value's second argument asks for the stored text exactly as written, without falling
 * back. The list tests check that display order, LangKey index and key lookup all reach the same
 * object. The settings tests write Language1..Language5 into MapSettings and read the derived
 * count, default language and chain error back through free functions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "lang/lang_var.h"
#include "test_settings.h"

namespace vl {
namespace {

TEST(LangVar, LookupRules) {
  TLangVar var("DialogOK", true, "OK", "Dialog OK", "");
  // Slot 1 holds only whitespace, slot 2 a padded %blank% marker, and slot 3 a real translation.
  var.SetValue(1, "   \t ");
  var.SetValue(2, " %blank% ");
  var.SetValue(3, "D'accord");
  // slot 4 never set: empty

  struct Case {
    int language;
    bool exact;
    std::string want;
  };
  // Language 0 gives the default. Non-exact reads of languages 1 to 5 fall back to it when the
  // slot is empty or only whitespace, and a %blank% slot reads as empty even with spaces around
  // it. Exact reads return the slot exactly as written, empty when it was never set. Languages -1
  // and 6 lie outside the slots and give the default either way.
  const Case cases[] = {
      {0, false, "OK"},           {0, true, "OK"},
      {1, false, "OK"},           {1, true, "   \t "},
      {2, false, ""},             {2, true, " %blank% "},
      {3, false, "D'accord"},     {4, false, "OK"},
      {4, true, ""},              {5, false, "OK"},
      {-1, false, "OK"},          {6, true, "OK"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(var.Value(c.language, c.exact), c.want)
        << "language " << c.language << " exact " << c.exact;
  }
}

TEST(LangVar, LanguageZeroIgnoresTranslationsAndSlotZeroIsTheDefault) {
  TLangVar var("ReservedDealer", true, "Dealer", "", "");
  // Every translation slot is set, yet language 0 must keep returning the default until slot 0
  // itself is written.
  for (int n = 1; n <= kLanguageCount; ++n) var.SetValue(n, "Croupier");
  EXPECT_EQ(var.Value(0), "Dealer");
  var.SetValue(0, "Custom Dealer");
  EXPECT_EQ(var.Value(0), "Custom Dealer");
  EXPECT_EQ(var.Value(3), "Croupier");
  // Indexes 6 and -1 lie outside the slots; SetValue throws std::out_of_range for them.
  EXPECT_THROW(var.SetValue(6, "x"), std::out_of_range);
  EXPECT_THROW(var.SetValue(-1, "x"), std::out_of_range);
}

// Readers that keep copies of texts read them again once the number grows.
TEST(LangVar, EverySetGrowsTheTextsVersion) {
  TLangVar var("K", false, "default", "", "");
  const std::uint64_t before = LanguageTextsVersion();
  var.SetValue(2, "zwei");
  const std::uint64_t after = LanguageTextsVersion();
  EXPECT_GT(after, before);
  EXPECT_THROW(var.SetValue(6, "x"), std::out_of_range);
  // A rejected SetValue must leave the counter where the successful write put it.
  EXPECT_EQ(LanguageTextsVersion(), after);
}

TEST(LangVar, ConcurrentReadersAndWriterSeeWholeValues) {
  TLangVar var("K", false, "default", "", "");
  const std::string a(200, 'a'), b(300, 'b');
  std::thread writer([&] {
    // The writer alternates a 300-byte and a 200-byte string. A reader seeing a mix or a partial
    // copy would fail, and "default" covers reads made before the first write.
    for (int i = 0; i < 2000; ++i) var.SetValue(1, (i % 2) ? a : b);
  });
  for (int i = 0; i < 2000; ++i) {
    std::string v = var.Value(1);
    ASSERT_TRUE(v == a || v == b || v == "default");
  }
  writer.join();
}

TEST(LangCatalogue, Sanity) {
  std::set<std::string_view> keys;
  std::set<std::string_view> groups;
  bool inGroup = false;
  std::size_t stringsInGroup = 0;
  std::size_t keyed = 0;
  // An entry with an empty key is a group heading whose desc names the group; every keyed entry
  // must come after some heading.
  for (const LangCatalogueEntry& e : LangCatalogue()) {
    if (e.key.empty()) {
      // A heading: a named group that is not empty and not repeated.
      EXPECT_FALSE(e.desc.empty());
      EXPECT_TRUE(groups.insert(e.desc).second) << "group twice: " << e.desc;
      // Runs when the next heading starts, checking that the group just finished held at least one
      // string.
      if (inGroup) {
        EXPECT_GT(stringsInGroup, 0u);
      }
      inGroup = true;
      stringsInGroup = 0;
      continue;
    }
    ASSERT_TRUE(inGroup) << e.key << " comes before any group";
    ++stringsInGroup;
    ++keyed;
    EXPECT_TRUE(keys.insert(e.key).second) << "key twice: " << e.key;
    EXPECT_FALSE(e.desc.empty()) << e.key;
    // Only the custom account fields are captions the operator fills in.
    const bool operatorFilled = e.key.starts_with("AccountCustom");
    // The two booleans must match: AccountCustom keys have no English text, and every other key
    // has one.
    EXPECT_EQ(e.english.empty(), operatorFilled) << e.key;
    // Every placeholder text explains its variables.
    if (e.english.find("%1%") != std::string_view::npos) {
      EXPECT_FALSE(e.help.empty()) << e.key;
    }
  }
  // The keyed count must equal kLangKeyCount, the range that the LangKey indexing in the next test
  // walks.
  EXPECT_EQ(keyed, kLangKeyCount);
  EXPECT_EQ(groups.size(), 53u);
  EXPECT_EQ(keyed, 1035u);
}

TEST(LangList, DisplayOrderEnumAndLookupAgree) {
  TLangList list;
  const auto& entries = list.Entries();
  ASSERT_EQ(entries.size(), LangCatalogue().size());
  EXPECT_TRUE(entries.front()->IsHeading());
  EXPECT_EQ(entries.front()->GetDesc(), "Language Dialog");

  // Only keyed entries advance index, so index equals the LangKey value of the current entry;
  // headings take no enum number.
  std::size_t index = 0;
  for (const auto& e : entries) {
    if (e->IsHeading()) continue;
    EXPECT_EQ(list.Strings()[index], e.get());
    EXPECT_EQ(&list[static_cast<LangKey>(index)], e.get());
    EXPECT_EQ(list.Find(e->GetKey()), e.get());
    ++index;
  }
  EXPECT_EQ(index, kLangKeyCount);
  // Headings have empty keys, and Find("") returns null, so headings are never reached through
  // Find.
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.Find("NoSuchKey"), nullptr);

  EXPECT_EQ(list[LangKey::DealerWins].GetKey(), "DealerWins");
  EXPECT_EQ(list[LangKey::DealerWins].Value(0), "%1% wins %2% (%3%)");
  EXPECT_EQ(list[LangKey::AccountNoVal].Value(0),
            "Account not yet validated. Enter your validation code on the Login dialog. If you "
            "did not receive your code via email you can request it again with the \"Resend "
            "Validation Code\" button.");
  // Strings whose GetSend is false, such as DealerWins, are left out of session captions, as the
  // next test checks.
  EXPECT_FALSE(list[LangKey::DealerWins].GetSend());
  EXPECT_TRUE(list[LangKey::TableButtonFold].GetSend());
  EXPECT_EQ(list[LangKey::TableButtonFold].Value(0), "Fold");
}

TEST(LangList, SessionCaptionsAreTheSentStringsInDisplayOrder) {
  TLangList list;
  list[LangKey::DialogMessage].SetValue(2, "Nachricht");
  list[LangKey::DialogOK].SetValue(2, "%blank%");
  // The language 2 texts include a %blank% marker and a text with quotes and a trailing backslash,
  // to test escaping.
  list[LangKey::LoginResendVC].SetValue(2, "Code \"erneut\" senden\\");
  list[LangKey::DealerWins].SetValue(2, "not sent");

  // One (key, value) pair for each sent string, in Strings() order. Each value is wrapped in
  // quotes, with inner quotes written as \" and backslashes as \\. A %blank% text becomes an empty
  // quoted string, and unset slots fall back to English.
  const TNameValues captions = list.SessionCaptions(2);
  std::vector<std::string> sentKeys;
  for (const TLangVar* var : list.Strings())
    if (var->GetSend()) sentKeys.push_back(var->GetKey());
  ASSERT_EQ(captions.size(), sentKeys.size());
  for (std::size_t i = 0; i < sentKeys.size(); ++i) EXPECT_EQ(captions[i].first, sentKeys[i]);

  EXPECT_EQ(captions.Value("DialogMessage"), "\"Nachricht\"");
  EXPECT_EQ(captions.Value("DialogOK"), "\"\"");
  EXPECT_EQ(captions.Value("DialogCancel"), "\"Cancel\"");
  EXPECT_EQ(captions.Value("LoginResendVC"), "\"Code \\\"erneut\\\" senden\\\\\"");
  // Placeholders pass through caption building untouched.
  EXPECT_EQ(captions.Value("HHDealt"), "\"Dealt to %1% %2%\"");
  EXPECT_FALSE(captions.Has("DealerWins"));
  EXPECT_EQ(captions.Value("LanguageTitle"), "\"Language\"");

  // Language 0 never shows translations.
  EXPECT_EQ(list.SessionCaptions(0).Value("DialogMessage"), "\"Message\"");
  // As the session builds its message: entries after its own.
  TNameValues message{{"Command", "\"Language\""}};
  // Appends after the entries already present: Command stays at index 0 and the first sent
  // caption, LanguageTitle, lands at index 1.
  list.AppendSessionCaptions(message, 0);
  EXPECT_EQ(message.size(), sentKeys.size() + 1);
  EXPECT_EQ(message[1].first, "LanguageTitle");
}

TEST(LangText, ByKeyAndHook) {
  // Lang returns the shared variable that LangText and LangLookup read, so the test resets slot 2
  // at the end to keep other tests unaffected.
  TLangVar& dealer = Lang(LangKey::ReservedDealer);
  dealer.SetValue(2, "Croupier");
  EXPECT_EQ(LangText("ReservedDealer", 2), "Croupier");
  EXPECT_EQ(LangText(LangKey::ReservedDealer, 0), "Dealer");
  EXPECT_EQ(LangLookup("ReservedDealer", 2), "Croupier");
  EXPECT_EQ(LangLookup("CardsAces", 1), "Aces");
  // An unknown key gives an empty string instead of throwing.
  EXPECT_EQ(LangLookup("NoSuchKey", 1), "");
  dealer.SetValue(2, "");
}

TEST(ReplaceVars, Placeholders) {
  struct Case {
    std::string text;
    std::vector<std::string> values;
    std::string want;
  };
  // %N% is replaced by values[N-1] in one left-to-right pass, so inserted text is never rescanned.
  // %0%, numbers beyond the values, and unpaired percent signs stay as written. For example, in
  // "%%1%%" the first percent is kept, %1% becomes x and the last percent is kept, giving "%x%".
  const Case cases[] = {
      {"%1% wins %2% (%3%)", {"Ann", "Main Pot", "40"}, "Ann wins Main Pot (40)"},
      {"%1%% (%2% cap)", {"5", "3"}, "5% (3 cap)"},
      {"%2% then %1% then %2%", {"a", "b"}, "b then a then b"},
      // A value holding a placeholder is not expanded again.
      {"%1% says %2%", {"%2%", "hi"}, "%2% says hi"},
      // Unknown numbers and stray percent signs stay.
      {"%3% and %0% and 100%", {"x"}, "%3% and %0% and 100%"},
      {"%1", {"x"}, "%1"},
      {"%%1%%", {"x"}, "%x%"},
      {"Board: %1%, End: %7%", {"[Ah]", "", "", "", "", "", "River"}, "Board: [Ah], End: River"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceVars(c.text, c.values), c.want) << c.text;
  EXPECT_EQ(ReplaceVars("%1% shows %2%", {"Bob", "[As Kd]"}), "Bob shows [As Kd]");
}

class LanguageSettingsTest : public ::testing::Test {
 protected:
  void Enable(std::initializer_list<int> on) {
    // Turns all five languages off first, so each call replaces the previous state completely.
    for (int n = 1; n <= 5; ++n) settings.Set("Language" + std::to_string(n), "No");
    for (int n : on) settings.Set("Language" + std::to_string(n), "Yes");
  }
  testing::MapSettings settings;
};

TEST_F(LanguageSettingsTest, EnabledCountAndDefault) {
  Enable({});
  // With no custom language on, language 0 is the only enabled one, the default, and the result of
  // ResolveLanguage for any request.
  EXPECT_TRUE(LanguageEnabled(0));
  EXPECT_FALSE(LanguageEnabled(1));
  EXPECT_EQ(EnabledLanguageCount(), 0);
  EXPECT_EQ(DefaultLanguage(), 0);
  EXPECT_EQ(ResolveLanguage(3), 0);

  Enable({1, 2});
  settings.Set("Language2", "YES");  // any letter case
  // Once any custom language is on, language 0 reports disabled. Setting values are matched
  // ignoring case.
  EXPECT_FALSE(LanguageEnabled(0));
  EXPECT_TRUE(LanguageEnabled(1));
  EXPECT_TRUE(LanguageEnabled(2));
  EXPECT_FALSE(LanguageEnabled(3));
  EXPECT_FALSE(LanguageEnabled(6));
  EXPECT_EQ(EnabledLanguageCount(), 2);
  EXPECT_EQ(DefaultLanguage(), 1);
  EXPECT_EQ(ResolveLanguage(2), 2);
  // Requests for a language that isn't enabled, such as 0 or 4, resolve to the default, here
  // language 1.
  EXPECT_EQ(ResolveLanguage(0), 1);
  EXPECT_EQ(ResolveLanguage(4), 1);

  Enable({2});
  // With language 1 off, DefaultLanguage gives 0 even though LanguageEnabled(0) stays false
  // because a custom language is on.
  EXPECT_EQ(DefaultLanguage(), 0);
  EXPECT_FALSE(LanguageEnabled(0));
}

TEST_F(LanguageSettingsTest, ChainRule) {
  struct Case {
    std::initializer_list<int> on;
    std::string want;
  };
  // Each enabled language n above 1 needs n-1 enabled too, and the gap found first from the top is
  // reported. For {2,5}, the missing 4 is found before the missing 1.
  const Case cases[] = {
      {{}, ""},
      {{1}, ""},
      {{1, 2, 3, 4, 5}, ""},
      {{2}, "You cannot enable Language 2 unless Language 1 is also enabled."},
      {{1, 3}, "You cannot enable Language 3 unless Language 2 is also enabled."},
      {{1, 2, 4}, "You cannot enable Language 4 unless Language 3 is also enabled."},
      {{1, 2, 3, 5}, "You cannot enable Language 5 unless Language 4 is also enabled."},
      // Checked from the highest number down.
      {{2, 5}, "You cannot enable Language 5 unless Language 4 is also enabled."},
      {{3, 4}, "You cannot enable Language 3 unless Language 2 is also enabled."},
  };
  for (const Case& c : cases) {
    Enable(c.on);
    EXPECT_EQ(LanguageChainError(), c.want);
  }
}

// Whatever view is installed (none, or the settings table's defaults),
// every custom language starts off.
TEST(LanguageSettingsDefaults, EverythingOff) {
  EXPECT_TRUE(LanguageEnabled(0));
  EXPECT_EQ(DefaultLanguage(), 0);
  EXPECT_EQ(LanguageChainError(), "");
}

}  // namespace
}  // namespace vl
