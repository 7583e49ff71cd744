// The language editor: every string with its default and five
// translations, and the edit of one translation, sent to every console.

#include <stdexcept>

#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "lang/lang_var.h"
#include "lang/language_db.h"

namespace vl {

namespace {

std::string ColumnRight(int language) { return "lang" + std::to_string(language); }

void LanguageInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::vector<std::string> enable, keys, desc, help;
  std::vector<std::string> values[kLanguageCount + 1];
  enable.push_back("Yes");
  for (int n = 1; n <= kLanguageCount; ++n) enable.push_back(LanguageEnabled(n) ? "Yes" : "No");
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

void LanguageEdit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string column = call.Arg("Language");
  const int language = column.size() == 1 && column[0] >= '1' && column[0] <= '5' ? column[0] - '0' : -1;
  if (language < 0 || !s.CanWrite(ColumnRight(language)))
    return s.SendMessage("You do not have write access to Language " + column + " column");
  TLangVar* var = Languages().Find(call.Arg("Key"));
  if (var == nullptr) return s.SendMessage("Language setting not found: " + call.Arg("Key"));
  const std::string before = var->Value(language, true);
  var->SetValue(language, call.Arg("Value"));
  try {
    LanguageStore().SaveSettings(*var);
  } catch (const std::exception& e) {
    // Memory and file stay alike: the old text comes back.
    var->SetValue(language, before);
    return s.SendMessage(e.what());
  }
  const std::string text = TAdminOut("LanguageUpdate")
                               .Arr("Keys", {var->GetKey()})
                               .Arr("Values", {var->Value(language, true)})
                               .Str("Language", std::to_string(language))
                               .Text();
  AdminSessionList().ForEachLoggedIn([&](TAdminSession& other) { other.SendText(text); });
}

}  // namespace

void AddLanguageCommands(TAdminSessions& list) {
  list.AddCommand("LanguageInit", LanguageInit);
  list.AddCommand("LanguageEdit", LanguageEdit);
}

}  // namespace vl
