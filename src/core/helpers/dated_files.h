#pragma once
// Expiry of the daily text files kept per table or tournament: the hand
// histories ("HH" + date + " " + table + ".txt") and the tournament results
// ("TR" + date + " " + tournament + ".txt"), deleted once they are older than
// the number of days a setting keeps.
//
// Names: prefix, ten characters with "-" at the fifth and eighth place (the
// date), a blank, anything, ".txt". A file is expired when its name sorts at
// or before prefix + the cutoff date (plain byte order); as every name goes
// on after its date, that is a file dated before the cutoff day.
//
// Failure: a file that cannot be deleted does not stop the others; the
// first failure's message is returned so the caller can log it, and the
// next day's run tries that file again.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vl {

bool IsDatedFileName(std::string_view name, std::string_view prefix);

// "YYYY-MM-DD" of the day `days` days before the day of `today`.
std::string ExpiryCutoff(TDateTime today, int days);

struct TExpiryResult {
  int deleted = 0;
  std::string error;  // the first failure, "" when none
};

// Deletes the folder's files of that prefix dated before `cutoff`. A missing
// folder deletes nothing and is no failure.
TExpiryResult DeleteDatedFilesBefore(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view cutoff);

}  // namespace vl
