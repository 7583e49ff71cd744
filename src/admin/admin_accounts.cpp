// The accounts family: the grid with its live updates, the edit dialog,
// deletion, balances, tokens, totals and the house accounts. No chip enters
// or leaves the game here: an account with a seat keeps it, the balances of
// a deleted one go to the house master accounts, and every balance change
// is booked against them.

#include <algorithm>
#include <optional>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "admin/admin_tourney.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/global_var.h"
#include "integration/callbacks/callbacks.h"
#include "core/objects/vl_object.h"
#include "core/settings/settings_table.h"
#include "admin/admin_shared.h"
#include "tables/ring_tables.h"

#include <limits>

namespace vl {

namespace {

// The key under which the operator's column choices for the accounts grid are kept in the prefs.
constexpr const char* kGridKey = "AcctFields";

std::vector<TGridColumn> Columns(const TAdminSession& s, const TAcctSettings& form) {
  std::vector<TGridColumn> out;
  // One column per GridList entry, in form order. The last field says whether this operator may
  // read the property.
  for (const auto& [name, prop] : form.GridList) out.push_back({name, prop->isNum(), s.CanRead(prop->AdminKey)});
  return out;
}

std::vector<std::string> RowValues(TAdminSession& s, TAcctSettings& form, const TAccountData& acct) {
  // One form is reused for many rows. Each call reloads it from the account, so no value carries
  // over from the row before. Fields the operator cannot read are sent as "?".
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

void AccountsInit(const TAdminData& prefs, const TAdminCall& call) {
  TAdminSession& s = call.session;
  // The family lock is held while the whole grid is sent and the family is marked ok. AccountsFeed
  // takes the same lock and skips sessions that are not yet ok, so no update can come before the
  // initial rows.
  std::lock_guard hold(s.FamilyLock(afAccounts));
  TAcctSettings form(AccountsManager());
  const std::vector<TGridColumn> grid = Columns(s, form);
  const TAdminSession::TColumns c = GridColumnsOf(s, prefs, kGridKey, grid);
  TAdminOut out("AccountsInit");
  out.Arr("Fields", c.names).Arr("Numbers", c.numeric).Arr("Show", c.shown).Arr("Widths", c.widths, false);
  out.Arr("Custom", CustomCaptions());
  int n = 0;
  for (const auto& acct : AccountsManager().Accounts().Snapshot()) {
    if (!s.CanReadOwned(acct->Creator(), "acctNonCreator")) continue;
    // Rows are numbered from 1, and only for accounts this operator may read, so Count equals the
    // last Values index.
    out.Arr("Values" + std::to_string(++n), InColumnOrder(c, grid, RowValues(s, form, *acct)));
  }
  out.Num("Count", n);
  s.Send(out);
  s.SetFamilyOk(afAccounts);
}

void AccountsGrid(TAdminData& prefs, const TAdminCall& call) {
  TAcctSettings form(AccountsManager());
  ChangeGridColumns(prefs, call, "AccountsGrid", kGridKey, Columns(call.session, form));
}

void AccountsFeed(const std::string& command, const std::string& player) {
  // The account is looked up once, before the loop over sessions. If it no longer exists, any
  // command becomes a Del for every ready session.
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
    // Values come in GridList order, so index i matches the column name. Unlike AccountsInit, the
    // operator's own column order is not applied here.
    for (std::size_t i = 0; i < form.GridList.size(); ++i) row.Add(form.GridList[i].first, JsonQuote(values[i]));
    s->Send(TAdminOut("AccountsUpdate").Str("ID", acct->Player()).Str("Action", command).Raw("Values", JsonObject(row)));
  }
}

void AccountsDelete(const TTourneyAdminContext& tourneys, const TRingTables& tables, const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctDeleteButton", "Delete")) return;
  const std::string source = "Admin: " + s.UserName();
  std::vector<std::string> lines;
  int deleted = 0;
  // Pause and Resume bracket the whole batch, and Resume is queued whatever each name's outcome.
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : call.List("Accounts")) {
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) {
      lines.push_back(name + " account not found (delete failed)");
    } else if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) {
      lines.push_back("NonCreator write access denied for: " + name);
    } else if (acct->LoggedIn()) {
      lines.push_back(name + " is currently logged in (delete failed)");
    } else if (PlayerSeated(tourneys, tables, acct->Player()) || !WithdrawFromTourneys(tourneys, acct->Player())) {
      // Registrations are withdrawn (and refunded) before the account is
      // emptied; a run that started meanwhile seats him.
      lines.push_back(name + " is currently seated at one or more tables (delete failed)");
    } else if (AccountsManager().DeleteAccount(acct->Player(), source + ", Player: " + acct->Player())) {
      ++deleted;
    } else {
      lines.push_back(name + " account not found (delete failed)");
    }
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  // The count line always comes last, even when every name failed.
  lines.push_back("Account deleted: " + std::to_string(deleted));
  s.SendLines(lines);
}

// ---- The edit dialog.

void SendDialog(TAdminSession& s, const std::string& action, const std::string& accounts, bool online,
                const TAcctSettings& form) {
  SendEditDialog(s, "AccountsEditRequest", action, "Accounts", accounts, online, form.EditList);
}

void AccountsEditRequest(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  // Any other action is ignored without a reply. The read right is named after the action, for
  // example acctCloneButton.
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.ReadOk("acct" + action + "Button", action)) return;
  TAcctSettings form(AccountsManager());
  if (action == "Clone") {
    // The account to clone is named by Player, or by Table when Player is empty.
    const std::string source = call.Arg("Player").empty() ? call.Arg("Table") : call.Arg("Player");
    auto acct = AccountsManager().Accounts().GetKeyObject(source);
    if (!acct) return s.SendMessage("Account not found: " + source);
    if (!s.CanReadOwned(acct->Creator(), "acctNonCreator")) return;
    form.LoadFrom(*acct, false);
    // A clone is a new player: his own name, password and history.
    form.Player.Value.clear();
    form.PasswordHash.Value.clear();
    // Nor the source's chips and history: those start at their defaults.
    const TAcctSettings defaults(AccountsManager());
    // Pointers to members let one loop copy each of these 13 properties from a newly made form.
    for (TAcctProp TAcctSettings::*p :
         {&TAcctSettings::Balance, &TAcctSettings::Balance2, &TAcctSettings::LastReset, &TAcctSettings::LastReset2,
          &TAcctSettings::Logins, &TAcctSettings::FirstLogin, &TAcctSettings::LastLogin, &TAcctSettings::ERake,
          &TAcctSettings::ERake2, &TAcctSettings::PRake, &TAcctSettings::PRake2, &TAcctSettings::TFees,
          &TAcctSettings::TFees2})
      (form.*p).Value = (defaults.*p).Value;
  }
  // Add and Clone send the form with the operator as creator and no account list.
  if (action != "Edit") {
    form.Creator.Value = s.UserName();
    return SendDialog(s, action, "", false, form);
  }
  const std::vector<std::string> names = call.List("Accounts");
  // Every named account is checked before anything is sent, so one missing or unreadable name
  // stops the whole request.
  for (const std::string& name : names) {
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) return s.SendMessage("Account not found: " + name);
    if (!s.CanReadOwned(acct->Creator(), "acctNonCreator")) return;
  }
  bool online = false;
  // Only a single account fills the dialog with its values and its online state. Several accounts
  // get the form as newly made.
  if (names.size() == 1) {
    auto acct = AccountsManager().Accounts().GetKeyObject(names.front());
    form.LoadFrom(*acct, false);
    online = acct->LoggedIn();
  }
  SendDialog(s, action, call.Arg("Accounts"), online, form);
}

// Copies the received values the operator may write into the form.
void CopyIn(TAdminSession& s, const TAdminCall& call, TAcctSettings& form, bool withName) {
  const std::vector<std::string> keys = call.List("Keys"), values = call.List("Values");
  // Keys and values pair by index, and the extra items of the longer list are ignored.
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (!withName && keys[i] == "Player") continue;
    TProp* p = form.Find(form.EditList, keys[i]);
    // Unknown keys are skipped. Creator is taken even without its write right.
    if (p != nullptr && (s.CanWrite(p->AdminKey) || keys[i] == "Creator")) p->Value = values[i];
  }
}

void PermissionsChanged(const TAdminLinks& links, const std::string& player) {
  // The link may be unset, and then a change of permissions is not announced.
  if (links.permissionsChanged) links.permissionsChanged(player);
}

void ApplyEdit(const TAdminLinks& links, TAcctSettings& form, TAccountData& acct, const std::vector<std::string>& keys,
               const std::string& source) {
  ApplyAccountEdit(links, form, acct, keys, source);
}

void AccountsEdit(const TAdminLinks& links, const TAdminCall& call) {
  TAdminSession& s = call.session;
  const std::string action = call.Arg("Action");
  if (action != "Add" && action != "Clone" && action != "Edit") return;
  if (!s.WriteOk("acct" + action + "Button", action)) return;
  const std::string user = s.UserName();
  const std::string source = "Admin: " + user;
  if (action == "Add" || action == "Clone") {
    TAcctSettings form(AccountsManager());
    // A new account is built only from the values received, with the name included.
    CopyIn(s, call, form, true);
    form.Creator.Value = user;
    // Both the name and the email checks run, because the account is new.
    if (const std::string error = AccountFormRefusal(form, true, true); !error.empty()) return s.SendMessage(error);
    const std::string name = form.Player.Value;
    // Checked here to give a clear message. If NewAccount still returns nothing, the same message
    // is sent.
    if (AccountsManager().Accounts().IsObject(name)) return s.SendMessage("Player " + name + " already exists");
    auto acct = AccountsManager().NewAccount(form, source);
    if (!acct) return s.SendMessage("Player " + name + " already exists");
    s.Send(TAdminOut("AccountsEditOk"));
    AnnounceNewAccount(acct->Player(), "Admin");
    return;
  }
  const std::vector<std::string> names = call.List("Accounts");
  const std::vector<std::string> keys = call.List("Keys");
  if (names.size() == 1) {
    const std::string& name = names.front();
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) return s.SendMessage("Error locating account data for " + name);
    if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) return s.SendMessage("NonCreator write access denied for: " + name);
    TAcctSettings form(AccountsManager());
    form.LoadFrom(*acct, false);
    CopyIn(s, call, form, true);
    const bool renamed = form.Player.Value != acct->Player();
    // A new name that gives the same FoldKey as the old one is the same account, so it skips the
    // exists check.
    if (renamed && FoldKey(form.Player.Value) != FoldKey(acct->Player()) &&
        AccountsManager().Accounts().IsObject(form.Player.Value))
      return s.SendMessage("Player " + form.Player.Value + " already exists");
    // Email duplicates are checked only when the email changed, compared by FoldKey.
    if (const std::string error = AccountFormRefusal(form, renamed, FoldKey(form.Email.Value) != FoldKey(acct->Email()));
        !error.empty())
      return s.SendMessage(error);
    // The ok reply is sent once validation has passed, before the edit is applied.
    s.Send(TAdminOut("AccountsEditOk"));
    // The old name is kept before ApplyEdit, which may rename the account, so the grid can drop
    // the old row and add the new one.
    const std::string old = acct->Player();
    ApplyEdit(links, form, *acct, keys, source);
    if (renamed) {
      AccountsUpdate().QueueAdd("Del", old);
      AccountsUpdate().QueueAdd("Add", acct->Player());
      LogData().AddEvent("Account", acct->Player() + " renamed from " + old + " (" + user + ")");
    } else {
      AccountsUpdate().QueueAdd("Ref", acct->Player());
      LogData().AddEvent("Account", old + " edited (" + user + ")");
    }
    return;
  }
  // With several accounts the name is never copied, so each keeps its own. Refusals (not found, no
  // right) still end in the ok reply, but any validation error replaces it.
  std::vector<std::string> refusals, errors;
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) {
      refusals.push_back(name + " not found");
      continue;
    }
    if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) {
      refusals.push_back("NonCreator write access denied for: " + name);
      continue;
    }
    TAcctSettings form(AccountsManager());
    form.LoadFrom(*acct, false);
    CopyIn(s, call, form, false);
    if (const std::string error = AccountFormRefusal(form, false, FoldKey(form.Email.Value) != FoldKey(acct->Email()));
        !error.empty()) {
      errors.push_back(name + ": " + error);
      continue;
    }
    LogData().AddEvent("Account", acct->Player() + " edited (" + user + ")");
    ApplyEdit(links, form, *acct, keys, source);
    AccountsUpdate().QueueAdd("Ref", acct->Player());
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  // The errors go out in place of AccountsEditOk, although the accounts that passed have already
  // been saved.
  if (!errors.empty()) return s.SendLines(errors);
  s.Send(TAdminOut("AccountsEditOk"));
  if (!refusals.empty()) s.SendLines(refusals);
}

// The account by name when the operator may read and write it; else the
// refusal line is added and nullptr returned.
VLRef<TAccountData> WritableAccount(TAdminSession& s, const std::string& name, std::vector<std::string>& lines,
                                    const std::string& notFound, const std::string& denied) {
  auto acct = AccountsManager().Accounts().GetKeyObject(name);
  // An account the operator cannot read is reported as not found, the same as a missing one.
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
  // Any value but "No" selects the primary currency.
  const bool primary = call.Arg("Primary") != "No";
  const std::string key = primary ? "acctBalance" : "acctBalance2";
  if (!s.WriteOk(key, "Balance", "You do not have write access to this feature (" + key + ")")) return;
  // The smallest TAmount marks a parse failure, so a text that parses to exactly that value is
  // refused as well.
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
    // The house side is the master account, and its note names the player.
    const TLedgerSide house(hkMaster, source + ", Player: " + acct->Player());
    const TCurrency currency = primary ? TCurrency::Primary : TCurrency::Secondary;
    std::optional<TAmount> done;
    if (action == "Set") {
      done = ChangeAccountBalance(*acct, TBalanceAction::kSet, currency, amount, negAllow, source, house);
    } else if (action == "Inc") {
      done = ChangeAccountBalance(*acct, TBalanceAction::kInc, currency, amount, negAllow, source, house);
    } else if (action == "DecAllow" || action == "DecZero" || action == "DecSkip") {
      const TAllowNegative neg = action == "DecAllow" ? negAllow : action == "DecZero" ? negZero : negSkip;
      done = ChangeAccountBalance(*acct, TBalanceAction::kDec, currency, amount, neg, source, house);
    }
    // An unknown action leaves done empty, and so does a refused increase; neither is counted. A
    // Set or a decrease that moved nothing returns 0, not empty, and is still counted.
    if (!done) continue;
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
  // After a trailing comma start equals text.size(), so the loop runs once more with an empty
  // token, which is dropped. For example, "a, ,b," gives a and b.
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
void AccountTokens(const TAdminLinks& links, const TAdminCall& call, bool tickets) {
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
      // A ticket search matches any count above zero. A permission search needs a token that is
      // not empty.
      if (tickets ? acct->HasTicket(wanted) > 0 : (!wanted.empty() && acct->HasPermission(wanted)))
        found.push_back(acct->Player());
    }
    return s.Send(TAdminOut(command).Str("Action", "Find").Str(noun, token).Arr("Accounts", found));
  }
  // For permissions the remove action is Remove. For tickets, RemoveOne takes one copy and
  // RemoveAll takes every copy.
  const bool removeOne = action == (tickets ? "RemoveOne" : "Remove");
  const bool removeAll = tickets && action == "RemoveAll";
  if (action != "Add" && action != "Set" && !removeOne && !removeAll) return;
  if (!s.WriteOk(right, noun, "You do not have write access to account " + plural)) return;
  // A remove action takes the whole trimmed text as one token, while Add and Set split the text on
  // commas.
  const std::vector<std::string> tokens = removeOne || removeAll ? std::vector<std::string>{std::string(Trim(token))}
                                                                 : Tokens(token);
  for (const std::string& t : tokens) {
    // The first invalid token stops the command before any account is touched.
    if (IsPermissionToken(t, false) && !t.empty()) continue;
    if (action == "Set") return s.SendMessage(noun + " token is invalid: " + t);
    return s.SendMessage(noun + " token \"" + t + "\" is invalid (15 alphanumeric characters max)");
  }
  // Set with no tokens passes this check and writes an empty list to each account.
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
      // Set compares the text before and after, so setting the same list counts as no change.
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
      // Each pass checks the count again and stops when a delete fails, so the loop cannot spin on
      // a ticket that does not go.
      while (acct->HasTicket(tokens.front()) > 0 && acct->DeleteTicket(tokens.front(), source)) {
        ++removed;
        changed = true;
      }
    }
    // Only changed accounts are saved and announced. The affected count is measured against every
    // name given, refused ones included.
    if (!changed) continue;
    AccountTokensChanged(links, *acct, tickets);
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
  // Without the right, an empty listing (count 0, empty arrays) is still sent, so the client
  // always gets a reply. Dates are listed as stored because UTC is false.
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

// ---- Totals and the balance audit.

std::vector<VLRef<TAccountData>> ReadableOf(TAdminSession& s, const std::vector<std::string>& names) {
  std::vector<VLRef<TAccountData>> out;
  for (const std::string& name : names) {
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (acct && s.CanReadOwned(acct->Creator(), "acctNonCreator")) out.push_back(std::move(acct));
  }
  return out;
}

void AccountsCalcTotal(const TAdminCall& call) {
  TAdminSession& s = call.session;
  const auto accounts = ReadableOf(s, call.List("Accounts"));
  TAmount total = 0, total2 = 0;
  for (const auto& acct : accounts) {
    // Both totals are always summed. The read rights only decide whether each figure is shown.
    total += acct->Balance(TCurrency::Primary);
    total2 += acct->Balance(TCurrency::Secondary);
  }
  const std::string none = "(no access rights)";
  s.SendLines({"Selected players: " + std::to_string(accounts.size()),
               "Primary balance total: " + (s.CanRead("acctBalance") ? FormatAmount(total) : none),
               "Secondary balance total: " + (s.CanRead("acctBalance2") ? FormatAmount(total2) : none)});
}

void AccountsLogBalance(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.ReadOk("acctBalance", "Balance", "You do not have access to account balances")) return;
  // The primary read right is required. The secondary balance is logged only with its own read
  // right.
  const bool second = s.CanRead("acctBalance2");
  const auto accounts = ReadableOf(s, call.List("Accounts"));
  for (const auto& acct : accounts) {
    LogData().AddEvent(
        "Audit", "Balance for player " + acct->Player() + " is " + FormatAmount(acct->Balance(TCurrency::Primary)));
    if (second)
      LogData().AddEvent("Audit", "Balance2 for player " + acct->Player() + " is " +
                                      FormatAmount(acct->Balance(TCurrency::Secondary)));
  }
  // With one account its name is shown; otherwise the count is shown, which may be 0 selected
  // players.
  s.SendMessage("Balance recorded to event log for " +
                (accounts.size() == 1 ? accounts.front()->Player()
                                      : std::to_string(accounts.size()) + " selected players"));
}

// ---- The house accounts.

constexpr std::pair<const char*, THouseKind> kHouseNames[] = {
    {"Master", hkMaster}, {"Ring", hkRing}, {"Rake", hkRake}, {"Tourney", hkTourney}, {"Fee", hkFee}};

void SendHouseFigures(TAdminSession& s, bool primary) {
  const THouseTotals t = HouseAccounts().Totals(primary ? TCurrency::Primary : TCurrency::Secondary);
  const auto text = [primary](TAmount a) { return ApplyCurrencyMask(primary, FormatNumber2(a)); };
  // House is the sum of the five house accounts. Players is the players' total from the same
  // figures, shown apart.
  s.Send(TAdminOut("HouseAction")
             .Str("Master", text(t.master))
             .Str("Ring", text(t.ring))
             .Str("Rake", text(t.rake))
             .Str("Tourney", text(t.tourney))
             .Str("Fee", text(t.fee))
             .Str("House", text(t.master + t.ring + t.rake + t.tourney + t.fee))
             .Str("Players", text(t.player)));
}

// "Inc", "Dec" or "Set" + the account + "Balance" changes one house account.
// The master account is the site's bank and changes alone; any other house
// account takes its change from the master, so the chips of the house and
// the players together change only by what the bank adds or takes.
void HouseAction(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.ReadOk("acctHouseButton", "House", "You do not have access to the House feature")) return;
  const bool primary = call.Arg("Primary") != "No";
  const TCurrency currency = primary ? TCurrency::Primary : TCurrency::Secondary;
  const std::string action = call.Arg("Action");
  // Showing or logging figures needs only the read right. Changing a balance below also needs the
  // write right.
  if (action == "UpdateBalances") return SendHouseFigures(s, primary);
  if (action == "LogBalances") {
    const THouseTotals t = HouseAccounts().Totals(currency);
    for (const auto& [name, kind] : kHouseNames)
      LogData().AddEvent("Audit", THouseAccounts::Label(kind, currency) + " Account balance is " +
                                      FormatAmount(HouseAccounts().Balance(kind, currency)));
    LogData().AddEvent("Audit", "Total House balance is " + FormatAmount(t.master + t.ring + t.rake + t.tourney + t.fee));
    LogData().AddEvent("Audit", "Total Player balance is " + FormatAmount(t.player));
    return s.SendMessage(std::string(primary ? "Primary" : "Secondary") + " house balances recorded to event log");
  }
  // An action such as IncRingBalance splits into the verb Inc and the name between the verb and
  // the Balance suffix: 14 - 3 - 7 gives the 4 letters of Ring.
  const std::string verb = action.substr(0, 3);
  const THouseKind* kind = nullptr;
  if ((verb == "Inc" || verb == "Dec" || verb == "Set") && action.ends_with("Balance")) {
    const std::string name = action.substr(3, action.size() - 3 - std::string_view("Balance").size());
    for (const auto& entry : kHouseNames) {
      // kind points into the constexpr table, so it stays valid after the loop.
      if (name == entry.first) kind = &entry.second;
    }
  }
  if (kind == nullptr) return s.SendMessage("Unknown House Action: " + action);
  if (!s.WriteOk("acctHouseButton", "House", "You do not have write to the House feature")) return;
  constexpr TAmount kBad = std::numeric_limits<TAmount>::min();
  const std::string text = call.Arg("Amount");
  const TAmount amount = ParseAmount(text, kBad);
  // Unlike AccountsBalance, a negative amount is accepted here, because ChangeHouseBalance turns
  // its direction around.
  if (amount == kBad) return s.SendMessage("Amount is invalid: " + text);
  const THouseVerb houseVerb = verb == "Set" ? THouseVerb::kSet : verb == "Inc" ? THouseVerb::kInc : THouseVerb::kDec;
  ChangeHouseBalance(*kind, currency, houseVerb, amount, "Admin: " + s.UserName());
  SendHouseFigures(s, primary);
}

}  // namespace

bool PlayerSeated(const TTourneyAdminContext& tourneys, const TRingTables& tables, const std::string& player) {
  // Ring seats compare by FoldKey, so a seat held under another letter case still counts. Empty
  // seats are skipped.
  const std::string key = FoldKey(player);
  for (const auto& table : tables.All()) {
    for (const auto& seat : table->Seats()) {
      if (!seat.player.empty() && FoldKey(seat.player) == key) return true;
    }
  }
  return !PlayerTourneys(tourneys, player).seated.empty();
}

void ApplyAccountEdit(const TAdminLinks& links, TAcctSettings& form, TAccountData& acct,
                      const std::vector<std::string>& keys, const std::string& source, const std::string& log) {
  const auto received = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  // A balance that was not received is refreshed from the live account, so SaveTo does not write
  // back a balance the form loaded before a later booking.
  if (!received("Balance")) form.Balance.Value = FormatAmount(acct.Balance(TCurrency::Primary));
  if (!received("Balance2")) form.Balance2.Value = FormatAmount(acct.Balance(TCurrency::Secondary));
  // Permissions are read before the save, so the link fires only when the save changed them.
  const std::string permissions = acct.Permissions();
  form.SaveTo(acct, true, source, log);
  acct.SaveAccount();
  if (acct.Permissions() != permissions) PermissionsChanged(links, acct.Player());
}

std::optional<TAmount> ChangeAccountBalance(TAccountData& acct, TBalanceAction action, TCurrency currency,
                                            TAmount amount, TAllowNegative negative, const std::string& source,
                                            const TLedgerSide& house) {
  TBookingResult done;
  switch (action) {
    case TBalanceAction::kSet:
      // Set books from house to account in set-to mode, with a negative result allowed.
      done = AccountsManager().Book({house, acct, currency, amount, source, negAllow, bmSetTo});
      break;
    case TBalanceAction::kInc:
      done = AccountsManager().Book({house, acct, currency, amount, source});
      if (!done.NotRefused()) return std::nullopt;
      // An increase that was not refused reports the full amount as moved.
      done.moved = amount;
      break;
    case TBalanceAction::kDec:
      done = AccountsManager().Book({acct, house, currency, amount, source, negative});
      break;
  }
  // The account is saved whatever the booking did. A booking that did not go through reports 0.
  acct.SaveAccount();
  return done.Booked() ? done.moved : 0;
}

void AccountTokensChanged(const TAdminLinks& links, TAccountData& acct, bool tickets) {
  acct.SaveAccount();
  if (!tickets) PermissionsChanged(links, acct.Player());
  AccountsUpdate().QueueAdd("Ref", acct.Player());
}

// The master account is the site's bank and changes alone; any other house
// account takes its change from the master, so the chips of the house and
// the players together change only by what the bank adds or takes.
TAmount ChangeHouseBalance(THouseKind kind, TCurrency currency, THouseVerb verb, TAmount amount,
                           const std::string& source) {
  // The master books against the outside, and any other kind books against the master.
  const TLedgerSide counter = kind == hkMaster ? TLedgerSide::Outside() : TLedgerSide(hkMaster);
  if (verb == THouseVerb::kSet) {
    const TBookingResult done = AccountsManager().Book({counter, kind, currency, amount, source, negAllow, bmSetTo});
    return done.Booked() ? done.moved : 0;
  }
  // A negative increase is a decrease: the chips flow the other way.
  const bool in = (verb == THouseVerb::kInc) == (amount >= 0);
  const TAmount size = amount < 0 ? -amount : amount;
  const TBookingResult done = in ? AccountsManager().Book({counter, kind, currency, size, source})
                                 : AccountsManager().Book({kind, counter, currency, size, source});
  // A booking that did not go through returns 0, not a signed amount.
  if (!done.Booked()) return 0;
  return in ? done.moved : -done.moved;
}

// A typed password becomes the stored hash first.
std::string AccountFormRefusal(TAcctSettings& form, bool checkName, bool checkEmail) {
  // The duplicate email check is dropped when the setting allowing duplicate emails is on.
  return AccountFormRefusalWith(form, checkName, checkEmail && !SysVar(vtAllowDupeEmails).GetbValue());
}

std::string AccountFormRefusalWith(TAcctSettings& form, bool checkName, bool checkDupeEmail) {
  // A typed password is hashed into PasswordHash before validation, so the hash checks below see
  // it.
  if (!form.Password.Value.empty()) form.PasswordToHash();
  std::string error = form.Validate1(checkName, checkDupeEmail);
  if (error.empty()) error = form.Validate2();
  // Checks stop at the first error: Validate1, then Validate2, then whether a hash exists, then
  // whether the hash is valid.
  if (error.empty() && form.PasswordHash.Value.empty()) error = "No password specified";
  if (error.empty() && !form.HashOK()) error = "Invalid password hash";
  return error;
}

void AnnounceNewAccount(const std::string& player, const char* source) {
  AccountsUpdate().QueueAdd("Add", player);
  LogData().AddEvent("Account", "New account created for " + player);
  // The callback fires only while the server is running and both callback settings are on.
  if (GlobalVar().Running() && SysVar(vtCallbackEnable).GetbValue() && SysVar(vtCallbackNewAccount).GetbValue())
    RaiseCallback("NewAccount", {{"Player", player}, {"Source", source}});
}

void AddAccountCommands(TAdminSessions& list, const TAdminConnectContext& connect, const TTourneyAdminContext& tourneys,
                        const TRingAdminContext& ring) {
  TAdminData& prefs = connect.prefs;
  const TAdminLinks& links = connect.links;
  AddAccountFileCommands(list);
  list.AddCommand("AccountsCalcTotal", AccountsCalcTotal);
  list.AddCommand("AccountsLogBalance", AccountsLogBalance);
  list.AddCommand("HouseAction", HouseAction);
  list.AddCommand("AccountsEditRequest", AccountsEditRequest);
  // These commands hold links and prefs by reference, so both must outlive the command list. The
  // delete command keeps its own copy of tourneys.
  list.AddCommand("AccountsEdit", [&links](const TAdminCall& call) { AccountsEdit(links, call); });
  list.AddCommand("AccountsBalance", AccountsBalance);
  list.AddCommand("AccountsPermission", [&links](const TAdminCall& call) { AccountTokens(links, call, false); });
  list.AddCommand("AccountsTicket", [&links](const TAdminCall& call) { AccountTokens(links, call, true); });
  list.AddCommand("AccountsTransactions", AccountsTransactions);
  list.AddCommand("AccountsInit", [&prefs](const TAdminCall& call) { AccountsInit(prefs, call); });
  list.AddCommand("AccountsGrid", [&prefs](const TAdminCall& call) { AccountsGrid(prefs, call); });
  list.AddCommand("AccountsDelete", [tourneys, &tables = ring.tables](const TAdminCall& call) {
    AccountsDelete(tourneys, tables, call);
  });
  SetUpdateFeed("AccountsUpdate", AccountsFeed);
}

}  // namespace vl
