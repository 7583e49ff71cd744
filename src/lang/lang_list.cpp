/*
 * Builds the language table from the catalogue. Each include of catalogue.inc expands its rows, so
 * kCatalogue holds headings as rows with an empty key, and the key count and LangKey follow the
 * same order. The TLangList constructor makes one TLangVar per row and keeps them in entries_ in
 * display order. Keyed rows also go into byKey_, whose position matches the LangKey enumerator,
 * and into index_ for lookup by text. ReplaceVars fills "%n%" placeholders in a single pass.
 */
#include "lang/lang_list.h"

#include <cstring>

#include "lang/language_db.h"

namespace vl {

namespace {

// A heading row has an empty key and empty English text, send is false, and its name goes into
// desc.
constexpr LangCatalogueEntry kCatalogue[] = {
#define VL_LANG_GROUP(name, help) {{}, false, {}, name, help},
#define VL_LANG_STR(key, send, english, desc, help) {#key, send, english, desc, help},
#include "lang/catalogue.inc"
#undef VL_LANG_STR
#undef VL_LANG_GROUP
};

}  // namespace

std::span<const LangCatalogueEntry> LangCatalogue() { return kCatalogue; }

TLangList::TLangList() {
  entries_.reserve(std::size(kCatalogue));
  byKey_.reserve(kLangKeyCount);
  for (const LangCatalogueEntry& e : kCatalogue) {
    auto var = std::make_unique<TLangVar>(std::string(e.key), e.send, std::string(e.english),
                                          std::string(e.desc), std::string(e.help));
    // Headings are skipped, so position i in byKey_ is the i-th keyed row, just as LangKey counts
    // only keyed rows.
    if (!var->IsHeading()) {
      byKey_.push_back(var.get());
      index_.emplace(var->GetKey(), var.get());
    }
    entries_.push_back(std::move(var));
  }
}

TLangVar* TLangList::Find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

std::string TLangList::Load(TLanguageDB& db) { return db.ReadSettingsList(byKey_); }

void TLangList::AppendSessionCaptions(TNameValues& entries, int language) const {
  for (const TLangVar* var : byKey_) {
    if (var->GetSend()) entries.Add(var->GetKey(), JsonQuote(var->Value(language)));
  }
}

TNameValues TLangList::SessionCaptions(int language) const {
  TNameValues entries;
  entries.reserve(byKey_.size());
  AppendSessionCaptions(entries, language);
  return entries;
}

TLangList& Languages() {
  // A function-local static, built on first call; C++ makes that first construction thread-safe.
  static TLangList list;
  return list;
}

std::string LangText(LangKey key, int language) { return Languages()[key].Value(language); }

std::string LangText(std::string_view key, int language) {
  const TLangVar* var = Languages().Find(key);
  return var ? var->Value(language) : std::string();
}

std::string LangLookup(std::string_view key, int language) { return LangText(key, language); }

namespace {

// Collects short pieces in a local buffer and appends them to the string in
// one go: a line is a handful of short pieces.
class TPieces {
 public:
  explicit TPieces(std::string& out) : out_(out) {}
  // Flushing here means the output is complete only once the TPieces is gone, at the end of
  // AppendReplaced.
  ~TPieces() { Flush(); }
  void Add(const char* text, std::size_t size) {
    // A piece that does not fit flushes the buffer first, and one larger than the whole buffer
    // goes straight to the string.
    if (used_ + size > sizeof buf_) {
      Flush();
      if (size > sizeof buf_) {
        out_.append(text, size);
        return;
      }
    }
    // Pieces are a few bytes: copied here rather than by a call.
    char* to = buf_ + used_;
    for (std::size_t i = 0; i < size; ++i) to[i] = text[i];
    used_ += size;
  }
  void Flush() {
    out_.append(buf_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  char buf_[256];
  std::size_t used_ = 0;
};

template <typename Values>
void AppendReplaced(std::string& out, std::string_view text, const Values& values) {
  TPieces pieces(out);
  std::size_t i = 0, plain = 0;  // plain: start of the run not yet added
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    // "%n%" with n naming one of the values.
    std::size_t j = i + 1;
    std::size_t n = 0;
    // Reads at most four digits. "%12345%" stops at the fifth digit, finds no closing '%' and
    // stays as written.
    while (j < text.size() && j - i <= 4 && text[j] >= '0' && text[j] <= '9') {
      n = n * 10 + static_cast<std::size_t>(text[j] - '0');
      ++j;
    }
    // "%0%" and numbers beyond the values are left alone; with values {"Ann","Bo"}, "Hi %1%, %3%"
    // gives "Hi Ann, %3%".
    if (j > i + 1 && j < text.size() && text[j] == '%' && n >= 1 && n <= std::size(values)) {
      pieces.Add(text.data() + plain, i - plain);
      const auto& v = std::data(values)[n - 1];
      pieces.Add(std::data(v), std::size(v));
      i = plain = j + 1;
      continue;
    }
    // Moves on by one only, so a closing '%' can start the next placeholder: "%x%1%" still
    // replaces "%1%".
    ++i;
  }
  pieces.Add(text.data() + plain, text.size() - plain);
}

template <typename Values>
std::string ReplaceVarsImpl(std::string_view text, const Values& values) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendReplaced(out, text, values);
  return out;
}

}  // namespace

std::string ReplaceVars(std::string_view text, std::span<const std::string> values) {
  return ReplaceVarsImpl(text, values);
}

std::string ReplaceVars(std::string_view text, std::initializer_list<std::string_view> values) {
  return ReplaceVarsImpl(text, values);
}

}  // namespace vl
