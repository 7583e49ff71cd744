/*
 * Checks and dispatches API requests. TApiServer registers every command group into its command
 * table at construction. ProcessAPI checks in turn that the API is enabled, the address isn't
 * blocked for bad passwords, it passes the whitelist, Command and Password are present, password
 * pacing gives it a turn and the password matches. Only then does it run the command's handler.
 * Refusals are logged as errors, and successful commands as events unless exempt.
 */
#include "api/api_server.h"

#include "core/helpers/hash.h"
#include "core/helpers/net.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "web/connect/invalid_logins.h"

namespace vl {

namespace {

THttpApiReply Refuse(const std::string& address, const std::string& reason, const std::string& message, bool json,
                     std::uint64_t holdMs = 0) {
  LogData().AddError("Failed API attempt from " + address + " (" + reason + ")");
  return {TApiAnswer::Error(message).Render(json), holdMs, false};
}

bool Whitelisted(const std::string& ip) {
  const std::string list = SysVar(vtAPIWhitelist).GetsValue();
  // A blank whitelist setting, or a loopback address, always passes.
  if (Trim(list).empty() || IsLoopbackAddress(ip)) return true;
  return MatchWhitelist(ip, list, true, true);
}

bool PasswordRight(const std::string& password) {
  // An empty APIHash fails every password.
  return CheckSaltedHash(password, SysVar(vtAPIHash).GetsValue());
}

}  // namespace

TApiServer::TApiServer(TApiContext context) : context_(std::move(context)) {
  RegisterAccountCommands(commands_, context_);
  RegisterSystemCommands(commands_, context_);
  RegisterRingGameCommands(commands_, context_);
  RegisterTournamentCommands(commands_, context_);
  RegisterBlacklistCommands(commands_, context_);
  RegisterConnectionCommands(commands_, context_);
  RegisterLogCommands(commands_, context_);
}

THttpApiReply TApiServer::ProcessAPI(const TNameValues& raw, const std::string& ip, const std::string& proxyIP,
                                     bool paced) {
  const TApiParams params(raw);
  // Read before any check so that refusals are also rendered in the requested form.
  const bool json = params.Lower("JSON") == "yes";
  const std::string address = AddressWithProxy(ip, proxyIP);
  if (!SysVar(vtEnableAPI).GetbValue()) return Refuse(address, "API not enabled", "API access is not enabled", json);
  if (InvalidLogins().IsBlocked(ip)) return Refuse(address, "bad password max", "Bad password max exceeded", json);
  if (!Whitelisted(ip))
    return Refuse(address, "not in whitelist", "Your IP (" + ip + ") is not whitelisted for API access", json);
  const std::string* command = params.Find("Command");
  if (command == nullptr) return Refuse(address, "no command", "Command parameter missing", json);
  const std::string* password = params.Find("Password");
  if (password == nullptr) return Refuse(address, "no password", "Password parameter missing", json);
  // After a wrong password the address's next check waits its turn, on
  // every connection it has.
  if (!paced) {
    // While the address must wait, the reply is an empty body carrying the wait with its third
    // field set, and the password is not checked.
    if (const std::uint64_t wait = PasswordPacing().Turn(ip, TickCount()); wait > 0) return {{}, wait, true};
  }
  if (!PasswordRight(*password)) {
    InvalidLogins().AddIP(ip);
    PasswordPacing().Failed(ip, TickCount());
    // A wrong password counts toward blocking and pacing, and the refusal is held for
    // kWrongPasswordPauseMs.
    return Refuse(address, "incorrect password", "Password is incorrect", json, kWrongPasswordPauseMs);
  }
  const TApiCommands::TCommand* found = commands_.Find(*command);
  if (found == nullptr)
    return Refuse(address, "invalid command: " + *command, "Invalid Command: " + *command, json);

  const TApiCall call{params, address, json};
  const TApiAnswer answer = found->handler(call);
  // Only successful answers are logged as events; failed commands are not logged.
  if (answer.Ok()) {
    const std::string log = call.LogText();
    // A Log text of "no" skips the event only when the LogAPIExempt setting is on.
    const bool exempt = AsciiLower(log) == "no" && SysVar(vtLogAPIExempt).GetbValue();
    if (!exempt) LogData().AddEvent("API", found->name + " from " + address + (log.empty() ? "" : " (" + log + ")"));
  }
  return {answer.Render(json), 0, false};
}

void InstallHttpApi(THttpHooks& http, TApiContext context) {
  http.SetApi(std::make_shared<TApiServer>(std::move(context)));
}

}  // namespace vl
