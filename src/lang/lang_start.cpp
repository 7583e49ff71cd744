#include "lang/lang_start.h"

#include "lang/lang_list.h"
#include "lang/language_db.h"

namespace vl {

std::string StartLanguages(TLangList& list, TLanguageDB& db, const std::filesystem::path& dataFolder) {
  std::string message = db.LoadSettings(dataFolder);
  // Not ready: Load leaves every string at its default and writes nothing.
  list.Load(db);
  return message;
}

}  // namespace vl
