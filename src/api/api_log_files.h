#pragma once
// Reading the daily files of the data folder for the API (logs, hand
// histories, tournament results): one file's lines in a window given by
// Start and Count, or the list of the files of one kind.
//
// The date of a request names a file, so it is taken only in the form
// YYYY-MM-DD (digits only): anything else would be pasted into a path.
// A game's name is escaped for the file name (FileNameEscape), so it
// cannot leave the folder either.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_commands.h"

namespace vl {

// Exactly four digits, "-", two digits, "-", two digits.
bool IsApiDate(std::string_view text);

// The lines first .. first + count - 1 of a file of `lines` lines.
struct TLineWindow {
  std::int64_t first = 0;
  std::int64_t count = 0;
  bool operator==(const TLineWindow&) const = default;
};
// start >= 0: from start, at most count lines; start < 0: the last count
// lines. count nullopt (or below 1): every line from there on. Sums that
// would overflow saturate.
TLineWindow LineWindow(std::int64_t start, std::optional<std::int64_t> count, std::int64_t lines);
// The window that Start and Count ask for: Start a whole number (else 0),
// Count a whole number (else every line).
TLineWindow LineWindow(const TApiParams& params, std::int64_t lines);

// One kind of daily file: prefix + date + (" " + escaped name) + ".txt".
struct TDatedFileKind {
  std::filesystem::path folder;
  std::string prefix;     // "EventLog", "HH", ...
  bool named = false;     // files also carry a game's name
  std::string notFound;   // "Event log file not found"
  std::string unreadable; // "Could not load event log file"
  std::string unlisted;   // "Could not load event log list"
};

// The answer of a file command: with Date (and Name for named kinds) the
// file's window (Result, Start, Count, then the lines), else the list of the
// kind's files (Files, then Date and Name per file, by file name).
TApiAnswer AnswerDatedFile(const TApiCall& call, const TDatedFileKind& kind);

// A cached text (a hand, a tournament's results) whose lines each end in
// CR LF: plain text gives it unchanged, JSON its lines as "Data".
TApiAnswer CachedTextAnswer(std::string_view text);

// A file's lines without line ends (a leading byte-order mark dropped);
// nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& path);

}  // namespace vl
