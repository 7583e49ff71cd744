/*
 * Lists the database files the service opens after Language.db and runs the openers registered for
 * them. Register keeps one opener per file name in a map. OpenAll walks ServiceStoreFiles instead
 * of the map, so the list fixes the order, and a registered name that is not in the list is never
 * opened.
 */
#include "service/stores.h"

#include "core/db/db_file.h"
#include "core/logs/log_data.h"

namespace vl {

const std::vector<TStoreFile>& ServiceStoreFiles() {
  // Built on the first call; the second string of each pair is the name used in error texts.
  static const std::vector<TStoreFile> kFiles = {
      {"RingGames.db", "RingGames.db"},   {"Tournaments.db", "Tournaments.db"}, {"EMailLists.db", "EmailLists.db"},
      {"Blacklist.db", "Blacklist.db"},   {"Accounts.db", "Accounts.db"},       {"PlayerData.db", "PlayerData.db"},
      {"AdminData.db", "AdminData.db"},
  };
  return kFiles;
}

std::string OpenOrCreateFile(const std::string& dataFolder, const std::string& fileName,
                             std::span<const std::string> createStatements) {
  TDatabase db;
  // The database object is local, so only the message outlives the call.
  return OpenOrCreateDatabase(db, std::filesystem::path(dataFolder) / fileName, fileName, createStatements).message;
}

TServiceStores::TServiceStores() = default;
TServiceStores::~TServiceStores() = default;

void TServiceStores::Register(const std::string& fileName, TStoreOpener opener) {
  // Registering a name again overwrites its opener.
  openers_[fileName] = std::move(opener);
}

bool TServiceStores::OpenAll(const std::string& dataFolder, std::string& error) {
  // This is cleared on each call, so only the problems of the latest run remain.
  versionProblems_.clear();
  for (const auto& file : ServiceStoreFiles()) {
    try {
      const auto it = openers_.find(file.fileName);
      if (it == openers_.end() || !it->second) continue;  // its owner is not part of this service
      const std::string message = it->second(dataFolder);
      // A non-empty message is a version problem: it is logged and kept, and the next file is
      // opened.
      if (!message.empty()) {
        LogData().AddError(message);
        versionProblems_.push_back(message);
      }
    } catch (const std::exception& e) {
      // An exception stops the loop, so later files are not opened.
      error = "Error opening " + file.openErrorName + ": " + e.what();
      LogData().AddError(error);
      return false;
    }
  }
  return true;
}

void TServiceStores::CloseAll() {}

}  // namespace vl
