#pragma once
// The console's command families, each adding its handlers to the admin
// session registry's table (InstallAdminSessions calls them all).

#include <string>

namespace vl {

class TAdminSessions;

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
