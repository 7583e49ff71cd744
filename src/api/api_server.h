#pragma once
// The API route's dispatcher: checks the caller in a fixed order (the API
// enabled, the address not blocked for bad passwords, the whitelist, the
// Command and Password parameters, the password, the command), then runs
// the command's handler and writes the API event line after a success.
//
// The password is checked before anything else about the request is looked
// at, in constant time, and paced like player and admin logins: after a
// wrong one the address waits its turn for the next check (whatever
// connection it uses), each wrong one is answered only after a second and
// counts toward the BadPasswordMax block. Waits are the HTTP connection's
// timers; no thread sleeps.

#include <memory>
#include <string>

#include "api/api_commands.h"
#include "web/http/http_hooks.h"

namespace vl {

class TApiServer final : public IHttpApi {
 public:
  static constexpr std::uint64_t kWrongPasswordPauseMs = 1000;

  explicit TApiServer(TApiContext context);

  THttpApiReply ProcessAPI(const TNameValues& params, const std::string& ip, const std::string& proxyIP,
                           bool paced) override;

  const TApiCommands& Commands() const { return commands_; }

 private:
  TApiContext context_;
  TApiCommands commands_;
};

// Builds the API with every command family and installs it as the API hook
// of the HTTP front's hooks.
void InstallHttpApi(THttpHooks& http, TApiContext context);

}  // namespace vl
