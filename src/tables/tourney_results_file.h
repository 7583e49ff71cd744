#pragma once
// Keeping a tournament run's results: the text (tourney/tourney_results.h)
// goes to the process-wide cache under the run's number and is appended to
// the day's file of the tournament in the data folder's "TourneyResults"
// folder ("TR" + the stop's date + " " + escaped name + ".txt", UTF-8, CR LF;
// a file created here starts with the byte order mark, an existing one is
// appended to without a second one).
//
// Written on the runner's strand: one append of a few kilobytes (a line per
// entry) once a run ends, after its tables are gone, costs less than a hand
// and keeps the file in the order the runs ended.
//
// Failure: the text is written whole or not at all (a torn append is cut
// off again); a file that cannot be written is logged as "Error saving
// tournament results for <name> (<reason>)" and the run goes on. The cache
// holds the text either way.

#include <filesystem>

#include "core/helpers/status.h"
#include "core/logs/log_data.h"
#include "tourney/tourney_results.h"

namespace vl {

// Appends the text to the run's file in `folder` (created when missing).
TStatus AppendTourneyResults(const std::filesystem::path& folder, const TTourneyResultsRecord& record,
                             const std::string& text);

// The cache, then the file unless `folder` is empty.
void KeepTourneyResults(const TTourneyResultsRecord& record, const std::filesystem::path& folder,
                        TTourneyResultsCache& cache, TLogData& log);

}  // namespace vl
