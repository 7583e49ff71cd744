#pragma once
// What the accounts ask of subsystems built on top of them: the callback
// queue for balance events, the stores that keep data under a player's name,
// and the figures the HTTP API shows next to an account. Those subsystems
// install one object on the accounts manager (TAccountsManager::SetHooks);
// until then the accounts go without.
//
// Threading: the hooks are called from any thread that books, deletes or
// reads an account, never under the books lock or an account's lock.

#include <string>

#include "accounts/money.h"
#include "core/helpers/json.h"

namespace vl {

class IAccountHooks {
 public:
  virtual ~IAccountHooks() = default;
  // A callback event ("Balance", "Balance2") with its fields in order,
  // raised only when its settings allow it.
  virtual void QueueCallback(const std::string& /*event*/, const TNameValues& /*fields*/) {}
  // The account is being deleted: drop what other stores keep under its
  // name (the admin console's settings).
  virtual void AccountDeleted(const std::string& /*player*/) {}
  // Chips of the player on ring tables of that currency.
  virtual TAmount ChipsInPlay(const std::string& /*player*/, TCurrency) { return 0; }
  // Buy-ins and entry fees paid for tournaments of that currency the player
  // waits for.
  virtual TAmount RegisteredChips(const std::string& /*player*/, TCurrency) { return 0; }
  // The ID of the session logged in as the player, "" when none.
  virtual std::string SessionID(const std::string& /*player*/) { return {}; }
};

}  // namespace vl
