/*
 * Adapts the session layer to the interfaces the accounts and the web server call back through.
 * One stateless hook object forwards account callbacks, chips-in-play questions and session
 * look-ups to the session layer. An avatar source reads a player's profile for the avatar file
 * name. InstallSessionLinks wires both in one call.
 */
#include "sessions/session_links.h"

#include <memory>

#include "accounts/account_hooks.h"
#include "accounts/accounts_manager.h"
#include "core/helpers/strings.h"
#include "integration/callbacks/callbacks.h"
#include "sessions/player_sessions.h"
#include "sessions/session_hooks.h"
#include "web/http/http_hooks.h"

namespace vl {

namespace {

class TAccountLinks final : public IAccountHooks {
 public:
  void QueueCallback(const std::string& event, const TNameValues& fields) override { RaiseCallback(event, fields); }
  TAmount ChipsInPlay(const std::string& player, TCurrency currency) override {
    const auto hooks = SessionHooks();
    // Until a chipsInPlay hook is installed (InstallTableDirectory sets one), the accounts are
    // told the player has 0 chips in play.
    return hooks->chipsInPlay ? hooks->chipsInPlay(player, currency) : 0;
  }
  std::string SessionID(const std::string& player) override { return Sessions().FindPlayerSession(player); }
};

class TAccountAvatars final : public IAvatarFiles {
 public:
  explicit TAccountAvatars(TAccountsManager& accounts) : accounts_(accounts) {}
  std::optional<std::string> AvatarFile(const std::string& player) override {
    auto acct = accounts_.Accounts().GetKeyObject(player);
    // An unknown player has no avatar file; a known one gets the profile's file name trimmed,
    // which may be empty.
    if (!acct) return std::nullopt;
    return std::string(Trim(acct->Profile().avatarFile));
  }

 private:
  TAccountsManager& accounts_;
};

}  // namespace

void InstallSessionLinks(THttpHooks& http, TAccountsManager& accounts) {
  // Holds no state: one serves every accounts manager of the process.
  static TAccountLinks links;
  accounts.SetHooks(&links);
  // The avatar source keeps a reference to accounts, not a copy, so each call reads the account's
  // current profile.
  http.SetAvatarFiles(std::make_shared<TAccountAvatars>(accounts));
}

}  // namespace vl
