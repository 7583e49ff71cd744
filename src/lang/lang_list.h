#pragma once
// The table of language strings: every string of the catalogue, created with
// its default, in display order with a heading in front of each group. Hot
// paths hold a TLangVar& or name a string by LangKey (an array index); code
// that names strings by text uses Find / LangText.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/helpers/json.h"
#include "lang/lang_var.h"

namespace vl {

class TLanguageDB;

// One enumerator per string, in display order.
enum class LangKey : std::uint16_t {
#define VL_LANG_GROUP(name, help)
#define VL_LANG_STR(key, send, english, desc, help) key,
#include "lang/catalogue.inc"
#undef VL_LANG_STR
#undef VL_LANG_GROUP
};

// One catalogue row as written; a heading has an empty key.
struct LangCatalogueEntry {
  std::string_view key;
  bool send;
  std::string_view english;
  std::string_view desc;
  std::string_view help;
};

// The catalogue rows in display order, headings included.
std::span<const LangCatalogueEntry> LangCatalogue();

inline constexpr std::size_t kLangKeyCount = 0
#define VL_LANG_GROUP(name, help)
#define VL_LANG_STR(key, send, english, desc, help) +1
#include "lang/catalogue.inc"
#undef VL_LANG_STR
#undef VL_LANG_GROUP
    ;

class TLangList {
 public:
  // Builds every string with its default; no translations yet.
  TLangList();
  TLangList(const TLangList&) = delete;
  TLangList& operator=(const TLangList&) = delete;

  TLangVar& operator[](LangKey key) { return *byKey_[static_cast<std::size_t>(key)]; }
  const TLangVar& operator[](LangKey key) const { return *byKey_[static_cast<std::size_t>(key)]; }
  // nullptr for an unknown key (and for the empty key of headings).
  TLangVar* Find(std::string_view key) const;

  // Headings and strings in display order. The list never changes size.
  const std::vector<std::unique_ptr<TLangVar>>& Entries() const { return entries_; }
  // The keyed strings only, in display order.
  const std::vector<TLangVar*>& Strings() const { return byKey_; }

  // Reads every string's translations from the store; keys the file lacks
  // get an empty row there (all in one transaction). Returns the write
  // error, "" when none.
  std::string Load(TLanguageDB& db);

  // The captions a player session gets at its start: for each string sent to
  // the client, in display order, its key = its quoted text in the language.
  void AppendSessionCaptions(TNameValues& entries, int language) const;
  TNameValues SessionCaptions(int language) const;

 private:
  std::vector<std::unique_ptr<TLangVar>> entries_;
  std::vector<TLangVar*> byKey_;  // indexed by LangKey
  std::unordered_map<std::string_view, TLangVar*> index_;
};

// The process-wide table, created on first use.
TLangList& Languages();

inline TLangVar& Lang(LangKey key) { return Languages()[key]; }
// The display text of a string in a language (Value, not exact).
std::string LangText(LangKey key, int language);
// The same by key text; an unknown key gives the empty text.
std::string LangText(std::string_view key, int language);
// Same as LangText by key, with the shape the hand-evaluation texts take for
// their lookup hook.
std::string LangLookup(std::string_view key, int language);

// Replaces "%1%", "%2%" ... with the values, in one pass, so a value that
// itself contains "%2%" is never replaced again. Numbers beyond the values
// and any other '%' stay as they are.
std::string ReplaceVars(std::string_view text, std::span<const std::string> values);
std::string ReplaceVars(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace vl
