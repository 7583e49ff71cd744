#pragma once
// The console's command families, each adding its handlers to the admin
// session registry's table (InstallAdminSessions calls them all).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TAdminSessions;
class TAdminSession;
class TAcctSettings;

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

// AdminLoginRequest, AdminLogin, AdminReconnect, StatusUpdate.
void AddLoginCommands(TAdminSessions& list);
// Settings, server start and stop, information, threads, vacuum, rights
// profiles and admin connections.
void AddSystemCommands(TAdminSessions& list);
// Blacklist, e-mail lists and the player connections.
void AddListCommands(TAdminSessions& list);
// Hands a player client's debug state to the console session adminID
// (ignored when that console is gone or logged out). Any thread.
void SendConnectionDebug(const std::string& adminID, const std::string& sessionID, const std::string& info);
// The server file browser and its one-time downloads.
void AddFileCommands(TAdminSessions& list);
// The language editor's grid and single edits.
void AddLanguageCommands(TAdminSessions& list);
// The accounts grid, dialog, deletion, balances, tokens, files and the
// house accounts.
void AddAccountCommands(TAdminSessions& list);
// The account form's checks for a new or changed account (a typed password
// is hashed first): "" or the first problem.
std::string AccountFormRefusal(TAcctSettings& form, bool checkName, bool checkEmail);
// A new account is made known: the grids' "Add", the event and, while the
// game server runs and the settings ask for it, the NewAccount callback
// with the source ("Admin", "Import").
void AnnounceNewAccount(const std::string& player, const char* source);
// The accounts family's files: settings, e-mail addresses and notes.
void AddAccountFileCommands(TAdminSessions& list);
// The ring games grid, dialog, deletion and actions.
void AddRingCommands(TAdminSessions& list);

}  // namespace vl
