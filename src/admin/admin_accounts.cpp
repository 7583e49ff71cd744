// The accounts family: the grid with its live updates, and deletion, which
// never takes chips out of the game: an account with a seat keeps it, and
// the balances of a deleted one go to the house master accounts.

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "core/helpers/strings.h"
#include "core/objects/gui_update.h"
#include "core/objects/vl_object.h"
#include "core/settings/settings_table.h"
#include "tables/ring_tables.h"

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

}  // namespace

void AddAccountCommands(TAdminSessions& list) {
  list.AddCommand("AccountsInit", AccountsInit);
  list.AddCommand("AccountsGrid", AccountsGrid);
  list.AddCommand("AccountsDelete", AccountsDelete);
  SetUpdateFeed("AccountsUpdate", AccountsFeed);
}

}  // namespace vl
