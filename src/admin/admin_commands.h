#pragma once
// The console's command families, each adding its handlers to the admin
// session registry's table (InstallAdminSessions calls them all).

#include <optional>
#include <string>
#include <vector>

namespace vl {

class TAdminSessions;
class TAdminSession;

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
// The accounts grid and deletion.
void AddAccountCommands(TAdminSessions& list);
// The ring games grid, dialog, deletion and actions.
void AddRingCommands(TAdminSessions& list);

}  // namespace vl
