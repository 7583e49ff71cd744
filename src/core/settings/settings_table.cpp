/*
 * Keeps each setting as a TSysVar, one per TVarType in alphabetical key order, plus one per
 * heading. Once the store has loaded, it builds the console display list in catalogue order. A
 * change flows through ChangeSetting: NormaliseChange rewrites the value for particular settings,
 * Validate checks it when required, SetsValue stores it, and AfterChange applies side effects and
 * notifies the listeners. lock_ guards the built flag, the display list, the listeners and the
 * salt maker, while buildLock_ serialises Build. One table is reached through Settings() and is
 * installed as the settings view when the process loads.
 */
#include "core/settings/settings_table.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/helpers/amount.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/helpers/strings.h"
#include "platform/clock.h"
#include "platform/entropy.h"

namespace vl {

namespace {

constexpr std::size_t kSiteDescriptionMax = 500;

// CR, LF and CR LF each count as one break. A trailing break adds no empty last line, but empty
// lines between breaks are kept: "a\r\n\r\nb\n" gives "a", "", "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One term a line, no blank lines, small letters, sorted.
std::string NormaliseChatFilter(std::string_view text) {
  // Lines that trim to blank are dropped. The rest keep their own spaces, are lower-cased per
  // character and are sorted bytewise, and duplicates stay.
  std::vector<std::string> terms;
  for (std::string_view line : SplitLines(text)) {
    if (Trim(line).empty()) continue;
    terms.push_back(EncodeUtf8(ToLowerChars(DecodeUtf8(line))));
  }
  std::sort(terms.begin(), terms.end());
  std::string out;
  for (const auto& term : terms) {
    if (!out.empty()) out += '\n';
    out += term;
  }
  return out;
}

// Each line break (CR LF counts as one) becomes a single blank.
std::string LineBreaksToBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skipping the LF of a CR LF pair turns "a\r\nb" into "a b" rather than "a  b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string CutToChars(std::string text, std::size_t maxChars) {
  // Counts UTF-8 characters, not bytes. Only an over-long text is decoded and cut, so a text of
  // 500 characters is returned unchanged.
  if (Utf8Length(text) <= maxChars) return text;
  std::u32string chars = DecodeUtf8(text);
  chars.resize(maxChars);
  return EncodeUtf8(chars);
}

// The default salt: four random bytes from the kernel, formatted as hex.
std::string KernelSalt() {
  std::uint32_t n = 0;
  KernelRandomBytes(&n, sizeof n);
  return FormatHex8(n);
}

bool IsLanguageSwitch(TVarType vt) {
  return vt == vtLanguage1 || vt == vtLanguage2 || vt == vtLanguage3 || vt == vtLanguage4 ||
         vt == vtLanguage5;
}

}  // namespace

// vars_ is filled in TVarType order, so vars_[vt] is the setting of vt, and since the enumerators
// are alphabetical the vector is sorted for Find. headings_ follows catalogue order so that Build
// can pair each heading entry with it by a running index.
TSettingsTable::TSettingsTable(TGlobalVar& globals) : globals_(globals) {
  vars_.reserve(kSettingCount);
  for (int vt = 0; vt < kSettingCount; ++vt) {
    vars_.push_back(std::make_unique<TSysVar>(*this, static_cast<TVarType>(vt)));
  }
  for (const auto& entry : kCatalogue) {
    if (entry.heading) headings_.push_back(std::make_unique<TSysVar>(*this, entry.caption, entry.help));
  }
}

TSettingsTable::~TSettingsTable() {
  // Clears the settings view only while it still points at this table; a view installed for
  // another table stays.
  if (SettingsView() == this) SetSettingsView(nullptr);
}

std::string TSettingsTable::Build(const std::string& dataFolder) {
  // Loading may log, and the log reads settings: the table's own lock is
  // taken only to publish the result.
  std::lock_guard build(buildLock_);
  // After a successful build a later call does nothing and reports no error.
  if (Built()) return {};
  try {
    // A non-empty message from the store ends the build with built_ still false, so Build may be
    // called again.
    std::string message = store_.LoadSettings(dataFolder);
    if (!message.empty()) return message;
    // One transaction, so a first start writes every default at once.
    store_.PauseUpdates();
    for (std::size_t i = 0; i < kCatalogueSize; ++i) {
      if (kVarTypeOfEntry[i] != vtHeader) Var(kVarTypeOfEntry[i]).Load();
    }
    store_.ResumeUpdates();
  } catch (const std::exception& e) {
    // Resumes updates on the error path too, so the store is not left paused after a throw.
    store_.ResumeUpdates();
    return "Error opening System.db: " + std::string(e.what());
  }
  std::vector<TSysVar*> display;
  std::size_t heading = 0;
  // Headings and listed settings enter the display list in catalogue order. Unlisted settings stay
  // reachable through Find and Var but are not shown.
  for (std::size_t i = 0; i < kCatalogueSize; ++i) {
    if (kCatalogue[i].heading) {
      display.push_back(headings_[heading++].get());
    } else if (kCatalogue[i].listed) {
      display.push_back(&Var(kVarTypeOfEntry[i]));
    }
  }
  // The list is made outside lock_ and published together with built_ in one exclusive section, so
  // a reader sees either no list or the whole one.
  std::unique_lock lock(lock_);
  display_ = std::move(display);
  built_ = true;
  return {};
}

bool TSettingsTable::Built() const {
  std::shared_lock lock(lock_);
  return built_;
}

// A binary search with case-blind comparison: "keepalive" finds KeepAlive. An empty key, or a key
// with no match apart from letter case, gives nullptr.
const TSysVar* TSettingsTable::Find(std::string_view key) const {
  if (key.empty()) return nullptr;
  // The enumerators are in alphabetical key order, so vars_ is sorted.
  auto it = std::lower_bound(vars_.begin(), vars_.end(), key, [](const auto& var, std::string_view k) {
    return catalogue_detail::CompareNoCase(var->Key(), k) < 0;
  });
  if (it == vars_.end() || catalogue_detail::CompareNoCase((*it)->Key(), key) != 0) return nullptr;
  return it->get();
}

TSysVar* TSettingsTable::Find(std::string_view key) {
  return const_cast<TSysVar*>(static_cast<const TSettingsTable*>(this)->Find(key));
}

// Returns a copy so callers walk it without holding lock_; the list is empty until Build succeeds.
std::vector<TSysVar*> TSettingsTable::DisplayList() const {
  std::shared_lock lock(lock_);
  return display_;
}

std::string TSettingsTable::ValidateAll() const {
  // Stops at the first listed setting whose current value fails its own Validate and returns that
  // message. Unlisted settings are not checked.
  for (const TSysVar* var : DisplayList()) {
    if (var->IsHeading()) continue;
    std::string message = var->Validate(var->GetsValue());
    if (!message.empty()) return message;
  }
  return {};
}

// nullopt for an unknown key, so callers can tell it apart from a setting whose value is empty.
std::optional<std::string> TSettingsTable::SettingValue(std::string_view key) const {
  const TSysVar* var = Find(key);
  if (var == nullptr) return std::nullopt;
  return var->GetsValue();
}

void TSettingsTable::AddListener(std::shared_ptr<ISettingListener> listener) {
  // A null listener is ignored. A listener added twice is notified twice, and RemoveListener drops
  // every copy of it.
  if (!listener) return;
  std::unique_lock lock(lock_);
  listeners_.push_back(std::move(listener));
}

void TSettingsTable::RemoveListener(const std::shared_ptr<ISettingListener>& listener) {
  std::unique_lock lock(lock_);
  std::erase(listeners_, listener);
}

// A copy taken under the shared lock, so hooks run with lock_ released.
std::vector<std::shared_ptr<ISettingListener>> TSettingsTable::Listeners() const {
  std::shared_lock lock(lock_);
  return listeners_;
}

void TSettingsTable::SetSaltMaker(std::function<std::string()> maker) {
  std::unique_lock lock(lock_);
  saltMaker_ = std::move(maker);
}

// The maker is copied out under the lock and called after the lock is released; without a maker
// the kernel salt is used.
std::string TSettingsTable::MakeSalt() const {
  std::function<std::string()> maker;
  {
    std::shared_lock lock(lock_);
    maker = saltMaker_;
  }
  return maker ? maker() : KernelSalt();
}

std::string TSettingsTable::NormaliseChange(const TSysVar& var, std::string value, TChangeSource source,
                                            std::string& message) {
  // ChatFilter, SiteDescription and InternetURL return from inside the switch, so the hash step
  // below never applies to them. A site description from the API has its line breaks turned into
  // blanks, and from either source it is cut to 500 characters.
  switch (var.VarType()) {
    case vtChatFilter:
      return NormaliseChatFilter(value);
    case vtSiteDescription:
      if (source == TChangeSource::kAPI) value = LineBreaksToBlanks(value);
      return CutToChars(std::move(value), kSiteDescriptionMax);
    case vtInternetURL:
      // Only the console's exact "*Lookup*" asks the listeners, in registration order, and the
      // first address found replaces the value. If none finds one, message is set and
      // ChangeSetting returns it without storing anything.
      if (source == TChangeSource::kConsole && value == "*Lookup*") {
        for (const auto& listener : Listeners()) {
          if (auto found = listener->LookupInternetURL()) return *found;
        }
        message = "Internet URL lookup failed";
      }
      return value;
    default:
      break;
  }
  // The API sends the password itself; the console sends the stored form.
  if (var.EditType() == etHash && source == TChangeSource::kAPI) {
    // An empty password from the API stays empty rather than becoming a hash. Each non-empty one
    // gets a fresh salt from MakeSalt.
    if (value.empty()) return value;
    return SaltedHash(value, MakeSalt());
  }
  return value;
}

// Returns "" once the value is stored, otherwise the refusal; the access flags are not consulted
// here.
std::string TSettingsTable::ChangeSetting(TSysVar& var, std::string value, TChangeSource source) {
  if (var.IsHeading()) throw std::invalid_argument("A heading entry has no value to change");
  std::string message;
  value = NormaliseChange(var, std::move(value), source, message);
  if (!message.empty()) return message;
  // Offline console changes are checked as a whole when the game server starts.
  if (source == TChangeSource::kAPI || globals_.Running()) {
    message = var.Validate(value);
    if (!message.empty()) return message;
  }
  // The value is stored before AfterChange, so every hook reads the new value.
  var.SetsValue(value);
  AfterChange(var, source);
  return {};
}

void TSettingsTable::AfterChange(const TSysVar& var, TChangeSource source) {
  const TVarType vt = var.VarType();
  // A new traffic interval zeroes both byte counters. New site news stamps SiteNewsDate with the
  // local time through SetsValue directly, so listeners hear only of SiteNews.
  if (vt == vtTrafficInterval) {
    globals_.ResetBytesIn();
    globals_.ResetBytesOut();
  } else if (vt == vtSiteNews) {
    Var(vtSiteNewsDate).SetsValue(FormatDateTime(16, NowLocal()));
  }
  // The flags are worked out once before the loop. CallbackEnabled fires only when the setting is
  // turned on while the game server is online, and the language hook fires only for console
  // changes.
  const bool callbackOn = vt == vtCallbackEnable && var.GetbValue() && globals_.Running();
  const bool keepAlive = vt == vtKeepAlive;
  const bool siteAddress = vt == vtAppendPort || vt == vtInternetURL || vt == vtSitePassword;
  const bool languages = source == TChangeSource::kConsole && IsLanguageSwitch(vt);
  for (const auto& listener : Listeners()) {
    // The value is stored already; one failing subsystem must not keep the
    // others from hearing of it.
    try {
      if (keepAlive) listener->KeepAliveChanged(var.GetbValue());
      if (callbackOn) listener->CallbackEnabled();
      if (siteAddress) listener->SiteAddressChanged();
      if (languages) listener->LanguageStatusChanged();
      listener->SettingChanged(var, source);
    } catch (const std::exception& e) {
      LogData().AddError("Setting change error for " + var.Key() + ": " + e.what());
    }
  }
}

// The order of the checks decides the message. From the API, offline-only and manager settings are
// always refused, and running matters only for the console.
std::string ChangeAccessMessage(const TSysVar& var, TChangeSource source, bool running) {
  if (source == TChangeSource::kConsole) {
    if (var.ManagerOnly()) return "This property can only be changed in the service manager";
    if (var.OfflineOnly() && running) return "This property cannot be changed while game server is online";
    return {};
  }
  if (var.APIReadOnly()) return "Property is read-only from API";
  if (var.ManagerOnly() || var.OfflineOnly()) return "Property is read-only";
  return {};
}

// Built empty on the first call and bound to GlobalVar(); values arrive only through
// BuildSettings.
TSettingsTable& Settings() {
  static TSettingsTable table(GlobalVar());
  return table;
}

std::string BuildSettings(const std::string& dataFolder) { return Settings().Build(dataFolder); }

void InstallSettingsView() { SetSettingsView(&Settings()); }

namespace {
// Helpers and logs read settings through the view from process load on.
const bool kViewInstalled = (InstallSettingsView(), true);
}  // namespace

}  // namespace vl
