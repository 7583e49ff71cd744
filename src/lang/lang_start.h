#pragma once
// Language start-up at service start: open Language.db in the data folder and
// give every language string its stored translations.

#include <filesystem>
#include <string>

namespace vl {

class TLangList;
class TLanguageDB;

// Opens or creates Language.db and reads the translations into the list; a
// key the file lacks gets an empty row (a failed write is logged by the
// store). Returns the version message for the error log, every string then
// keeping its default for this run; "" when the file is fine. Raises when
// the file cannot be opened or read (the service start then fails with
// "Error opening Language.db: " + the message).
std::string StartLanguages(TLangList& list, TLanguageDB& db, const std::filesystem::path& dataFolder);

}  // namespace vl
