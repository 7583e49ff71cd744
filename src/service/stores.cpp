#include "service/stores.h"

#include <map>
#include <mutex>

#include "core/db/db_file.h"
#include "core/logs/log_data.h"

namespace vl {

const std::vector<TStoreFile>& ServiceStoreFiles() {
  static const std::vector<TStoreFile> kFiles = {
      {"RingGames.db", "RingGames.db"},   {"Tournaments.db", "Tournaments.db"}, {"EMailLists.db", "EmailLists.db"},
      {"Blacklist.db", "Blacklist.db"},   {"Accounts.db", "Accounts.db"},       {"PlayerData.db", "PlayerData.db"},
      {"AdminData.db", "AdminData.db"},
  };
  return kFiles;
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

std::string OpenOrCreateFile(const std::string& dataFolder, const std::string& fileName,
                             std::span<const std::string> createStatements) {
  TDatabase db;
  return OpenOrCreateDatabase(db, std::filesystem::path(dataFolder) / fileName, fileName, createStatements).message;
}

TServiceStores::TServiceStores() = default;
TServiceStores::~TServiceStores() = default;

bool TServiceStores::OpenAll(const std::string& dataFolder, std::string& error) {
  versionProblems_.clear();
  for (const auto& file : ServiceStoreFiles()) {
    try {
      TStoreOpener opener;
      {
        std::lock_guard lock(g_openersLock);
        auto it = Openers().find(file.fileName);
        if (it != Openers().end()) opener = it->second;
      }
      if (!opener) continue;  // its owner is not part of this service
      const std::string message = opener(dataFolder);
      if (!message.empty()) {
        LogData().AddError(message);
        versionProblems_.push_back(message);
      }
    } catch (const std::exception& e) {
      error = "Error opening " + file.openErrorName + ": " + e.what();
      LogData().AddError(error);
      return false;
    }
  }
  return true;
}

void TServiceStores::CloseAll() {}

}  // namespace vl
