// The accounts family: the grid with its live updates, and deletion, which
// never takes chips out of the game: an account with a seat keeps it, and
// the balances of a deleted one go to the house master accounts.

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/strings.h"
#include "core/objects/gui_update.h"
#include "core/objects/vl_object.h"
#include "core/settings/settings_table.h"
#include "tables/ring_tables.h"

#include <limits>

namespace vl {

namespace {

constexpr const char* kGridKey = "AcctFields";

std::vector<TGridColumn> Columns(const TAdminSession& s, const TAcctSettings& form) {
  std::vector<TGridColumn> out;
  for (const auto& [name, prop] : form.GridList) out.push_back({name, prop->isNum(), s.CanRead(prop->AdminKey)});
  return out;
}

std::vector<std::string> RowValues(TAdminSession& s, TAcctSettings& form, const TAccountData& acct) {
  form.LoadFrom(acct, false);
  std::vector<std::string> values;
  for (const auto& [name, prop] : form.GridList) values.push_back(s.CanRead(prop->AdminKey) ? prop->Value : "?");
  return values;
}

std::vector<std::string> CustomCaptions() {
  std::vector<std::string> out;
  for (TVarType v : {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5})
    out.push_back(SysVar(v).GetsValue());
  return out;
}

void AccountsInit(const TAdminCall& call) {
  TAdminSession& s = call.session;
  std::lock_guard hold(s.FamilyLock(afAccounts));
  TAcctSettings form(AccountsManager());
  const std::vector<TGridColumn> grid = Columns(s, form);
  const TAdminSession::TColumns c = GridColumnsOf(s, kGridKey, grid);
  TAdminOut out("AccountsInit");
  out.Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false);
  out.Arr("Custom", CustomCaptions());
  int n = 0;
  for (const auto& acct : AccountsManager().Accounts().Snapshot()) {
    if (!s.CanReadOwned(acct->Creator(), "acctNonCreator")) continue;
    out.Arr("Values" + std::to_string(++n), InColumnOrder(c, grid, RowValues(s, form, *acct)));
  }
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afAccounts);
}

void AccountsGrid(const TAdminCall& call) {
  TAcctSettings form(AccountsManager());
  ChangeGridColumns(call, "AccountsGrid", kGridKey, Columns(call.session, form));
}

void AccountsFeed(const std::string& command, const std::string& player) {
  auto acct = AccountsManager().Accounts().GetKeyObject(player);
  TAcctSettings form(AccountsManager());
  for (const TAdminSessionPtr& s : AdminSessionList().All()) {
    std::lock_guard hold(s->FamilyLock(afAccounts));
    if (!s->FamilyOk(afAccounts)) continue;
    if (!acct || command == "Del") {
      s->Send(TAdminOut("AccountsUpdate").Str("ID", player).Str("Action", "Del"));
      continue;
    }
    if (!s->CanReadOwned(acct->Creator(), "acctNonCreator")) continue;
    const std::vector<std::string> values = RowValues(*s, form, *acct);
    TNameValues row;
    for (std::size_t i = 0; i < form.GridList.size(); ++i) row.Add(form.GridList[i].first, JsonQuote(values[i]));
    s->Send(TAdminOut("AccountsUpdate").Str("ID", acct->Player()).Str("Action", command).Raw("Values", JsonObject(row)));
  }
}

// True when the player holds a seat at a running ring table.
bool Seated(const std::string& player) {
  const std::string key = FoldKey(player);
  for (const auto& table : RingTables().All()) {
    for (const auto& seat : table->Seats()) {
      if (!seat.player.empty() && FoldKey(seat.player) == key) return true;
    }
  }
  return false;
}

void AccountsDelete(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctDeleteButton", "Delete")) return;
  const std::string source = "Admin: " + s.UserName();
  std::vector<std::string> lines;
  int deleted = 0;
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Accounts")) {
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) {
      lines.push_back(name + " account not found (delete failed)");
    } else if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) {
      lines.push_back("NonCreator write access denied for: " + name);
    } else if (acct->LoggedIn()) {
      lines.push_back(name + " is currently logged in (delete failed)");
    } else if (Seated(acct->Player())) {
      lines.push_back(name + " is currently seated at one or more tables (delete failed)");
    } else if (AccountsManager().DeleteAccount(acct->Player(), source + ", Player: " + acct->Player())) {
      ++deleted;
    } else {
      lines.push_back(name + " account not found (delete failed)");
    }
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  lines.push_back("Account deleted: " + std::to_string(deleted));
  s.SendLines(lines);
}

// The account by name when the operator may read and write it; else the
// refusal line is added and nullptr returned.
VLRef<TAccountData> WritableAccount(TAdminSession& s, const std::string& name, std::vector<std::string>& lines,
                                    const std::string& notFound, const std::string& denied) {
  auto acct = AccountsManager().Accounts().GetKeyObject(name);
  if (!acct || !s.CanReadOwned(acct->Creator(), "acctNonCreator")) {
    lines.push_back(notFound + name);
    return {};
  }
  if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) {
    lines.push_back(denied + name);
    return {};
  }
  return acct;
}

// Balance changes: every chip added or taken is booked against the house
// master account of the currency.
void AccountsBalance(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const bool primary = call.Arg("Primary") != "No";
  const std::string key = primary ? "acctBalance" : "acctBalance2";
  if (!s.WriteOk(key, "Balance", "You do not have write access to this feature (" + key + ")")) return;
  constexpr TAmount kBad = std::numeric_limits<TAmount>::min();
  const std::string text = call.Arg("Amount");
  const TAmount amount = ParseAmount(text, kBad);
  // A negative amount would be no booking at all: refused, not counted.
  if (amount == kBad || amount < 0) return s.SendMessage("Amount is invalid: " + text);
  const std::string action = call.Arg("Action");
  const std::string source = "Admin: " + s.UserName();
  std::vector<std::string> lines;
  int updated = 0;
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Accounts")) {
    auto acct = WritableAccount(s, name, lines, "Unknown account: ", "NonCreator write access denied for: ");
    if (!acct) continue;
    const THouseSide house(hkMaster, source + ", Player: " + acct->Player());
    bool done = true;
    if (action == "Set") {
      primary ? acct->SetBalance(amount, source, house) : acct->SetBalance2(amount, source, house);
    } else if (action == "Inc") {
      done = primary ? acct->IncBalance(amount, source, house) : acct->IncBalance2(amount, source, house);
    } else if (action == "DecAllow" || action == "DecZero" || action == "DecSkip") {
      const TAllowNegative neg = action == "DecAllow" ? negAllow : action == "DecZero" ? negZero : negSkip;
      primary ? acct->DecBalance(amount, source, neg, house) : acct->DecBalance2(amount, source, neg, house);
    } else {
      done = false;
    }
    if (!done) continue;
    acct->SaveAccount();
    ++updated;
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  lines.push_back("Accounts updated: " + std::to_string(updated));
  s.SendLines(lines);
}

// The tokens of a comma-separated text, trimmed, empty ones dropped.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view token = Trim(text.substr(start, comma - start));
    if (!token.empty()) out.emplace_back(token);
    start = comma + 1;
  }
  return out;
}

// Permission and ticket tokens of the accounts: Find, Add, Remove (tickets:
// RemoveOne, RemoveAll) and Set.
void AccountTokens(const TAdminCall& call, bool tickets) {
  TAdminSession& s = call.session;
  const char* right = tickets ? "acctTickets" : "acctPermissions";
  const std::string noun = tickets ? "Ticket" : "Permission";
  const std::string plural = tickets ? "tickets" : "permissions";
  const std::string command = tickets ? "AccountsTicket" : "AccountsPermission";
  const std::string action = call.Arg("Action");
  const std::string token = call.Arg(noun);
  if (action == "Find") {
    if (!s.ReadOk(right, noun, "You do not have access to account " + plural)) return;
    const std::string wanted(Trim(token));
    std::vector<std::string> found;
    for (const auto& acct : AccountsManager().Accounts().Snapshot()) {
      if (!s.CanReadOwned(acct->Creator(), "acctNonCreator")) continue;
      if (tickets ? acct->HasTicket(wanted) > 0 : (!wanted.empty() && acct->HasPermission(wanted)))
        found.push_back(acct->Player());
    }
    return s.Send(TAdminOut(command).Str("Action", "Find").Str(noun, token).Arr("Accounts", found));
  }
  const bool removeOne = action == (tickets ? "RemoveOne" : "Remove");
  const bool removeAll = tickets && action == "RemoveAll";
  if (action != "Add" && action != "Set" && !removeOne && !removeAll) return;
  if (!s.WriteOk(right, noun, "You do not have write access to account " + plural)) return;
  const std::vector<std::string> tokens = removeOne || removeAll ? std::vector<std::string>{std::string(Trim(token))}
                                                                 : Tokens(token);
  for (const std::string& t : tokens) {
    if (IsPermissionToken(t, false) && !t.empty()) continue;
    if (action == "Set") return s.SendMessage(noun + " token is invalid: " + t);
    return s.SendMessage(noun + " token \"" + t + "\" is invalid (15 alphanumeric characters max)");
  }
  if (tokens.empty() && action != "Set") return s.SendMessage(noun + " token \"\" is invalid (15 alphanumeric characters max)");
  const std::string source = "Admin: " + s.UserName();
  const std::vector<std::string> names = call.List("Accounts");
  std::vector<std::string> lines;
  int affected = 0, removed = 0;
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    auto acct = WritableAccount(s, name, lines, "Unknown account: ", "NonCreator write accessed denied: ");
    if (!acct) continue;
    bool changed = false;
    if (action == "Set") {
      const std::string before = tickets ? acct->Tickets() : acct->Permissions();
      std::string joined;
      for (const std::string& t : tokens) joined += (joined.empty() ? "" : ",") + t;
      tickets ? acct->SetTickets(joined) : acct->SetPermissions(joined);
      changed = before != (tickets ? acct->Tickets() : acct->Permissions());
    } else if (action == "Add") {
      for (const std::string& t : tokens)
        changed = (tickets ? acct->AddTicket(t, source) : acct->AddPermission(t, source)) || changed;
    } else if (removeOne) {
      changed = tickets ? acct->DeleteTicket(tokens.front(), source) : acct->DeletePermission(tokens.front(), source);
      removed += changed ? 1 : 0;
    } else {
      while (acct->HasTicket(tokens.front()) > 0 && acct->DeleteTicket(tokens.front(), source)) {
        ++removed;
        changed = true;
      }
    }
    if (!changed) continue;
    acct->SaveAccount();
    AccountsUpdate().QueueAdd("Ref", acct->Player());
    ++affected;
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  lines.push_back("Accounts affected: " + std::to_string(affected) + " of " + std::to_string(names.size()));
  if (removeAll) lines.push_back("Total tickets removed: " + std::to_string(removed));
  s.SendLines(lines);
}

void AccountsTransactions(const TAdminCall& call) {
  TAdminSession& s = call.session;
  TTransactionsJson t;
  if (s.ReadOk("acctTransactionsButton", "Transactions", "You do not have read access to the Transactions feature"))
    t = AccountsManager().PlayerStore().GetTransactions(call.Arg("DateStart"), call.Arg("DateEnd"), std::string(Trim(call.Arg("Player"))), false);
  s.Send(TAdminOut("AccountsTransactions")
             .Num("Count", t.count)
             .Raw("Date", t.date)
             .Raw("Player", t.player)
             .Raw("Currency", t.currency)
             .Raw("Change", t.change)
             .Raw("Balance", t.balance)
             .Raw("Source", t.source));
}

}  // namespace

void AddAccountCommands(TAdminSessions& list) {
  list.AddCommand("AccountsBalance", AccountsBalance);
  list.AddCommand("AccountsPermission", [](const TAdminCall& call) { AccountTokens(call, false); });
  list.AddCommand("AccountsTicket", [](const TAdminCall& call) { AccountTokens(call, true); });
  list.AddCommand("AccountsTransactions", AccountsTransactions);
  list.AddCommand("AccountsInit", AccountsInit);
  list.AddCommand("AccountsGrid", AccountsGrid);
  list.AddCommand("AccountsDelete", AccountsDelete);
  SetUpdateFeed("AccountsUpdate", AccountsFeed);
}

}  // namespace vl
