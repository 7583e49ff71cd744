// The API's Accounts commands. Every change goes through the console's own
// operations (the account form and its checks, the balance bookings, the
// token changes, the deletion), so no rule exists twice; only the answers
// and their messages are the API's. Every chip added or taken is one
// booking against the house master account of its currency.

#include <algorithm>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "admin/admin_commands.h"
#include "admin/admin_tourney.h"
#include "api/api_commands.h"
#include "core/helpers/chat.h"
#include "core/helpers/hash.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "rules/random.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "tables/ring_tables.h"

namespace vl {

namespace {

VLRef<TAccountData> Account(const std::string& name) { return AccountsManager().Accounts().GetKeyObject(name); }

// The names of the parameters given, for the edit's "received" balances.
std::vector<std::string> GivenNames(const TAcctSettings& form, const TApiParams& params) {
  // Walks the form's API field list rather than the call's parameters, so only names that are both
  // known form fields and present in the call are collected, in the form's own order; unknown or
  // misspelt parameters never reach the edit.
  std::vector<std::string> out;
  for (const auto& [name, prop] : form.APIList)
    if (params.Has(name)) out.push_back(name);
  return out;
}

// The Log text that joins the transaction source ("API: " + Log), as
// TransactionSource has it.
std::string TransactionLog(const TApiCall& call) {
  // The system setting decides whether the caller's log text is passed on at all; when it is off,
  // an empty string goes to the edit, so the booking source carries no log text.
  return SysVar(vtDBTransAPILog).GetbValue() ? call.LogText() : std::string();
}

TApiAnswer AccountsAdd(const TApiCall& call) {
  TAcctSettings form(AccountsManager());
  // Every field the call names overwrites the new form's defaults; fields not named keep the
  // values the form was built with.
  SetPropsFromParams(form.APIList, call.params);
  // Without a password in clear the hash given must have the stored form.
  if (form.Password.Value.empty() && !form.HashOK()) return TApiAnswer::Error("No password (or invalid hash) specified");
  const std::string dupe = call.params.Lower("AllowDupeEmail");
  // AllowDupeEmail is three-way: "yes" skips the duplicate e-mail check, "no" forces it, and
  // anything else, including absence, falls back to the opposite of the system's allow-duplicates
  // setting.
  const bool checkDupe = dupe == "yes" ? false : dupe == "no" ? true : !SysVar(vtAllowDupeEmails).GetbValue();
  if (const std::string error = AccountFormRefusalWith(form, true, checkDupe); !error.empty())
    return TApiAnswer::Error(error);
  // Answers early for a name already in the list; NewAccount can still return nothing if it cannot
  // create the account, and that is given the same answer below.
  if (AccountsManager().Accounts().IsObject(form.Player.Value)) return TApiAnswer::Error("Account already exists");
  auto acct = AccountsManager().NewAccount(form, call.TransactionSource());
  if (!acct) return TApiAnswer::Error("Account already exists");
  AnnounceNewAccount(acct->Player(), "API");
  // The answer carries both currency balances so the caller sees what the new account started
  // with.
  return TApiAnswer()
      .Amount("Balance", acct->Balance(TCurrency::Primary))
      .Amount("Balance2", acct->Balance(TCurrency::Secondary));
}

TApiAnswer AccountsEdit(const TAdminLinks& links, const TApiCall& call) {
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Account not found");
  TAcctSettings form(AccountsManager());
  // Loading the stored account first means any field the call leaves out keeps its current value.
  // The false argument is passed to LoadFrom here, where AccountsGet and AccountsList pass true.
  form.LoadFrom(*acct, false);
  // Player is excluded from the overwrite because it is the lookup key; the account is never
  // renamed through this command.
  SetPropsFromParams(form.APIList, call.params, {"Player"});
  if (form.Password.Value.empty() && !form.HashOK()) return TApiAnswer::Error("Invalid password hash");
  // The false, false pair passed here differs from AccountsAdd, which passes true and a
  // call-chosen duplicate e-mail check.
  if (const std::string error = AccountFormRefusalWith(form, false, false); !error.empty())
    return TApiAnswer::Error(error);
  LogData().AddEvent("Account", acct->Player() + " edited (*API*)");
  // The given names are passed so the edit can tell which values the caller actually sent from
  // those that were only loaded from the account.
  ApplyAccountEdit(links, form, *acct, GivenNames(form, call.params), "API", TransactionLog(call));
  // Queues a refresh of the player's row after the edit has been applied.
  AccountsUpdate().QueueAdd("Ref", acct->Player());
  return TApiAnswer();
}

TApiAnswer AccountsGet(const TApiCall& call) {
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown account");
  TAcctSettings form(AccountsManager());
  // Every field is marked for inclusion before loading, so the answer below can carry all of them
  // except PW, which is left out.
  for (auto& [name, prop] : form.APIList) prop->apiInclude = true;
  form.LoadFrom(*acct, true);
  TApiAnswer answer;
  AddPropFields(answer, form.APIList, {"PW"});
  return answer;
}

TApiAnswer AccountsList(const TApiCall& call) {
  const auto accounts = AccountsManager().Accounts().Snapshot();
  const TApiFields fields(call.params);
  // With no fields requested the command is a plain count of all accounts, and no form is loaded.
  if (!fields.Any()) return TApiAnswer().Number("Accounts", static_cast<std::int64_t>(accounts.size()));
  std::vector<std::string> wanted;  // small letters
  const std::string players = call.Param("Players");
  // Splits Players on commas, trimming each piece and skipping empty ones. The loop runs while
  // start is at most the size, so a trailing comma yields one last empty piece that is dropped: "
  // Ann, ,bob," gives the folded forms of "Ann" and "bob". An empty Players gives an empty list,
  // which means every account.
  for (std::size_t start = 0; start <= players.size();) {
    std::size_t comma = players.find(',', start);
    if (comma == std::string::npos) comma = players.size();
    const std::string_view name = Trim(std::string_view(players).substr(start, comma - start));
    if (!name.empty()) wanted.push_back(FoldKey(name));
    start = comma + 1;
  }
  TAcctSettings form(AccountsManager());
  std::vector<TApiAnswer::TColumn> columns;
  std::vector<TProp*> props;
  for (auto& [name, prop] : form.APIList) {
    // PW is never listed, even when asked for by name.
    if (name == "PW" || !fields.Wants(name)) continue;
    prop->apiInclude = true;
    // The column flag is set for every field that is not numeric.
    columns.push_back({name, !prop->isNum()});
    props.push_back(prop);
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& acct : accounts) {
    // Names are compared in the same folded form as the requested list; accounts not in a
    // non-empty list are skipped.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), FoldKey(acct->Player())) == wanted.end()) continue;
    // One form is reused for every row; each LoadFrom overwrites the chosen fields before their
    // values are copied out in column order.
    form.LoadFrom(*acct, true);
    std::vector<std::string> row;
    for (const TProp* prop : props) row.push_back(prop->Value);
    rows.push_back(std::move(row));
  }
  TApiAnswer answer;
  // Accounts here counts the returned rows, not all accounts, so a Players filter lowers it.
  answer.Number("Accounts", static_cast<std::int64_t>(rows.size())).Records(std::move(columns), std::move(rows));
  return answer;
}

TApiAnswer AccountsDelete(const TTourneyAdminContext& tourneys, const TRingTables& tables, const TApiCall& call) {
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown account");
  const std::string player = acct->Player();
  // A live session or the account's own logged-in flag is each enough to refuse.
  if (!Sessions().FindPlayerSession(player).empty() || acct->LoggedIn())
    return TApiAnswer::Error("Player currently logged in");
  if (PlayerSeated(tourneys, tables, player)) return TApiAnswer::Error("Player currently seated at one or more tables");
  // Every registration is withdrawn and refunded before the account is
  // emptied (a refund to a closed account would be lost); a run that
  // started meanwhile seats him.
  if (!WithdrawFromTourneys(tourneys, player))
    return TApiAnswer::Error("Player currently seated at one or more tables");
  // The house source keyed by the player is used for the deletion, in the same way the balance
  // commands use it for their house side.
  if (!AccountsManager().DeleteAccount(player, TApiCall::HouseSource(player)))
    return TApiAnswer::Error("Unknown account");
  return TApiAnswer();
}

// The credit commands of both currencies.
TApiAnswer Credit(const TApiCall& call, TCurrency currency) {
  // A missing or unreadable amount becomes 0 and is refused with zero and negatives, so only
  // positive amounts are booked.
  const TAmount amount = ParseAmount(call.Param("Amount"), 0);
  if (amount <= 0) return TApiAnswer::Error("Invalid Amount");
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown account");
  // The other side of the booking is the house master account, recorded under a source tied to
  // this player.
  const TLedgerSide house(hkMaster, TApiCall::HouseSource(acct->Player()));
  // Credits always pass negAllow.
  if (!ChangeAccountBalance(*acct, TBalanceAction::kInc, currency, amount, negAllow, call.TransactionSource(), house))
    return TApiAnswer::Error("Balance change refused");
  // The answer names the balance by currency: "Balance" for the primary, "Balance2" for the
  // secondary.
  return TApiAnswer().Amount(currency == TCurrency::Primary ? "Balance" : "Balance2", acct->Balance(currency));
}

// The debit commands of both currencies.
TApiAnswer Debit(const TApiCall& call, TCurrency currency) {
  const TAmount amount = ParseAmount(call.Param("Amount"), 0);
  if (amount <= 0) return TApiAnswer::Error("Invalid Amount");
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown account");
  // Negative defaults to "allow" when absent; only "allow", "zero" and "skip" (in any letter case)
  // are accepted. The value is checked before any booking, so a bad value changes nothing.
  const std::string negative = call.params.Has("Negative") ? call.params.Lower("Negative") : "allow";
  TAllowNegative allow = negAllow;
  if (negative == "zero") {
    allow = negZero;
  } else if (negative == "skip") {
    allow = negSkip;
  } else if (negative != "allow") {
    return TApiAnswer::Error("Invalid Negative");
  }
  const TLedgerSide house(hkMaster, TApiCall::HouseSource(acct->Player()));
  const TAmount taken =
      *ChangeAccountBalance(*acct, TBalanceAction::kDec, currency, amount, allow, call.TransactionSource(), house);
  TApiAnswer answer;
  answer.Amount("Amount", taken);
  return answer.Amount(currency == TCurrency::Primary ? "Balance" : "Balance2", acct->Balance(currency));
}

TApiAnswer AccountsNotes(const TApiCall& call) {
  const std::string action = call.params.Lower("Action");
  if (action.empty()) return TApiAnswer::Error("No Action specified");
  // Only "set" and "add" store notes; they alone require Encrypted, and "get" does not.
  const bool store = action == "set" || action == "add";
  if (store && call.Trimmed("Encrypted").empty()) return TApiAnswer::Error("Missing Encrypted parameter");
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown account in Player parameter");
  TPlayerData& store_ = AccountsManager().PlayerStore();
  if (action == "get") {
    const TNotesLists notes = store_.GetNotesAPI(acct->Player());
    // The first stored label is label 0's, which has no name.
    std::vector<std::string> labels(notes.labels.empty() ? notes.labels.begin() : notes.labels.begin() + 1,
                                    notes.labels.end());
    std::vector<std::vector<std::string>> rows;
    // Rows are indexed by the subject list, with one entry of each of the other three lists per
    // subject.
    for (std::size_t i = 0; i < notes.subject.size(); ++i)
      rows.push_back({notes.subject[i], notes.color[i], notes.chat[i], notes.note[i]});
    TApiAnswer answer;
    answer.Text("Player", acct->Player()).Number("Count", notes.count).Text("Encrypted", "Yes");
    answer.List("Label", std::move(labels), true);
    answer.Records({{"Subject", true}, {"Color", true}, {"Chat", true}, {"Note", true}}, std::move(rows));
    return answer;
  }
  if (!store) return TApiAnswer::Error("Action parameter is invalid");
  const TNameValues data = ReadJsonObject(call.Param("Data"));
  // The Player inside Data must fold to the same key as the Player parameter, so notes cannot be
  // stored under one account while naming another.
  if (FoldKey(data.Value("Player")) != FoldKey(acct->Player()))
    return TApiAnswer::Error("Player name mismatch in Data parameter");
  const auto notes = NotesFromJson(data);
  // NotesFromJson returns nothing when its arrays differ in length, and the call is refused before
  // anything is saved.
  if (!notes) return TApiAnswer::Error("Array count mismatch in Data parameter");
  // The third argument is true only for "set" and false for "add". The encrypted flag is true only
  // when Encrypted is "yes" in any letter case.
  store_.SaveNotesSet(acct->Player(), *notes, action == "set", call.params.Lower("Encrypted") == "yes");
  return TApiAnswer();
}

TApiAnswer AccountsPassword(const TApiCall& call) {
  if (!call.params.Has("PW")) return TApiAnswer::Error("Missing PW parameter");
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown player");
  // Answers Verified yes or no by checking the given PW against the stored salted hash; the
  // account itself is not changed.
  return TApiAnswer().YesNo("Verified", CheckSaltedHash(call.Param("PW"), acct->PasswordHash()));
}

// AccountsPermission and AccountsTicket.
TApiAnswer Tokens(const TAdminLinks& links, const TApiCall& call, bool tickets) {
  const std::string noun = tickets ? "Ticket" : "Permission";
  const std::string token = call.Trimmed(noun);
  const std::string action = call.params.Lower("Action");
  // Token and action are checked before the account is looked up, so a call missing both reports
  // the missing token first.
  if (token.empty()) return TApiAnswer::Error("No " + noun + " specified");
  if (action.empty()) return TApiAnswer::Error("No Action specified");
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown Player specified");
  // Ticket changes carry the call's transaction source; permission changes are recorded simply as
  // "API".
  const std::string source = tickets ? call.TransactionSource() : "API";
  if (action == "add") {
    // Tickets are validated with the same token rule as permissions.
    if (!IsPermissionToken(token, false)) return TApiAnswer::Error(noun + " is invalid");
    if (!(tickets ? acct->AddTicket(token, source) : acct->AddPermission(token, source)))
      return TApiAnswer::Error(noun + " already assigned");
  } else if (action == "remove") {
    if (!(tickets ? acct->DeleteTicket(token, source) : acct->DeletePermission(token, source)))
      return TApiAnswer::Error(noun + " not found");
  } else if (action == "query") {
    if (!tickets) return TApiAnswer().YesNo("Query", acct->HasPermission(token));
    // HasTicket returns a count, so a ticket query also answers how many copies the player holds.
    const int copies = acct->HasTicket(token);
    return TApiAnswer().YesNo("Query", copies > 0).Number("Count", copies);
  } else {
    return TApiAnswer::Error("Action parameter is invalid");
  }
  // Reached only after a successful add or remove; queries and refusals return earlier and trigger
  // no update.
  AccountTokensChanged(links, *acct, tickets);
  return TApiAnswer();
}

TApiAnswer AccountsSearch(const TTourneyAdminContext& trny, const TRingTables& tables, const TApiCall& call) {
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown player");
  const std::string player = acct->Player();
  const std::string key = FoldKey(player);
  std::vector<std::string> waitNames, playNames, playChips;
  for (const auto& table : tables.All()) {
    for (const std::string& waiting : table->WaitingList())
      if (FoldKey(waiting) == key) waitNames.push_back(table->Name());
    for (const auto& seat : table->Seats()) {
      // Empty seats are skipped; a player can fill several seats across tables, and each gives one
      // name and one chip entry at matching positions.
      if (seat.player.empty() || FoldKey(seat.player) != key) continue;
      playNames.push_back(table->Name());
      playChips.push_back(FormatAmount(seat.chips));
    }
  }
  const TPlayerTourneys tourneys = PlayerTourneys(trny, player);
  TApiAnswer answer;
  // LoggedIn looks only for a live session, unlike AccountsDelete, which also checks the account's
  // flag.
  answer.Text("Player", player).YesNo("LoggedIn", !Sessions().FindPlayerSession(player).empty());
  answer.Number("RingWaitCount", static_cast<std::int64_t>(waitNames.size()))
      .Number("RingPlayCount", static_cast<std::int64_t>(playNames.size()))
      .Number("TrnyRegCount", static_cast<std::int64_t>(tourneys.registered.size()))
      .Number("TrnyPlayCount", static_cast<std::int64_t>(tourneys.seated.size()));
  answer.List("RingWaitName", std::move(waitNames), true)
      .List("RingPlayName", std::move(playNames), true)
      .List("RingPlayChips", std::move(playChips), false);
  std::vector<std::string> regNames, regChips, trnyNames, trnyTables;
  // Each registration adds its name and amount paid, and each seated run adds its name and table
  // number, so the paired lists stay aligned by index.
  for (const TPlayerInTourney& r : tourneys.registered) {
    regNames.push_back(r.name);
    regChips.push_back(FormatAmount(r.paid));
  }
  for (const TPlayerInTourney& r : tourneys.seated) {
    trnyNames.push_back(r.name);
    trnyTables.push_back(std::to_string(r.table));
  }
  answer.List("TrnyRegName", std::move(regNames), true).List("TrnyRegChips", std::move(regChips), false);
  answer.List("TrnyPlayName", std::move(trnyNames), true).List("TrnyPlayTable", std::move(trnyTables), false);
  return answer;
}

TApiAnswer AccountsSessionKey(const TApiCall& call) {
  auto acct = Account(call.Param("Player"));
  if (!acct) return TApiAnswer::Error("Unknown player");
  // A fresh random key replaces any earlier one on every call and is returned to the caller.
  const std::string key = RandomHex(10);
  acct->SetSessionKey(key);
  return TApiAnswer().Text("Player", acct->Player()).Text("SessionKey", key);
}

TApiAnswer AccountsTransactions(const TApiCall& call) {
  // When no dates are given, the range defaults to fixed strings set to the lowest and highest
  // possible values, so every transaction falls within it.
  const std::string start = call.params.Has("DateStart") ? call.Param("DateStart") : "0000-00-00 00:00:00";
  const std::string end = call.params.Has("DateEnd") ? call.Param("DateEnd") : "9999-99-99 99:99:99";
  const TTransactionsJson t = AccountsManager().PlayerStore().GetTransactions(
      start, end, call.Trimmed("Player"), call.Param("UTC") == "Yes");
  TApiAnswer answer;
  answer.Number("Count", t.count);
  // For JSON callers the store's arrays are passed through unparsed.
  if (call.json) {
    // The store's arrays as they are.
    answer.Raw("Date", t.date).Raw("Player", t.player).Raw("Currency", t.currency);
    answer.Raw("Change", t.change).Raw("Balance", t.balance).Raw("Source", t.source);
    return answer;
  }
  const std::vector<std::vector<std::string>> columns = {ReadJsonArray(t.date),   ReadJsonArray(t.player),
                                                         ReadJsonArray(t.currency), ReadJsonArray(t.change),
                                                         ReadJsonArray(t.balance), ReadJsonArray(t.source)};
  // Rows stop at the shortest array, so a column with fewer entries drops the extra entries of the
  // others rather than reading past its end. For example, 5 dates and 4 balances give 4 rows.
  std::size_t n = columns.front().size();
  for (const auto& c : columns) n = std::min(n, c.size());
  std::vector<std::vector<std::string>> rows(n);
  for (std::size_t r = 0; r < n; ++r)
    for (const auto& c : columns) rows[r].push_back(c[r]);
  answer.Records({{"Date"}, {"Player"}, {"Currency"}, {"Change"}, {"Balance"}, {"Source"}}, std::move(rows));
  return answer;
}

TApiAnswer AccountsVerifyKey(const TApiCall& call) {
  const std::string player = call.Trimmed("Player");
  if (player.empty()) return TApiAnswer::Error("No Player specified");
  // A Key that is present but empty is refused in the same way as a missing one.
  if (!call.params.Has("Key") || call.Param("Key").empty()) return TApiAnswer::Error("No Key specified");
  // Only a live session counts here; the account list is not consulted, so an account that exists
  // but is offline answers "Player not logged in".
  auto session = Sessions().Get(Sessions().FindPlayerSession(player));
  if (!session) return TApiAnswer::Error("Player not logged in");
  const std::string key = session->Identity().playerKey;
  // A session with no key never verifies, whatever key is given; otherwise the two keys are
  // compared with SameSecret.
  if (key.empty() || !SameSecret(key, call.Param("Key"))) return TApiAnswer::Error("Player key mismatch");
  return TApiAnswer();
}

}  // namespace

void RegisterAccountCommands(TApiCommands& commands, TApiContext& context) {
  // Tourneys is copied into the lambdas that use it, while tables and links are captured by
  // reference, so the context they come from must outlive the registered commands.
  const TTourneyAdminContext tourneys = context.tourneys;
  const TAdminLinks& links = context.links;
  commands.Add("AccountsAdd", AccountsAdd);
  commands.Add("AccountsDecBalance", [](const TApiCall& c) { return Debit(c, TCurrency::Primary); });
  commands.Add("AccountsDecBalance2", [](const TApiCall& c) { return Debit(c, TCurrency::Secondary); });
  const TRingTables& tables = context.ring.tables;
  commands.Add("AccountsDelete", [tourneys, &tables](const TApiCall& c) { return AccountsDelete(tourneys, tables, c); });
  commands.Add("AccountsEdit", [&links](const TApiCall& c) { return AccountsEdit(links, c); });
  commands.Add("AccountsGet", AccountsGet);
  commands.Add("AccountsIncBalance", [](const TApiCall& c) { return Credit(c, TCurrency::Primary); });
  commands.Add("AccountsIncBalance2", [](const TApiCall& c) { return Credit(c, TCurrency::Secondary); });
  commands.Add("AccountsList", AccountsList);
  commands.Add("AccountsNotes", AccountsNotes);
  commands.Add("AccountsPassword", AccountsPassword);
  commands.Add("AccountsPermission", [&links](const TApiCall& c) { return Tokens(links, c, false); });
  commands.Add("AccountsSearch", [tourneys, &tables](const TApiCall& c) { return AccountsSearch(tourneys, tables, c); });
  commands.Add("AccountsSessionKey", AccountsSessionKey);
  commands.Add("AccountsTicket", [&links](const TApiCall& c) { return Tokens(links, c, true); });
  commands.Add("AccountsTransactions", AccountsTransactions);
  commands.Add("AccountsVerifyKey", AccountsVerifyKey);
}

}  // namespace vl
