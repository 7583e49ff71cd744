#pragma once
// The settings catalogue as compile-time data: the editor kinds, the access
// flags, the TVarType enumerators and one entry per heading and setting, all
// generated from settings_catalogue.inc.

#include <array>
#include <cstddef>
#include <string_view>

namespace vl {

// How the admin console edits a setting.
enum TEditType {
  etBool,
  etColor,
  etCurrency,
  etFile,
  etFolder,
  etGraphic,
  etHash,
  etLookup,
  etMemo,
  etNone,
  etPick,
  etText,
};

// Who may change a setting.
enum TAccessFlag : unsigned {
  afNone = 0,
  afManager = 1,      // only the service manager (registry) changes it
  afOffline = 2,      // only while the game server is offline; never from the API
  afAPIReadOnly = 4,  // the API may read it but not change it
};

struct TCatalogueEntry {
  bool heading;  // a group heading: caption = heading name, help = heading text
  bool listed;   // shown in the display list
  std::string_view key;
  std::string_view defaultValue;
  std::string_view caption;
  std::string_view help;
  TEditType editType;
  unsigned flags;
};

// Every heading and setting in catalogue (display) order.
inline constexpr TCatalogueEntry kCatalogue[] = {
#define VL_SETTING_GROUP(heading, text) {true, true, "", "", heading, text, etNone, afNone},
#define VL_SETTING(key, def, edit, caption, flags, help) {false, true, #key, def, caption, help, edit, flags},
#define VL_SETTING_UNLISTED(key, def, edit, caption, help) \
  {false, false, #key, def, caption, help, edit, afNone},
#include "core/settings/settings_catalogue.inc"
};

inline constexpr std::size_t kCatalogueSize = std::size(kCatalogue);

namespace catalogue_detail {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Alphabetical order with letter case ignored: the order of the enumerators.
constexpr int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]);
    const char y = LowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

constexpr int CountSettings() {
  int n = 0;
  for (const auto& e : kCatalogue) n += e.heading ? 0 : 1;
  return n;
}

// The enumerator value of a key: how many keys sort before it.
constexpr int AlphaRank(std::string_view key) {
  int rank = 0;
  for (const auto& e : kCatalogue) {
    if (!e.heading && CompareNoCase(e.key, key) < 0) ++rank;
  }
  return rank;
}

constexpr bool KeysUnique() {
  for (std::size_t i = 0; i < kCatalogueSize; ++i) {
    if (kCatalogue[i].heading) continue;
    for (std::size_t j = i + 1; j < kCatalogueSize; ++j) {
      if (!kCatalogue[j].heading && CompareNoCase(kCatalogue[i].key, kCatalogue[j].key) == 0) return false;
    }
  }
  return true;
}

}  // namespace catalogue_detail

static_assert(catalogue_detail::KeysUnique(), "every setting key must be unique, letter case ignored");

inline constexpr int kSettingCount = catalogue_detail::CountSettings();

// One enumerator per setting ("vt" + key), valued in alphabetical key order,
// then vtHeader for heading entries.
enum TVarType : int {
#define VL_SETTING(key, ...) vt##key = catalogue_detail::AlphaRank(#key),
#define VL_SETTING_UNLISTED(key, ...) vt##key = catalogue_detail::AlphaRank(#key),
#include "core/settings/settings_catalogue.inc"
  vtHeader = kSettingCount,
};

namespace catalogue_detail {

constexpr std::array<std::size_t, kSettingCount> EntryIndexByVarType() {
  std::array<std::size_t, kSettingCount> index{};
  for (std::size_t i = 0; i < kCatalogueSize; ++i) {
    if (!kCatalogue[i].heading) index[static_cast<std::size_t>(AlphaRank(kCatalogue[i].key))] = i;
  }
  return index;
}

inline constexpr auto kEntryIndex = EntryIndexByVarType();

constexpr std::array<TVarType, kCatalogueSize> VarTypeByEntry() {
  std::array<TVarType, kCatalogueSize> types{};
  for (std::size_t i = 0; i < kCatalogueSize; ++i) {
    types[i] = kCatalogue[i].heading ? vtHeader : static_cast<TVarType>(AlphaRank(kCatalogue[i].key));
  }
  return types;
}

}  // namespace catalogue_detail

// The setting of each catalogue entry (vtHeader for headings).
inline constexpr auto kVarTypeOfEntry = catalogue_detail::VarTypeByEntry();

// The catalogue entry of a setting (not vtHeader).
constexpr const TCatalogueEntry& CatalogueEntry(TVarType vt) {
  return kCatalogue[catalogue_detail::kEntryIndex[static_cast<std::size_t>(vt)]];
}

}  // namespace vl
