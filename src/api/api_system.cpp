// The API's System commands: the house accounts (through the console's
// house operation), the settings (through the settings table's change from
// outside, with the API's access rules), lobby messages, the status figures
// and the operator's restart command.

#include <cstdio>
#include <filesystem>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_status.h"
#include "api/api_commands.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "core/settings/setting_change.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"
#include "protocol/table_messages.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"

namespace vl {

namespace {

// The Account parameter is lowercased before matching, so "Rake" or "RAKE" both pick hkRake; any
// name not in this table is refused.
constexpr std::pair<const char*, THouseKind> kHouseNames[] = {
    {"master", hkMaster}, {"ring", hkRing}, {"rake", hkRake}, {"tourney", hkTourney}, {"entryfee", hkFee}};

TApiAnswer SystemAccount(const TApiCall& call, TCurrency currency) {
  const std::string account = call.params.Lower("Account");
  const THouseKind* kind = nullptr;
  // The loop has no break, but the names are distinct, so at most one entry matches.
  for (const auto& [name, k] : kHouseNames)
    if (account == name) kind = &k;
  if (kind == nullptr) return TApiAnswer::Error("Invalid Account parameter");
  const std::string action = call.params.Lower("Action");
  // The action is checked before the amount, so a bad action is refused even when Amount is
  // missing or malformed.
  if (action != "get" && action != "set" && action != "inc" && action != "dec")
    return TApiAnswer::Error("Invalid Action parameter");
  THouseAccounts& house = HouseAccounts();
  // A get changes nothing, so Change is the literal 0, sent next to the current balance in the
  // chosen currency.
  if (action == "get") return TApiAnswer().Amount("Balance", house.Balance(*kind, currency)).Raw("Change", "0");
  // The lowest TAmount is the parse failure mark: when ParseAmount returns it, the Amount is
  // treated as invalid.
  constexpr TAmount kBad = std::numeric_limits<TAmount>::min();
  const TAmount amount = ParseAmount(call.Param("Amount"), kBad);
  if (amount == kBad) return TApiAnswer::Error("Invalid Amount parameter");
  const THouseVerb verb = action == "set" ? THouseVerb::kSet : action == "inc" ? THouseVerb::kInc : THouseVerb::kDec;
  // ChangeHouseBalance applies set, inc or dec with "API" as the source and returns the change it
  // made; the answer then rereads the balance after the change.
  const TAmount change = ChangeHouseBalance(*kind, currency, verb, amount, "API");
  return TApiAnswer().Amount("Balance", house.Balance(*kind, currency)).Amount("Change", change);
}

TApiAnswer SystemBalance(TCurrency currency) {
  const THouseTotals t = HouseAccounts().Totals(currency);
  const std::string n = currency == TCurrency::Primary ? "" : "2";
  // Secondary currency fields carry a "2" suffix, such as Master2 or House2, and primary ones
  // carry none. House sums the five house accounts; player money is reported apart, in Players.
  return TApiAnswer()
      .Amount("Master" + n, t.master)
      .Amount("Ring" + n, t.ring)
      .Amount("Rake" + n, t.rake)
      .Amount("Tourney" + n, t.tourney)
      .Amount("EntryFee" + n, t.fee)
      .Amount("House" + n, t.master + t.ring + t.rake + t.tourney + t.fee)
      .Amount("Players" + n, t.player);
}

// The setting a Property parameter names; nullptr for none or a heading.
TSysVar* Setting(const TApiCall& call) {
  const std::string key = call.Trimmed("Property");
  if (key.empty()) return nullptr;
  TSysVar* var = Settings().Find(key);
  // A heading in the settings table groups entries and has no value of its own, so it is answered
  // like an unknown name.
  return var == nullptr || var->IsHeading() ? nullptr : var;
}

TApiAnswer SystemGet(const TApiCall& call) {
  // A Property of "*" answers every non-heading setting in display order, each under its own key,
  // in place of a single Value field.
  if (call.Trimmed("Property") == "*") {
    TApiAnswer answer;
    for (const TSysVar* var : Settings().DisplayList())
      if (!var->IsHeading()) answer.Text(var->Key(), var->GetsValue());
    return answer;
  }
  const TSysVar* var = Setting(call);
  if (var == nullptr) return TApiAnswer::Error("Invalid System Property");
  return TApiAnswer().Text("Value", var->GetsValue());
}

TApiAnswer SystemSet(const TApiCall& call) {
  TSysVar* var = Setting(call);
  if (var == nullptr) return TApiAnswer::Error("Invalid System Property");
  // Value must be present but may be empty; an empty value goes on to the access check and the
  // settings table.
  if (!call.params.Has("Value")) return TApiAnswer::Error("Value parameter missing");
  // The API's access rules are checked first, against whether the server is running, so a refused
  // setting never reaches ChangeSetting.
  if (const std::string refusal = ChangeAccessMessage(*var, TChangeSource::kAPI, GlobalVar().Running());
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  // ChangeSetting gives a refusal text, or an empty string once the setting holds the new value.
  if (const std::string refusal = Settings().ChangeSetting(*var, call.Param("Value"), TChangeSource::kAPI);
      !refusal.empty())
    return TApiAnswer::Error(refusal);
  return TApiAnswer();
}

TApiAnswer SystemLobbyMessage(const TAdminLinks& links, const TApiCall& call) {
  const std::string message = call.Trimmed("Message");
  if (message.empty()) return TApiAnswer::Error("Missing Message Property");
  const std::string player = call.Trimmed("Player");
  if (player.empty()) {
    // The console's own lobby message.
    if (links.lobbyChat) links.lobbyChat(message);
    // Without a lobby chat link, the message is dropped and the call still succeeds.
    return TApiAnswer();
  }
  auto acct = AccountsManager().Accounts().GetKeyObject(player);
  if (!acct) return TApiAnswer::Error("Account not found for " + player);
  const std::string name = acct->Player();
  const TAccountProfile profile = acct->Profile();
  // The player's title is used only when chat titles are on; otherwise an empty title is logged
  // and sent.
  const std::string title = SysVar(vtChatTitle).GetbValue() ? std::string(Trim(profile.title)) : std::string();
  std::string color = profile.chatColor1;
  // A blank chat colour on the profile falls back to the server's player chat colour.
  if (Trim(color).empty()) color = SysVar(vtChatColorPlayer).GetsValue();
  // The chat is logged only when lobby chat saving and admin chat logging are both on.
  if (SysVar(vtLobbyChatSave).GetbValue() && SysVar(vtLogAdminChat).GetbValue()) LogData().AddChat(title, name, message);
  // Only the message text is passed through XmlEscape before the packet is built.
  const std::string packet = LobbyChatMessage(name, XmlEscape(message), color, title);
  // The packet goes to each session in the snapshot that has a player name; sessions without one
  // get nothing.
  for (const auto& session : Sessions().Snapshot())
    if (!session->GetPlayer().empty()) session->SendPacketText(packet);
  return TApiAnswer();
}

TApiAnswer SystemStats() {
  const TStatusFigures f = StatusFigures();
  char cpu[32];
  // CPU is formatted to one decimal and sent raw; for example, 12.345 becomes "12.3".
  std::snprintf(cpu, sizeof cpu, "%.1f", f.cpuPercent);
  std::error_code ec;
  const auto space = std::filesystem::space(GlobalVar().DataFolder(), ec);
  // If the free space of the data folder cannot be read, the call reports 0 rather than failing.
  const std::int64_t diskFree = ec ? 0 : static_cast<std::int64_t>(space.available);
  // Both times come from one reading of the clock: the local one is converted from UTC, and each
  // is formatted with 19.
  const TDateTime now = NowUtc();
  return TApiAnswer()
      .Number("Logins", f.logins)
      .Number("FilledSeats", f.filledSeats)
      .Number("RunningRing", f.runningRing)
      .Number("RunningTrny", f.runningTrny)
      .Number("Memory", f.memoryKb)
      .Number("Threads", f.threads)
      .Raw("CPU", cpu)
      .Number("UpSeconds", f.upSeconds)
      .Text("UpTime", f.upTime)
      .Text("LocalTime", FormatDateTime(19, UtcToLocal(now)))
      .Text("UTCTime", FormatDateTime(19, now))
      .Number("DiskFree", diskFree)
      .Text("Version", "7.31");
}

}  // namespace

void RegisterSystemCommands(TApiCommands& commands, TApiContext& context) {
  // Each command with a "2" suffix runs the same handler, bound to the secondary currency.
  commands.Add("SystemAccount", [](const TApiCall& c) { return SystemAccount(c, TCurrency::Primary); });
  commands.Add("SystemAccount2", [](const TApiCall& c) { return SystemAccount(c, TCurrency::Secondary); });
  commands.Add("SystemBalance", [](const TApiCall&) { return SystemBalance(TCurrency::Primary); });
  commands.Add("SystemBalance2", [](const TApiCall&) { return SystemBalance(TCurrency::Secondary); });
  commands.Add("SystemGet", SystemGet);
  commands.Add("SystemSet", SystemSet);
  // The links are captured by reference, so the context they belong to must outlive the registered
  // command.
  commands.Add("SystemLobbyMessage",
               [&links = context.links](const TApiCall& c) { return SystemLobbyMessage(links, c); });
  commands.Add("SystemStats", [](const TApiCall&) { return SystemStats(); });
  // The machine is never restarted from inside the server: the operator's
  // own command runs apart from it, and without one the request is refused.
  commands.Add("SystemReboot", [reboot = context.reboot](const TApiCall&) {
    // An empty reboot function means no restart command was configured.
    if (!reboot) return TApiAnswer::Error("No restart command configured");
    // The command gives a refusal text, or an empty string once it has started; the event is
    // logged only after a start.
    if (const std::string refusal = reboot(); !refusal.empty()) return TApiAnswer::Error(refusal);
    LogData().AddEvent("System", "Restart command started (API)");
    return TApiAnswer();
  });
}

}  // namespace vl
