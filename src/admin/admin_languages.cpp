// The language editor: every string with its default and five
// translations, and the edit of one translation, sent to every console.
// Every console also hears when a language is switched on or off in the
// settings ("LanguageStatus").

#include <stdexcept>

#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "core/helpers/escape.h"
#include "core/helpers/strings.h"
#include "core/settings/global_var.h"
#include "core/settings/setting_change.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "lang/lang_var.h"
#include "lang/language_db.h"

namespace vl {

namespace {

// The rights name of a column, such as "lang3" for column 3; the default column 0 has no right of
// its own.
std::string ColumnRight(int language) { return "lang" + std::to_string(language); }

// Whether each column, the default first, is in use: the default only while
// no language is switched on.
std::vector<std::string> EnableFlags() {
  std::vector<std::string> enable;
  // Index 0 is the default column, followed by each language column in order.
  for (int n = 0; n <= kLanguageCount; ++n) enable.push_back(LanguageEnabled(n) ? "Yes" : "No");
  return enable;
}

void LanguageInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::vector<std::string> enable = EnableFlags();
  std::vector<std::string> keys, desc, help;
  // One list per column: the default is index 0, then each language by number.
  std::vector<std::string> values[kLanguageCount + 1];
  for (const TLangVar* var : Languages().Strings()) {
    keys.push_back(var->GetKey());
    desc.push_back(var->GetDesc());
    help.push_back(var->GetHelp());
    for (int n = 0; n <= kLanguageCount; ++n)
      values[n].push_back(n == 0 || s.CanRead(ColumnRight(n)) ? var->Value(n, true) : "?");
  }
  TAdminOut out("LanguageInit");
  out.Num("Count", static_cast<std::int64_t>(keys.size())).Arr("Enable", enable).Arr("Key", keys).Arr("Desc", desc).Arr("Help", help);
  for (int n = 0; n <= kLanguageCount; ++n) out.Arr("Value" + std::to_string(n), values[n]);
  s.Send(out);
}

void LanguageEdit(TLanguageDB& store, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string column = call.Arg("Language");
  // Only a single character from '1' to '5' is accepted, so the default column "0" or a text such
  // as "12" gives -1 and is refused.
  const int language = column.size() == 1 && column[0] >= '1' && column[0] <= '5' ? column[0] - '0' : -1;
  if (language < 0 || !s.CanWrite(ColumnRight(language)))
    return s.SendMessage("You do not have write access to Language " + column + " column");
  TLangVar* var = Languages().Find(call.Arg("Key"));
  if (var == nullptr) return s.SendMessage("Language setting not found: " + call.Arg("Key"));
  // The old text is kept so the memory copy can be restored if the save throws.
  const std::string before = var->Value(language, true);
  var->SetValue(language, call.Arg("Value"));
  try {
    store.SaveSettings(*var);
  } catch (const std::exception& e) {
    // Memory and file stay alike: the old text comes back.
    var->SetValue(language, before);
    return s.SendMessage(e.what());
  }
  // The message is built once and sent to every logged-in console, the editing one included, so
  // all open grids show the new text.
  const std::string text = TAdminOut("LanguageUpdate")
                               .Arr("Keys", {var->GetKey()})
                               .Arr("Values", {var->Value(language, true)})
                               .Str("Language", std::to_string(language))
                               .Text();
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& other) { other.SendText(text); });
}

// A column number 0..5 from the console's text; -1 otherwise.
int ColumnOf(const std::string& text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '5' ? text[0] - '0' : -1; }

// An active column (its language in use) changes only while the game
// server is offline.
bool ActiveWhileOnline(int language) { return language > 0 && LanguageEnabled(language) && GlobalVar().Running(); }

// The listed keys, or every string for the single key "*"; unknown keys
// are skipped.
std::vector<TLangVar*> Selected(const std::vector<std::string>& keys) {
  // A list holding only "*" selects all strings; a "*" among other keys is looked up like any
  // other key and so is skipped.
  if (keys.size() == 1 && keys.front() == "*") return Languages().Strings();
  std::vector<TLangVar*> out;
  for (const std::string& key : keys) {
    if (TLangVar* var = Languages().Find(key)) out.push_back(var);
  }
  return out;
}

// Sets the column's texts, saves them in one transaction (restoring the
// old texts when that fails) and tells every console. "" or the error.
std::string SetColumn(TLanguageDB& store, int language, const std::vector<TLangVar*>& vars,
                      const std::vector<std::string>& texts) {
  // texts must hold one entry per var. The new texts are set in memory before the save because the
  // store saves what the variables hold.
  std::vector<std::string> before, keys, values;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    before.push_back(vars[i]->Value(language, true));
    vars[i]->SetValue(language, texts[i]);
  }
  try {
    store.SaveSettingsList(std::span<TLangVar* const>(vars));
  } catch (const std::exception& e) {
    // A failed save puts every changed text back, so memory matches the file again.
    for (std::size_t i = 0; i < vars.size(); ++i) vars[i]->SetValue(language, before[i]);
    return e.what();
  }
  for (TLangVar* var : vars) {
    keys.push_back(var->GetKey());
    values.push_back(var->Value(language, true));
  }
  const std::string text =
      TAdminOut("LanguageUpdate").Arr("Keys", keys).Arr("Values", values).Str("Language", std::to_string(language)).Text();
  // Every logged-in console gets one update with all the keys and values of the change.
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& other) { other.SendText(text); });
  return {};
}

// A column's text with the default for a blank translation.
std::string TextOf(const TLangVar& var, int language) {
  // Column 0 is returned as it is; for a language column, a blank or whitespace-only text falls
  // back to the default, so "  " in column 2 yields the default text.
  std::string text = var.Value(language, true);
  return language > 0 && Trim(text).empty() ? var.Value(0, true) : text;
}

void LanguageCopy(TLanguageDB& store, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const int from = ColumnOf(call.Arg("Source"));
  const std::string to = call.Arg("Destination");
  if (from < 0) return s.SendMessage("Only items in the Default or Language columns can be copied");
  // Columns are compared as the sent text before parsing, so copying "1" to "1" is refused here.
  if (to == call.Arg("Source")) return s.SendMessage("Destination column must be different than source column");
  if (from > 0 && !s.CanRead(ColumnRight(from)))
    return s.SendMessage("You do not have access rights to Language " + std::to_string(from) + " column");
  // A destination of "0" gives dest 0, which fails dest < 1: the default column can never be
  // overwritten.
  const int dest = ColumnOf(to);
  if (dest < 1 || !s.CanWrite(ColumnRight(dest))) return s.SendMessage("You do not have write access to Language " + to + " column");
  if (ActiveWhileOnline(dest)) return s.SendMessage("You must take the server offline before copying over active language settings");
  const std::vector<TLangVar*> vars = Selected(call.List("Keys"));
  std::vector<std::string> texts;
  // TextOf carries the default into blank source entries, so a copy fills the destination even
  // where the source translation is blank.
  for (const TLangVar* var : vars) texts.push_back(TextOf(*var, from));
  if (const std::string error = SetColumn(store, dest, vars, texts); !error.empty()) return s.SendMessage(error);
  // The count covers all selected strings that exist, including those whose text did not change.
  s.SendMessage("Items copied: " + std::to_string(vars.size()));
}

void LanguageDelete(TLanguageDB& store, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string column = call.Arg("Language");
  const int language = ColumnOf(column);
  if (language < 1) return s.SendMessage("Only items in the Language columns can be deleted");
  if (!s.CanWrite(ColumnRight(language))) return s.SendMessage("You do not have write access to Language " + column + " column");
  if (ActiveWhileOnline(language)) return s.SendMessage("You must take the server offline before deleting active language settings");
  const std::vector<TLangVar*> vars = Selected(call.List("Keys"));
  // Deleting writes empty strings; TextOf then shows the default for those keys in exports and
  // copies.
  if (const std::string error = SetColumn(store, language, vars, std::vector<std::string>(vars.size())); !error.empty())
    return s.SendMessage(error);
  s.SendMessage("Items deleted: " + std::to_string(vars.size()));
}

// Export writes this root element and version; import needs the root element and a Version element
// and compares the version with kLangVersion.
constexpr const char* kLangRoot = "Velloran_Language_Settings";
constexpr const char* kLangVersion = "7.31";

std::string ColumnName(int language) { return language == 0 ? "Default" : "Language " + std::to_string(language); }

void LanguageExport(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("langExportButton", "Export", "You do not have write access to Export function")) return;
  const int language = ColumnOf(call.Arg("Language"));
  if (language < 0) return;
  if (language > 0 && !s.CanRead(ColumnRight(language)))
    return s.SendMessage("You do not have access rights to Language " + std::to_string(language) + " column");
  const std::string path = call.Arg("File");
  // One element per line, named by the string's key, with the escaped text; blank translations are
  // exported as the default through TextOf.
  std::vector<std::string> lines{"<?xml version=\"1.0\"?>", std::string("<") + kLangRoot + ">",
                                 std::string("  <Version>") + kLangVersion + "</Version>"};
  for (const TLangVar* var : Languages().Strings()) {
    const std::string& key = var->GetKey();
    lines.push_back("  <" + key + ">" + XmlEscape(TextOf(*var, language)) + "</" + key + ">");
  }
  lines.push_back(std::string("</") + kLangRoot + ">");
  const std::string error = WriteAdminFile(s, path, call.Arg("Overwrite") == "Yes", lines);
  // Only the generic save error is reworded to name the column; refusals such as an existing file
  // without overwrite are passed on as they are.
  if (error == "Error saving " + path) return s.SendMessage("Error saving " + ColumnName(language) + " settings to file: " + path);
  if (!error.empty()) return s.SendMessage(error);
  s.SendMessage(ColumnName(language) + " settings saved to " + path);
}

void LanguageImport(TLanguageDB& store, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("langImportButton", "Import", "You do not have write access to Import function")) return;
  const std::string column = call.Arg("Language");
  const int language = ColumnOf(column);
  if (language < 1 || !s.CanWrite(ColumnRight(language)))
    return s.SendMessage("You do not have write access to Language " + column + " column");
  if (ActiveWhileOnline(language)) return s.SendMessage("Cannot import into active language column while server is online");
  const std::string path = call.Arg("File");
  // The refusal is sent with its own text; only a read failure after it gets "Error loading".
  if (std::string refusal = AdminFileRefusal(s, path); !refusal.empty()) return s.SendMessage(refusal);
  const auto lines = ReadAdminFile(s, path);
  if (!lines) return s.SendMessage("Error loading: " + path);
  // One element per line: "<Key>text</Key>" under the root element.
  std::string version;
  bool inRoot = false;
  std::vector<TLangVar*> vars;
  std::vector<std::string> texts;
  for (const std::string& raw : *lines) {
    const std::string_view line = Trim(raw);
    // The opening and closing root lines switch reading on and off; elements outside the root, and
    // the root line itself (whose closing tag never matches), are skipped.
    if (line == std::string("<") + kLangRoot + ">") inRoot = true;
    if (line == std::string("</") + kLangRoot + ">") inRoot = false;
    // Closing tags, text lines and lines shorter than two characters are ignored.
    if (!inRoot || line.size() < 2 || line[0] != '<' || line[1] == '/') continue;
    const std::size_t close = line.find('>');
    if (close == std::string_view::npos) continue;
    // For "<Hello>Hi &amp; bye</Hello>", close is 6, key is "Hello", end is "</Hello>" (8
    // characters), and the text taken is the 12 characters "Hi &amp; bye", which unescape to "Hi &
    // bye".
    const std::string key(line.substr(1, close - 1));
    const std::string end = "</" + key + ">";
    if (line.size() < close + 1 + end.size() || line.substr(line.size() - end.size()) != end) continue;
    const std::string text = XmlUnescape(line.substr(close + 1, line.size() - end.size() - close - 1));
    if (key == "Version") {
      version = text;
    } else if (TLangVar* var = Languages().Find(key)) {
      vars.push_back(var);
      texts.push_back(text);
    }
  }
  // Without a Version element nothing is changed, even if known keys were read.
  if (version.empty()) return s.SendMessage("Selected file is not a valid Velloran language settings file");
  if (const std::string error = SetColumn(store, language, vars, texts); !error.empty()) return s.SendMessage(error);
  std::vector<std::string> answer{"Language " + std::to_string(language) + " settings imported"};
  // A file of another version is imported anyway, and the warning is added as a second line of the
  // answer.
  if (version != kLangVersion) answer.push_back("Warning: version " + version + " file was imported");
  s.SendLines(answer);
}

class TLanguageStatusFeed final : public ISettingListener {
 public:
  // Called when a language is switched on or off; every logged-in console gets the new enable
  // flags.
  void LanguageStatusChanged() override {
    const std::string text = TAdminOut("LanguageStatus").Arr("Enable", EnableFlags()).Text();
    AdminSessionList().ForEachLoggedIn([&](TAdminSession& s) { s.SendText(text); });
  }
};

}  // namespace

// The handlers keep a reference to store, so the store must outlive them, until the next install
// replaces them.
void AddLanguageCommands(TAdminSessions& list, TLanguageDB& store) {
  list.AddCommand("LanguageCopy", [&store](const TAdminCall& call) { LanguageCopy(store, call); });
  list.AddCommand("LanguageDelete", [&store](const TAdminCall& call) { LanguageDelete(store, call); });
  list.AddCommand("LanguageExport", LanguageExport);
  list.AddCommand("LanguageImport", [&store](const TAdminCall& call) { LanguageImport(store, call); });
  list.AddCommand("LanguageInit", LanguageInit);
  list.AddCommand("LanguageEdit", [&store](const TAdminCall& call) { LanguageEdit(store, call); });
}

// Each call adds another listener, so calling it twice would send every change twice.
void AddLanguageFeed() { Settings().AddListener(std::make_shared<TLanguageStatusFeed>()); }

}  // namespace vl
