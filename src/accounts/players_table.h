#pragma once
// The layout of Accounts.db: the stored account columns (the account form's
// stored-property list), the House rows and the write statements.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/queued_store.h"

namespace vl {

inline constexpr std::array<std::string_view, 42> kPlayerColumns = {
    "Player",        "Creator",     "AdminProfile", "Title",        "Level",        "RealName",
    "PasswordHash",  "Gender",      "Location",     "Balance",      "Balance2",     "LastReset",
    "LastReset2",    "Permissions", "Tickets",      "ChipsTransfer", "ChipsTransfer2", "ChipsAccept",
    "ChipsAccept2",  "Suspend",     "Chat",         "ChatColor1",   "ChatColor2",   "FirstLogin",
    "LastLogin",     "Logins",      "Email",        "ValCode",      "Avatar",       "AvatarFile",
    "Custom1",       "Custom2",     "Custom3",      "Custom4",      "Custom5",      "Note",
    "ERake",         "ERake2",      "PRake",        "PRake2",       "TFees",        "TFees2"};

// Position of a column in kPlayerColumns; -1 when it is not one.
int PlayerColumnIndex(std::string_view name);

// House row names, indexed [currency][THouseKind].
inline constexpr std::string_view kHouseRows[2][5] = {
    {"MasterAccount", "RingAccount", "RakeAccount", "TourneyAccount", "EntryFeeAccount"},
    {"MasterAccount2", "RingAccount2", "RakeAccount2", "TourneyAccount2", "EntryFeeAccount2"}};
inline constexpr std::string_view kHandNumberRow = "LastHandNumber";
inline constexpr std::string_view kTourneyNumberRow = "LastTournamentNumber";

// The tables made when Accounts.db is created (after Meta).
std::vector<std::string> AccountsCreateStatements();
// The named write statements of Accounts.db.
std::vector<TDbStatementDef> AccountsWriteStatements();

}  // namespace vl
