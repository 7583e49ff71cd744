/*
 * Drives ChangeSetting, the path a console or API edit takes. The value is validated according to
 * its source and whether the game server runs, then normalised for some keys such as the chat
 * filter, site description and API hash. After that it is stored and reported to each registered
 * ISettingListener, with some keys firing an extra hook first. RecordingListener turns each hook
 * into a string, so a test can compare the exact order of calls. Further tests cover the refusals
 * from ChangeAccessMessage, the hex identifiers and byte counters of TGlobalVar under threads, the
 * font family fallback and the data folder delimiter.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {
namespace {

// Records every hook call as a line.
class RecordingListener : public ISettingListener {
 public:
  // Hook calls in arrival order; tests that compare a sequence per case clear this first.
  std::vector<std::string> calls;
  // The answer given by LookupInternetURL; left empty, the lookup fails.
  std::optional<std::string> lookup;

  void KeepAliveChanged(bool on) override {
    calls.push_back(std::string("KeepAlive ") + (on ? "on" : "off"));
  }
  void CallbackEnabled() override { calls.push_back("CallbackEnabled"); }
  void SiteAddressChanged() override { calls.push_back("SiteAddress"); }
  void LanguageStatusChanged() override { calls.push_back("Languages"); }
  void SettingChanged(const TSysVar& var, TChangeSource source) override {
    calls.push_back("Changed " + var.Key() + (source == TChangeSource::kAPI ? " api" : " console"));
  }
  std::optional<std::string> LookupInternetURL() override { return lookup; }
};

class ChangeTest : public ::testing::Test {
 protected:
  // Registered before any change, so every hook fired during a test is captured.
  void SetUp() override { table_.AddListener(listener_); }

  // Returns the message from ChangeSetting: empty on success, the refusal text otherwise. The
  // source defaults to the console.
  std::string Change(TVarType vt, std::string value, TChangeSource source = TChangeSource::kConsole) {
    return table_.ChangeSetting(table_.Var(vt), std::move(value), source);
  }

  TGlobalVar globals_;
  // Declared after globals_, which the table is built from, because members initialise in
  // declaration order.
  TSettingsTable table_{globals_};
  std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
};

TEST_F(ChangeTest, ChatFilterIsStoredAsSortedLowerCaseTerms) {
  const std::pair<const char*, const char*> cases[] = {
      {"Foo\r\n\r\nbar", "bar\nfoo"},
      {"Foo\n   \nbar\n", "bar\nfoo"},
      {" Zed \rAPPLE\r\n\t\n", " zed \napple"},
      {"\xC3\x89"
       "CU",
       "\xC3\xA9"
       "cu"},
      {"", ""},
  };
  // Worked example: "Foo\r\n\r\nbar" splits at each line break into Foo, an empty line and bar.
  // The empty line is dropped and the rest are lowered and sorted to "bar\nfoo". Lines of only
  // blanks vanish too, but blanks around a term such as " Zed " are kept, and " zed " sorts before
  // "apple" because a space orders before letters.
  for (const auto& [input, stored] : cases) {
    EXPECT_EQ(Change(vtChatFilter, input), "");
    EXPECT_EQ(table_.Var(vtChatFilter).GetsValue(), stored) << input;
  }
}

TEST_F(ChangeTest, SiteDescriptionIsCutAndFlattenedForTheAPI) {
  // Only the API flattens line breaks into single spaces; the console edit below keeps the CRLF as
  // typed.
  EXPECT_EQ(Change(vtSiteDescription, "a\r\nb\nc", TChangeSource::kAPI), "");
  EXPECT_EQ(table_.Var(vtSiteDescription).GetsValue(), "a b c");
  EXPECT_EQ(Change(vtSiteDescription, "a\r\nb"), "");
  EXPECT_EQ(table_.Var(vtSiteDescription).GetsValue(), "a\r\nb");

  std::string longText;
  for (int i = 0; i < 600; ++i) longText += "\xC3\xA9";  // two bytes a character
  // 600 two-byte characters make 1200 bytes; the stored value equals the first 1000 bytes, which
  // is exactly 500 whole characters.
  EXPECT_EQ(Change(vtSiteDescription, longText), "");
  EXPECT_EQ(table_.Var(vtSiteDescription).GetsValue(), longText.substr(0, 1000));
}

TEST_F(ChangeTest, PasswordsThroughTheAPIAreStoredSaltedAndHashed) {
  // A fixed salt makes the stored form predictable: the salt, a dash, then the SHA-256 hex of the
  // hex digest of the password followed by the salt.
  table_.SetSaltMaker([] { return std::string("0000ABCD"); });
  EXPECT_EQ(Change(vtAPIHash, "secret", TChangeSource::kAPI), "");
  const std::string stored = table_.Var(vtAPIHash).GetsValue();
  EXPECT_EQ(stored, "0000ABCD-" + Sha256Hex(Sha256Hex("secret0000ABCD")));
  EXPECT_TRUE(CheckSaltedHash("secret", stored));

  // An empty password through the API clears the value rather than storing a hash.
  EXPECT_EQ(Change(vtAPIHash, "", TChangeSource::kAPI), "");
  EXPECT_EQ(table_.Var(vtAPIHash).GetsValue(), "");
  // The console sends the stored form itself.
  EXPECT_EQ(Change(vtAPIHash, "12345678-ABC"), "");
  EXPECT_EQ(table_.Var(vtAPIHash).GetsValue(), "12345678-ABC");
}

TEST_F(ChangeTest, WithoutASaltMakerSaltsStillDiffer) {
  std::set<std::string> salts;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(Change(vtAPIHash, "pw", TChangeSource::kAPI), "");
    const std::string stored = table_.Var(vtAPIHash).GetsValue();
    // Eight salt characters, the dash, and 64 hex digits of SHA-256.
    ASSERT_EQ(stored.size(), 8u + 1 + 64);
    EXPECT_TRUE(CheckSaltedHash("pw", stored));
    salts.insert(SplitSaltHash(stored).salt);
  }
  // Only more than one distinct salt is required across eight tries, so a chance repeat does not
  // fail the test.
  EXPECT_GT(salts.size(), 1u);
}

TEST_F(ChangeTest, WhenValidationRunsAndWhatARefusalLeaves) {
  // The API is always checked; a refusal stores nothing and tells no one.
  EXPECT_EQ(Change(vtSiteNewsShow, "new", TChangeSource::kAPI),
            "Site News Show must be set to New, Yes, or No");
  // The earlier value stays after a refusal, and no listener hears of it.
  EXPECT_EQ(table_.Var(vtSiteNewsShow).GetsValue(), "New");
  EXPECT_TRUE(listener_->calls.empty());

  // The console is checked only while the game server is online.
  EXPECT_EQ(Change(vtSiteNewsShow, "new"), "");
  EXPECT_EQ(table_.Var(vtSiteNewsShow).GetsValue(), "new");
  // From here the game server counts as online, so console edits are validated too.
  globals_.SetRunning(true);
  EXPECT_EQ(Change(vtSiteNewsShow, "whenever"), "Site News Show must be set to New, Yes, or No");
  EXPECT_EQ(table_.Var(vtSiteNewsShow).GetsValue(), "new");
  EXPECT_EQ(Change(vtSiteNewsShow, "Yes"), "");
  // Two notices: the unchecked console change and the accepted "Yes"; the refused change sent
  // none.
  EXPECT_EQ(listener_->calls,
            (std::vector<std::string>{"Changed SiteNewsShow console", "Changed SiteNewsShow console"}));
}

TEST_F(ChangeTest, AfterChangeActions) {
  struct Case {
    TVarType var;
    const char* value;
    TChangeSource source;
    bool running;
    std::vector<std::string> calls;
  };
  const auto api = TChangeSource::kAPI;
  const auto console = TChangeSource::kConsole;
  // Each case sets the running state first. In these cases CallbackEnabled fires only for a Yes
  // while running, and any extra hook comes before the generic SettingChanged.
  const Case cases[] = {
      {vtKeepAlive, "Yes", console, false, {"KeepAlive on", "Changed KeepAlive console"}},
      {vtCallbackEnable, "Yes", api, true, {"CallbackEnabled", "Changed CallbackEnable api"}},
      {vtCallbackEnable, "Yes", api, false, {"Changed CallbackEnable api"}},
      {vtCallbackEnable, "No", console, true, {"Changed CallbackEnable console"}},
      {vtAppendPort, "No", console, false, {"SiteAddress", "Changed AppendPort console"}},
      {vtSitePassword, "pw", api, true, {"SiteAddress", "Changed SitePassword api"}},
      {vtLanguage3, "Yes", console, false, {"Languages", "Changed Language3 console"}},
      {vtLogSystem, "No", api, true, {"Changed LogSystem api"}},
  };
  for (const Case& c : cases) {
    listener_->calls.clear();
    globals_.SetRunning(c.running);
    EXPECT_EQ(Change(c.var, c.value, c.source), "");
    EXPECT_EQ(listener_->calls, c.calls) << table_.Var(c.var).Key();
  }
}

TEST_F(ChangeTest, TrafficIntervalResetsTheByteCounters) {
  globals_.SumBytesIn(100);
  globals_.SumBytesOut(50);
  // Setting the interval zeroes both byte counters, so the next interval counts from nothing.
  EXPECT_EQ(Change(vtTrafficInterval, "60"), "");
  EXPECT_EQ(globals_.BytesIn(), 0u);
  EXPECT_EQ(globals_.BytesOut(), 0u);
}

TEST_F(ChangeTest, SiteNewsStampsSiteNewsDate) {
  ManualClock clock;
  // ScopedClock routes the clock used by the code to the manual one until the scope ends.
  ScopedClock scoped(clock);
  clock.SetUtcMs(1'700'000'000'000);
  EXPECT_EQ(Change(vtSiteNews, "Tournament on Friday"), "");
  const std::string stamp = table_.Var(vtSiteNewsDate).GetsValue();
  // The stamp is 16 characters long and matches the local time of the fixed instant, whether read
  // through NowLocal or converted directly.
  EXPECT_EQ(stamp, FormatDateTime(16, NowLocal()));
  EXPECT_EQ(stamp.size(), 16u);
  EXPECT_EQ(stamp, FormatDateTime(16, UtcToLocal(1'700'000'000'000)));
}

TEST_F(ChangeTest, InternetURLLookupFromTheConsole) {
  // The marker value asks the listener for the address; with no answer, the change fails and
  // nothing is stored.
  EXPECT_EQ(Change(vtInternetURL, "*Lookup*"), "Internet URL lookup failed");
  EXPECT_EQ(table_.Var(vtInternetURL).GetsValue(), "");
  listener_->lookup = "http://203.0.113.5";
  EXPECT_EQ(Change(vtInternetURL, "*Lookup*"), "");
  EXPECT_EQ(table_.Var(vtInternetURL).GetsValue(), "http://203.0.113.5");
}

TEST_F(ChangeTest, AFailingListenerDoesNotSilenceTheOthers) {
  struct Throwing : ISettingListener {
    void SettingChanged(const TSysVar&, TChangeSource) override { throw std::runtime_error("boom"); }
  };
  // Re-adding the recorder after the thrower puts the throwing listener first, which shows that
  // later listeners still run and the value is still stored.
  table_.RemoveListener(listener_);
  table_.AddListener(std::make_shared<Throwing>());
  table_.AddListener(listener_);
  EXPECT_EQ(Change(vtLogTable, "No"), "");
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"Changed LogTable console"});
  EXPECT_EQ(table_.Var(vtLogTable).GetsValue(), "No");
}

TEST(ChangeAccess, RefusalsFollowTheAccessFlags) {
  TGlobalVar globals;
  TSettingsTable table(globals);
  struct Case {
    TVarType var;
    TChangeSource source;
    bool running;
    const char* message;
  };
  const auto api = TChangeSource::kAPI;
  const auto console = TChangeSource::kConsole;
  // Manager-only settings refuse the console outright, offline-only ones refuse it while running,
  // and API-read-only ones refuse the API. Some settings refuse the API with the plain read-only
  // text.
  const Case cases[] = {
      {vtHTTPPort, console, false, "This property can only be changed in the service manager"},
      {vtAPIPath, console, true, "This property cannot be changed while game server is online"},
      {vtAPIPath, console, false, ""},
      {vtLogAPI, console, true, ""},
      {vtLogAPI, api, false, "Property is read-only from API"},
      {vtAdminHash, api, false, "Property is read-only"},
      {vtLanguage1, api, false, "Property is read-only"},
      {vtSiteName, api, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeAccessMessage(table.Var(c.var), c.source, c.running), c.message)
        << table.Var(c.var).Key();
  }
}

TEST(GlobalVar, IdentifiersCountUpAsHex) {
  TGlobalVar g;
  // Counters start at 1 and print as eight upper-case hex digits; admin IDs add an "A-" prefix,
  // and each kind counts separately.
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextSessionID(), "00000002");
  EXPECT_EQ(g.NextBlackListKey(), "00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000001");
  for (int i = 0; i < 8; ++i) g.NextSessionID();
  // After 00000002 and eight more calls, the eleventh call gives hex B.
  EXPECT_EQ(g.NextSessionID(), "0000000B");
  // The reset affects only the session counter; the admin counter carries on at 2.
  g.ResetSessionID();
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000002");
}

TEST(GlobalVar, ConcurrentCallersNeverShareAnIdentifier) {
  TGlobalVar g;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only its own vector, so the only shared state under test is g.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        got[t].push_back(g.NextSessionID());
        g.SumBytesIn(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& ids : got) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // ResetBytesIn returns the total so far and zeroes it: 4 threads times 2000 gives 8000, then 0.
  EXPECT_EQ(g.ResetBytesIn(), static_cast<std::uint64_t>(kThreads * kEach));
  EXPECT_EQ(g.ResetBytesIn(), 0u);
}

TEST(GlobalVar, FontFamilyFallsBackToTheDefault) {
  // SysVar reaches the process-wide table, so the test puts the default back at its end.
  TSysVar& custom = SysVar(vtFontFamily2);
  custom.SetsValue("  ");
  // A value of only blanks falls back to the default family.
  EXPECT_EQ(TGlobalVar::FontFamily(2), "Arial, sans-serif");
  custom.SetsValue("Noto Sans Thai");
  EXPECT_EQ(TGlobalVar::FontFamily(2), "Noto Sans Thai");
  // Indices 0, 1 and 6 fall back to the default even while family 2 is customised.
  EXPECT_EQ(TGlobalVar::FontFamily(0), "Arial, sans-serif");
  EXPECT_EQ(TGlobalVar::FontFamily(1), "Arial, sans-serif");
  EXPECT_EQ(TGlobalVar::FontFamily(6), "Arial, sans-serif");
  custom.SetsValue(custom.Default());
}

TEST(GlobalVar, DataFolderKeepsATrailingDelimiter) {
  TGlobalVar g;
  // A missing trailing delimiter is added, and an existing one is not doubled.
  g.SetDataFolder("/srv/velloran");
  EXPECT_EQ(g.DataFolder(), "/srv/velloran/");
  g.SetDataFolder("/srv/velloran/");
  EXPECT_EQ(g.DataFolder(), "/srv/velloran/");
}

}  // namespace
}  // namespace vl
