#include "service/stores.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "core/db/db_file.h"
#include "core/logs/log_data.h"

namespace vl {

namespace {

std::string PlayersTable() {
  static const char* const kColumns[] = {
      "Player",      "Creator",   "AdminProfile", "Title",      "Level",       "RealName",       "PasswordHash",
      "Gender",      "Location",  "Balance",      "Balance2",   "LastReset",   "LastReset2",     "Permissions",
      "Tickets",     "ChipsTransfer", "ChipsTransfer2", "ChipsAccept", "ChipsAccept2", "Suspend", "Chat",
      "ChatColor1",  "ChatColor2", "FirstLogin",  "LastLogin",  "Logins",      "Email",          "ValCode",
      "Avatar",      "AvatarFile", "Custom1",     "Custom2",    "Custom3",     "Custom4",        "Custom5",
      "Note",        "ERake",     "ERake2",       "PRake",      "PRake2",      "TFees",          "TFees2"};
  std::string sql = "CREATE TABLE Players (";
  bool first = true;
  for (const char* column : kColumns) {
    sql += first ? std::string(column) + " TEXT PRIMARY KEY" : std::string(", ") + column + " TEXT";
    first = false;
  }
  return sql + ")";
}

std::string HouseRows() {
  std::string sql = "INSERT INTO House (Name, Value) VALUES ";
  bool first = true;
  for (const char* name : {"MasterAccount", "MasterAccount2", "RingAccount", "RingAccount2", "TourneyAccount",
                           "TourneyAccount2", "RakeAccount", "RakeAccount2", "EntryFeeAccount", "EntryFeeAccount2",
                           "LastHandNumber", "LastTournamentNumber"}) {
    sql += std::string(first ? "" : ", ") + "('" + name + "', '0')";
    first = false;
  }
  return sql;
}

}  // namespace

const std::vector<TStoreSchema>& ServiceStoreSchemas() {
  static const std::vector<TStoreSchema> kSchemas = {
      {"RingGames.db", "RingGames.db", {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"}},
      {"Tournaments.db", "Tournaments.db", {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"}},
      {"EMailLists.db", "EmailLists.db", {"CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)"}},
      {"Blacklist.db",
       "Blacklist.db",
       {"CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)"}},
      {"Accounts.db",
       "Accounts.db",
       {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)", PlayersTable(),
        "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)", HouseRows()}},
      {"PlayerData.db",
       "PlayerData.db",
       {"CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, PRIMARY KEY (Author, "
        "Subject))",
        "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT)",
        "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, Source TEXT)",
        "CREATE INDEX Date_Player ON Transactions (Date, Player)"}},
      {"AdminData.db", "AdminData.db", {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"}},
  };
  return kSchemas;
}

namespace {
std::mutex g_openersLock;
std::map<std::string, TStoreOpener>& Openers() {
  static std::map<std::string, TStoreOpener> openers;
  return openers;
}
}  // namespace

void RegisterStoreOpener(const std::string& fileName, TStoreOpener opener) {
  std::lock_guard lock(g_openersLock);
  Openers()[fileName] = std::move(opener);
}

TServiceStores::TServiceStores() = default;
TServiceStores::~TServiceStores() = default;

bool TServiceStores::OpenAll(const std::string& dataFolder, std::string& error) {
  versionProblems_.clear();
  for (const auto& schema : ServiceStoreSchemas()) {
    try {
      TStoreOpener opener;
      {
        std::lock_guard lock(g_openersLock);
        auto it = Openers().find(schema.fileName);
        if (it != Openers().end()) opener = it->second;
      }
      std::string message;
      if (opener) {
        message = opener(dataFolder);
      } else {
        TDatabase db;
        message = OpenOrCreateDatabase(db, std::filesystem::path(dataFolder) / schema.fileName, schema.fileName,
                                       schema.createStatements)
                      .message;
      }
      if (!message.empty()) {
        LogData().AddError(message);
        versionProblems_.push_back(message);
      }
    } catch (const std::exception& e) {
      error = "Error opening " + schema.openErrorName + ": " + e.what();
      LogData().AddError(error);
      return false;
    }
  }
  return true;
}

void TServiceStores::CloseAll() {}

}  // namespace vl
