#pragma once
// The console's command families, each adding its handlers to the admin
// session registry's table (InstallAdminSessions calls them all).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/booking.h"
#include "accounts/money.h"
#include "accounts/player_data.h"
#include "core/helpers/json.h"
#include "web/connect/invalid_logins.h"

namespace vl {

class TAdminSessions;
class IAdminDownloads;
class TRingTables;
struct TRingAdminContext;
class TAdminSession;
class TAcctSettings;
class TAccountData;
struct TTourneyAdminContext;
class TBlacklist;
class TEMailLists;
class TMailSender;
class TAdminRights;
class TAdminData;
struct TAdminLinks;
class TLanguageDB;

// What the console's commands use besides the accounts, the settings and the
// ring's and tournaments' objects: the blacklist and the e-mail lists (edited
// and vacuumed), the mail sender, the bad-password guards of the console's
// own login, the operators' rights profiles, their console preferences
// (AdminData.db, the grids' columns), the links to the rest of the server and
// Language.db (the language editor's saves, vacuumed).
// References to the service's own; the handlers bound with them hold them
// until the next install replaces the handlers.
struct TAdminConnectContext {
  TBlacklist& blacklist;
  TEMailLists& emailLists;
  TMailSender& mailSender;
  TLoginGuards guards;
  TAdminRights& rights;
  TAdminData& prefs;
  const TAdminLinks& links;
  TLanguageDB& languageStore;
};

// Server files named by the console. A path must lie inside the data folder
// unless the operator has the all-folders right; the refusal text, or "".
std::string AdminFileRefusal(const TAdminSession& s, const std::string& path);
// Writes the lines as UTF-8 with a byte-order mark and CR LF line ends. An
// existing file is replaced only with overwrite, and a .db file never. ""
// or the message for the operator.
std::string WriteAdminFile(const TAdminSession& s, const std::string& path, bool overwrite,
                           const std::vector<std::string>& lines);
// The file's lines (byte-order mark and CR dropped); nullopt when it may not
// be read or cannot be.
std::optional<std::vector<std::string>> ReadAdminFile(const TAdminSession& s, const std::string& path);

// Definition files (settings, registrations, notes): a header object
// {"FileType":type,"Version":"7.31"} (extraHeader, ready JSON members, joins
// it) on the first line and one JSON object on each further line.
// WriteDefinitionFile writes them as WriteAdminFile does: "" or the message.
std::string WriteDefinitionFile(const TAdminSession& s, const std::string& path, bool overwrite,
                                std::string_view type, const std::vector<std::string>& objects,
                                std::string_view extraHeader = {});
struct TDefinitionFile {
  std::string header;                // the header line
  std::vector<std::string> objects;  // the non-blank lines after it
};
// Reads a definition file of the type. On failure the operator is told (a
// refused path, "Error loading " + path, or invalidType for a file whose
// header names another type or none) and nullopt returned.
std::optional<TDefinitionFile> ReadDefinitionFile(TAdminSession& s, const std::string& path, std::string_view type,
                                                  std::string_view invalidType);

// The three below bind again when called again (the handlers are replaced).
// AdminLoginRequest, AdminLogin, AdminReconnect, StatusUpdate.
void AddLoginCommands(TAdminSessions& list, const TAdminConnectContext& connect);
// Settings, server start and stop, information, threads, vacuum, rights
// profiles and admin connections.
void AddSystemCommands(TAdminSessions& list, const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                       const TRingAdminContext& ring);
// Blacklist, e-mail lists and the player connections.
void AddListCommands(TAdminSessions& list, const TAdminConnectContext& connect);
// Hands a player client's debug state to the console session adminID
// (ignored when that console is gone or logged out). Any thread.
void SendConnectionDebug(const std::string& adminID, const std::string& sessionID, const std::string& info);
// The server file browser and its one-time downloads.
void AddFileCommands(TAdminSessions& list);
// The one-time downloads those commands hand out, for the HTTP front.
std::shared_ptr<IAdminDownloads> MakeConsoleDownloads();
// The language editor's grid and edits, saved to the store.
void AddLanguageCommands(TAdminSessions& list, TLanguageDB& store);
// Tells every console when a language is switched on or off; once.
void AddLanguageFeed();
// The accounts grid, dialog, deletion, balances, tokens, files and the
// house accounts; an account is deleted only once its tournament
// registrations are withdrawn (through tourneys).
void AddAccountCommands(TAdminSessions& list, const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                        const TRingAdminContext& ring);
// The account form's checks for a new or changed account (a typed password
// is hashed first): "" or the first problem. checkEmail: the e-mail changed,
// so the duplicate check runs unless AllowDupeEmails is on.
std::string AccountFormRefusal(TAcctSettings& form, bool checkName, bool checkEmail);
// The same with the duplicate e-mail check decided by the caller.
std::string AccountFormRefusalWith(TAcctSettings& form, bool checkName, bool checkDupeEmail);
// True when the player holds a seat at a running ring table or in a
// tournament's run.
bool PlayerSeated(const TTourneyAdminContext& tourneys, const TRingTables& tables, const std::string& player);
// Applies an edited form to the account and saves it. A balance not among
// the received keys is taken again from the account, so that chips won or
// lost meanwhile are not undone; a changed one is booked against the house
// master (transaction source: source, or source + ": " + log). A change of
// permissions goes to the player's sessions through links.
void ApplyAccountEdit(const TAdminLinks& links, TAcctSettings& form, TAccountData& acct,
                      const std::vector<std::string>& keys, const std::string& source, const std::string& log = {});
// One balance change, booked against the house account of house, then the
// account saved. Set gives the net change, Inc the amount (nullopt when the
// booking was refused), Dec the amount taken.
enum class TBalanceAction { kSet, kInc, kDec };
std::optional<TAmount> ChangeAccountBalance(TAccountData& acct, TBalanceAction action, TCurrency currency,
                                            TAmount amount, TAllowNegative negative, const std::string& source,
                                            const TLedgerSide& house);
// An operator's change of one house account (Set, Inc or Dec by amount);
// the account's net change (0 when the booking was refused).
enum class THouseVerb { kSet, kInc, kDec };
TAmount ChangeHouseBalance(THouseKind kind, TCurrency currency, THouseVerb verb, TAmount amount,
                           const std::string& source);
// After permissions or tickets of an account changed: saved, the player's
// sessions told of new permissions (through links), "Ref" on the accounts grid.
void AccountTokensChanged(const TAdminLinks& links, TAccountData& acct, bool tickets);
// A new account is made known: the grids' "Add", the event and, while the
// game server runs and the settings ask for it, the NewAccount callback
// with the source ("Admin", "Import").
void AnnounceNewAccount(const std::string& player, const char* source);
// A set of notes as an import line or the API gives them (Count and the
// arrays Label, Subject, Color, Chat, Note); nullopt when Count and the four
// note arrays disagree.
std::optional<TNotesLists> NotesFromJson(const TNameValues& line);
// The accounts family's files: settings, e-mail addresses and notes.
void AddAccountFileCommands(TAdminSessions& list);
// The ring games grid, dialog, deletion and actions.
void AddRingCommands(TAdminSessions& list, const TAdminConnectContext& connect, const TRingAdminContext& ring);
// The tournaments grid, dialog, deletion, files, actions, the live view of
// a run and its registrations; the blinds and payout structure files.
void AddTourneyCommands(TAdminSessions& list, const TAdminConnectContext& connect,
                        const TTourneyAdminContext& tourneys);

}  // namespace vl
