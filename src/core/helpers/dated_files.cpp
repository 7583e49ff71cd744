/*
 * Finds and deletes dated text files. IsDatedFileName checks a name's shape, and ExpiryCutoff
 * turns a day count into a date text. DeleteDatedFilesBefore lists the folder, keeps the names
 * that sort at or before prefix plus cutoff, and then deletes them in sorted order.
 */
#include "core/helpers/dated_files.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/helpers/datetime.h"

namespace vl {

bool IsDatedFileName(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kDate = 10;
  // The shortest valid name is the prefix, ten date characters, a blank and ".txt"; only the
  // separator places are checked, not the digits.
  if (name.size() < prefix.size() + kDate + 1 + 4 || !name.starts_with(prefix) || !name.ends_with(".txt"))
    return false;
  const std::string_view rest = name.substr(prefix.size());
  return rest[4] == '-' && rest[7] == '-' && rest[kDate] == ' ';
}

std::string ExpiryCutoff(TDateTime today, int days) {
  return FormatDateTime(10, DateOf(today) - static_cast<TDateTime>(days) * kMsPerDay);
}

TExpiryResult DeleteDatedFilesBefore(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view cutoff) {
  TExpiryResult result;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return result;
  const std::string last = std::string(prefix) + std::string(cutoff);
  // The names first, so that deleting never disturbs the listing.
  std::vector<std::filesystem::path> expired;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A name carrying the cutoff date itself is longer than last with the same start, so it sorts
    // after last and is kept.
    if (IsDatedFileName(name, prefix) && name <= last) expired.push_back(it->path());
  }
  // A listing error still lets the names gathered so far be deleted.
  if (ec) result.error = "cannot list " + folder.string() + ": " + ec.message();
  std::sort(expired.begin(), expired.end());
  for (const auto& path : expired) {
    std::error_code removeEc;
    // remove returns false with no error when the file has already gone; such a file is neither
    // counted nor reported.
    if (std::filesystem::remove(path, removeEc)) {
      ++result.deleted;
    } else if (removeEc && result.error.empty()) {
      result.error = "cannot delete " + path.filename().string() + ": " + removeEc.message();
    }
  }
  return result;
}

}  // namespace vl
