#pragma once
// Paying back what tables and tournaments held when the service stopped
// without closing them: every "*.dat" file in the crash-protection folder
// ("Ring-", "TReg-" or "TRun-", currency letter, escaped game name) is read,
// each "player=amount" line credited to the player from the house account
// that held it (ring; tournament and entry fee for "a+b" values, with a
// ticket after "|" given back), one "Account" event per entry, and the file
// deleted once the bookings are on disk.
//
// Failures: a bad line or an unknown player is an error line and is
// skipped; a file whose name does not fit the pattern is left in place with
// an error. A file that cannot be read or deleted throws (the start fails;
// files not yet handled stay).
//
// Runs at service start before any listener or table, on the calling thread.

#include <filesystem>

#include "accounts/accounts_manager.h"
#include "core/logs/log_data.h"

namespace vl {

// The number of entries restored.
int CrashRecovery(const std::filesystem::path& folder, TAccountsManager& accounts, TLogData& log);

}  // namespace vl
