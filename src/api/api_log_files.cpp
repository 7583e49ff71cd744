/*
 * Serves the daily text files of a folder to the API. AnswerDatedFile either lists one kind's
 * files or, once the date (and the name for named kinds) passes its checks, reads the file through
 * ReadTextLines and cuts out the window that LineWindow derives from Start and Count. FileList
 * keeps only entries of the kind's prefix, date form and ".txt" suffix, and sorts them by file
 * name. CachedTextAnswer splits an in-memory text on CR LF for the cached-text commands.
 */
#include "api/api_log_files.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "core/helpers/escape.h"
#include "core/helpers/number.h"

namespace vl {

namespace fs = std::filesystem;

bool IsApiDate(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 4 and 7 must be dashes, every other position a digit.
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

TLineWindow LineWindow(std::int64_t start, std::optional<std::int64_t> count, std::int64_t lines) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  lines = std::max<std::int64_t>(lines, 0);
  // A missing count, or one below 1, means no limit, kept as the largest int64.
  const std::int64_t wanted = count && *count >= 1 ? *count : kMax;
  std::int64_t first = 0, last = lines - 1;
  if (start >= 0) {
    first = start;
    // start + wanted - 1 without overflow: both are at most kMax.
    const std::int64_t end = wanted - 1 > kMax - start ? kMax : start + wanted - 1;
    last = std::min(end, lines - 1);
  } else {
    // A negative start takes the tail. With 100 lines and count 10, first = 90 and last stays 99,
    // so count = 10. A count above the line count clamps first to 0.
    first = std::max<std::int64_t>(0, lines - wanted);
  }
  // A start past the end leaves last below first, so the count clamps to 0: start 150 of 100 lines
  // gives {150, 0}.
  return {first, std::max<std::int64_t>(0, last - first + 1)};
}

TLineWindow LineWindow(const TApiParams& params, std::int64_t lines) {
  // An unparsable Start falls back to 0, the file's beginning; an unparsable Count reaches
  // LineWindow as nullopt and so means every line.
  const std::int64_t start = ParseWhole(params.Value("Start"), {.trim = true}).value_or(0);
  return LineWindow(start, ParseWhole(params.Value("Count"), {.trim = true}), lines);
}

std::optional<std::vector<std::string>> ReadTextLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // The binary-mode read keeps the CR of CR LF line ends; it is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first line can carry the UTF-8 byte-order mark.
    if (lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    lines.push_back(std::move(line));
  }
  // getline also stops at end of file, so only a stream error (bad) makes the read fail.
  if (in.bad()) return std::nullopt;
  return lines;
}

TApiAnswer CachedTextAnswer(std::string_view text) {
  // The answer writes each line's CR LF again.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // Skips the two-byte CR LF. On a last piece without one, start passes text.size() and the loop
    // ends, so "a\r\nb\r\n" gives two lines and no trailing empty one.
    start = end + 2;
  }
  return TApiAnswer().Lines(std::move(lines));
}

namespace {

TApiAnswer FileWindow(const TApiCall& call, const TDatedFileKind& kind, const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return TApiAnswer::Error(kind.notFound);
  const auto lines = ReadTextLines(path);
  if (!lines) return TApiAnswer::Error(kind.unreadable);
  const TLineWindow w = LineWindow(call.params, static_cast<std::int64_t>(lines->size()));
  // first can exceed the line count when Start is past the end; clamping keeps the iterator inside
  // the vector, and the count is 0 then.
  const auto begin = lines->begin() + static_cast<std::ptrdiff_t>(std::min<std::int64_t>(w.first, static_cast<std::int64_t>(lines->size())));
  std::vector<std::string> window(begin, begin + static_cast<std::ptrdiff_t>(w.count));
  TApiAnswer answer;
  answer.Number("Start", w.first).Number("Count", w.count).Lines(std::move(window));
  return answer;
}

TApiAnswer FileList(const TDatedFileKind& kind) {
  std::vector<std::string> names;
  std::error_code ec;
  if (fs::exists(kind.folder, ec)) {
    fs::directory_iterator it(kind.folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(kind.prefix) || !name.ends_with(".txt")) continue;
      const std::string_view rest = std::string_view(name).substr(kind.prefix.size());
      if (!IsApiDate(rest.substr(0, 10))) continue;
      // After the prefix, unnamed files must be exactly date + ".txt" (14 chars); named files must
      // be at least date, a space and ".txt" (15 chars), so an empty name still passes.
      if (kind.named ? rest.size() < 15 || rest[10] != ' ' : rest.size() != 14) continue;
      names.push_back(name);
    }
  }
  // An error from exists or from any directory step refuses the whole list, not just that entry.
  if (ec) return TApiAnswer::Error(kind.unlisted);
  std::sort(names.begin(), names.end());
  std::vector<std::string> dates, games;
  for (const std::string& name : names) {
    const std::string_view rest = std::string_view(name).substr(kind.prefix.size());
    dates.emplace_back(rest.substr(0, 10));
    // The name lies between the space at index 10 and the ".txt" suffix (rest.size() - 15 chars)
    // and is percent-decoded back.
    if (kind.named) games.push_back(PercentDecodeBytes(rest.substr(11, rest.size() - 15)));
  }
  TApiAnswer answer;
  answer.Number("Files", static_cast<std::int64_t>(names.size()));
  if (kind.named) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < dates.size(); ++i) rows.push_back({dates[i], games[i]});
    answer.Records({{"Date", true}, {"Name", true}}, std::move(rows));
  } else {
    answer.List("Date", std::move(dates), true);
  }
  return answer;
}

}  // namespace

TApiAnswer AnswerDatedFile(const TApiCall& call, const TDatedFileKind& kind) {
  // A missing Date, or a missing Name for a named kind, turns the request into a listing.
  if (!call.params.Has("Date") || (kind.named && !call.params.Has("Name"))) return FileList(kind);
  const std::string date = call.Trimmed("Date");
  // The date goes into a path: only the date form is taken.
  if (!IsApiDate(date)) return TApiAnswer::Error("Invalid Date parameter");
  std::string file = kind.prefix + date;
  if (kind.named) file += " " + FileNameEscape(call.Param("Name"));
  // The system would end the name at a NUL, opening a file of another
  // name (without ".txt"); no file of the kind has one.
  if (file.find('\0') != std::string::npos) return TApiAnswer::Error(kind.notFound);
  return FileWindow(call, kind, kind.folder / (file + ".txt"));
}

}  // namespace vl
