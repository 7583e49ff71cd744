/*
 * Handles the lobby requests that touch the player's own account: balance resets, chip transfers,
 * the transaction list, tickets, permissions, self-suspension, the account form, player notes and
 * the player search. BindAccountServices registers each Process function under its command name,
 * and each one reads its arguments from the TSessionCall, checks the settings and the account, and
 * answers through the session. A transfer takes two calls: "Confirm" runs CheckTransfer and sends
 * the prompt packet back, and "Finish" runs the same checks again before one booking moves the
 * chips. Changes to an account are saved and then queued as "Ref" on AccountsUpdate, so the
 * account lists pick them up.
 */
#include "sessions/account_services.h"

#include <algorithm>
#include <array>
#include <optional>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/hash.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "rules/random.h"
#include "sessions/login.h"
#include "sessions/player_session.h"
#include "sessions/player_sessions.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "sessions/session_work.h"

namespace vl {

namespace {

// Upper bound on a self-suspension, in minutes; a larger request is ignored without a reply.
constexpr std::int64_t kMaxSuspendMinutes = 1000000;
// Upper bound on the transaction window, in days; the requested value is clamped to 1 through
// this.
constexpr std::int64_t kMaxTransactionDays = 10000;

// The text value of a system setting.
std::string Setting(TVarType vt) { return SysVar(vt).GetsValue(); }

// The language's text for key; the values fill its variables only when any are given, so a text
// with no values is returned as it is.
std::string Text(LangKey key, int language, std::initializer_list<std::string_view> values = {}) {
  const std::string text = LangText(key, language);
  return values.size() == 0 ? text : ReplaceVars(text, values);
}

// Every refusal and confirmation below goes through here, so all of them share the same localized
// dialog title.
void SendDialog(TPlayerSession& session, std::string_view text) {
  session.SendMessage(Text(LangKey::DialogMessage, session.GetLanguage()), text, "", "");
}

// Looks up an account by the name it is given; callers use the account's own Player() whenever the
// exact stored spelling matters.
VLRef<TAccountData> FindAccount(std::string_view player) {
  return AccountsManager().Accounts().GetKeyObject(player);
}

// A whole number as a packet member holds it: blanks around it allowed.
std::optional<std::int64_t> WholeNumber(std::string_view text) { return ParseWhole(text, {.trim = true}); }

// A missing Primary argument counts as yes, so requests default to the primary currency.
bool PrimaryOf(const TSessionCall& call) { return ParseYesNo(call.Arg("Primary"), true); }

// The first n characters (not bytes) of a text.
std::string Cut(std::string_view text, std::size_t n) { return EncodeUtf8(DecodeUtf8(text).substr(0, n)); }

// ---- Chip requests ----

void ProcessBalanceReset(const TSessionCall& call) {
  // Each refusal ends the request with one dialog. The order is: setting off, seated at a ring
  // game in this currency, registered or seated in a tournament, still inside the waiting
  // interval, already at or above the starting balance.
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  const bool primary = PrimaryOf(call);
  const TCurrency currency = primary ? TCurrency::Primary : TCurrency::Secondary;
  if (!SysOn(primary ? vtAllowBalanceResets : vtAllowBalanceResets2))
    return SendDialog(session, Text(LangKey::BalanceResetsDisabled, language));
  const std::string player = session.GetPlayer();
  const auto hooks = SessionHooks();
  // The hooks can be unset; a missing ring or tournament hook counts as no hold.
  if (hooks->ringSeatedInCurrency && hooks->ringSeatedInCurrency(player, currency))
    return SendDialog(session, Text(LangKey::BalanceResetsExitRing, language));
  const TTourneyHold hold = hooks->tournamentHold ? hooks->tournamentHold(player, currency) : TTourneyHold::thNone;
  if (hold == TTourneyHold::thRegistered) return SendDialog(session, Text(LangKey::BalanceResetsUnregTrny, language));
  if (hold == TTourneyHold::thSeated) return SendDialog(session, Text(LangKey::BalanceResetsFinishTrny, language));

  auto acct = FindAccount(player);
  if (!acct) return;
  // The reset interval is in minutes and a negative setting counts as 0.
  const std::int64_t interval = std::max<std::int64_t>(0, SysVar(primary ? vtBalanceReset : vtBalanceReset2).GetiValue());
  const TDateTime now = NowLocal();
  const TDateTime last = ParseDateTime(acct->LastReset(currency));
  // A last reset that parses to zero has no waiting period. Example refusal text: an interval of
  // 1500 minutes is shown as 1 day (1500/1440), 1 hour ((1500/60)%24 = 25%24) and 0 minutes
  // (1500%60).
  if (last != 0 && now < last + interval * kMsPerMinute) {
    return SendDialog(session, Text(LangKey::BalanceResetsRequests, language,
                                    {std::to_string(interval / 1440), std::to_string((interval / 60) % 24),
                                     std::to_string(interval % 60)}));
  }
  const TVarType startVar = primary ? vtBalanceStarting : vtBalanceStarting2;
  const TAmount starting = ParseAmount(Setting(startVar));
  const std::string startText = FormatCurrency(primary, starting);
  // A reset can only raise the balance: a balance equal to or above the starting amount is refused
  // with the starting amount shown.
  if (starting <= acct->Balance(currency))
    return SendDialog(session, Text(LangKey::BalanceResetsStarting, language, {startText}));

  // A refusal (deleted account) is logged by the books.
  (void)AccountsManager().Book(
      {TLedgerSide(hkMaster, "Reset " + acct->Player()), *acct, currency, starting, "Reset", negAllow, bmSetTo});
  // The reset time is recorded after the booking regardless of its result, so the next request
  // waits the full interval.
  acct->SetLastReset(currency, FormatDateTime(16, now));
  acct->SaveAccount();
  AccountsUpdate().QueueAdd("Ref", acct->Player());
  LogData().AddEvent("Account", std::string(primary ? "Balance for " : "Balance2 for ") + acct->Player() +
                                    " reset to " + Setting(startVar));
  SendDialog(session, Text(LangKey::BalanceResetsComplete, language, {startText}));
}

// ---- Transfers ----

// The recipient's account when every check passes; otherwise the refusal has
// been sent and the result is empty.
struct TTransferChecked {
  // Both accounts are held so that ProcessTransfer books against the exact objects that were
  // checked.
  VLRef<TAccountData> sender, recipient;
  TAmount amount = 0;
};

// Used by both the Confirm and Finish steps, so a transfer is fully rechecked before it moves any
// chips. The first failing check sends its dialog, and the caller then only sees an empty result.
std::optional<TTransferChecked> CheckTransfer(const TSessionCall& call, bool primary) {
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  const auto refuse = [&](std::string text) -> std::optional<TTransferChecked> {
    SendDialog(session, text);
    return std::nullopt;
  };
  if (!SysOn(primary ? vtAllowTransfers : vtAllowTransfers2)) return refuse(Text(LangKey::TransferDisabled, language));
  const std::string player = session.GetPlayer();
  const std::string typed = std::string(Trim(call.Arg("Recipient")));
  // The first self-check compares the folded typed name with the player; the identity check
  // further down catches the same account reached under another spelling.
  if (FoldKey(typed) == FoldKey(player)) return refuse(Text(LangKey::TransferYourself, language));
  // Strictly read: a sign, an exponent or a fraction of a cent is no amount.
  const std::optional<TAmount> amount = ParseChipAmount(call.Arg("Amount"));
  if (!amount || *amount <= 0) return refuse(Text(LangKey::TransferInvalid, language));
  TTransferChecked checked;
  checked.amount = *amount;
  checked.sender = FindAccount(player);
  if (!checked.sender) return refuse(Text(LangKey::TransferNoAccount, language, {XmlEscape(player)}));
  const TCurrency currency = primary ? TCurrency::Primary : TCurrency::Secondary;
  if (!checked.sender->ChipsTransfer(currency)) return refuse(Text(LangKey::TransferDisabledAcct, language));
  // The balance is checked here as well, but the booking in ProcessTransfer decides in the end,
  // because the balance can change between the two.
  if (checked.sender->Balance(currency) < *amount) return refuse(Text(LangKey::TransferExceeds, language));
  checked.recipient = FindAccount(typed);
  if (!checked.recipient) return refuse(Text(LangKey::TransferNoAccount, language, {XmlEscape(typed)}));
  // The same account under another spelling (a rename since the first check).
  if (checked.recipient.get() == checked.sender.get()) return refuse(Text(LangKey::TransferYourself, language));
  if (!checked.recipient->ChipsAccept(currency))
    return refuse(Text(LangKey::TransferDisabledRecip, language, {XmlEscape(typed)}));
  return checked;
}

// True when the currency format is only the number placeholder; then the prompt and received texts
// use the variants without the currency wording.
bool PlainMask(bool primary) {
  return Trim(Setting(primary ? vtFormatPrimary : vtFormatSecondary)) == "%1%";
}

void ProcessTransfer(const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  const std::string action = call.Arg("Action");
  // Any other action is ignored without a reply.
  if (action != "Confirm" && action != "Finish") return;
  const bool primary = PrimaryOf(call);
  auto checked = CheckTransfer(call, primary);
  if (!checked) return;
  // The typed recipient is what the Confirm packet echoes back and what the log line records; the
  // booking uses the account's stored name.
  const std::string typed = std::string(Trim(call.Arg("Recipient")));
  TAccountData& sender = *checked->sender;
  TAccountData& recipient = *checked->recipient;
  const TAmount amount = checked->amount;

  if (action == "Confirm") {
    const TAccountProfile profile = recipient.Profile();
    // The real name goes into the prompt only when the client real-names setting is on; otherwise
    // an empty string fills its place.
    const std::string realName = SysOn(vtClientRealNames) ? profile.realName : std::string();
    const std::string text =
        Text(PlainMask(primary) ? LangKey::TransferPrompt : LangKey::TransferPromptCur, language,
             {FormatCurrency(primary, amount), XmlEscape(typed), XmlEscape(realName), XmlEscape(profile.location)});
    // Sends the checked values back to the client, which uses them to send the Finish request;
    // Amount goes unquoted, the others as JSON strings.
    session.SendPacket({{"Command", "\"Transfer\""},
                        {"Amount", FormatAmount(amount)},
                        {"Primary", JsonQuote(primary ? "Yes" : "No")},
                        {"Recipient", JsonQuote(typed)},
                        {"Message", JsonQuote(text)}});
    return;
  }

  // One booking: the whole amount leaves the sender and reaches the
  // recipient, or nothing moves (the balance fell since the check).
  const std::string senderName = sender.Player();
  const std::string recipientName = recipient.Player();
  const TBookingResult moved = AccountsManager().Book(
      {TLedgerSide(sender, "Transfer to " + recipientName), TLedgerSide(recipient, "Transfer from " + senderName),
       primary ? TCurrency::Primary : TCurrency::Secondary, amount, "Transfer", negSkip});
  // negSkip lets the booking move less than asked, or nothing; anything short of the full amount
  // is reported to the sender as exceeding the balance.
  if (!moved.Booked() || moved.moved != amount) return SendDialog(session, Text(LangKey::TransferExceeds, language));
  sender.SaveAccount();
  recipient.SaveAccount();
  LogData().AddEvent("Account", senderName + " transfers " + FormatAmount(amount) + " to " + typed +
                                    (SysOn(vtSecondaryCurrency) ? (primary ? " (Primary)" : " (Secondary)") : ""));
  if (const auto sessions = SessionsPtr()) {
    // The recipient is told only when logged in and the sessions exist; the transfer stands either
    // way.
    if (auto to = sessions->Get(sessions->FindPlayerSession(recipientName))) {
      const int toLanguage = to->GetLanguage();
      SendDialog(*to, Text(PlainMask(primary) ? LangKey::TransferReceived : LangKey::TransferReceivedCur, toLanguage,
                           {XmlEscape(senderName), FormatCurrency(primary, amount)}));
    }
  }
  SendDialog(session, Text(LangKey::TransferComplete, language));
}

// ---- Lists ----

void ProcessTransactions(const TSessionCall& call) {
  // A missing or unreadable Days argument means 1; for example 0 or -5 become 1 and 20000 becomes
  // 10000.
  std::int64_t days = WholeNumber(call.Arg("Days")).value_or(1);
  days = std::clamp<std::int64_t>(days, 1, kMaxTransactionDays);
  const TDateTime now = NowLocal();
  // The window runs from days before now up to now, both as 19-character date-times; the list
  // holds only the requesting player's lines.
  const TTransactionsJson list = PlayerData().GetTransactions(FormatDateTime(19, now - days * kMsPerDay),
                                                              FormatDateTime(19, now), call.session.GetPlayer(), true);
  call.session.SendPacket({{"Command", "\"Transactions\""},
                           {"Count", std::to_string(list.count)},
                           {"Date", list.date},
                           {"Currency", list.currency},
                           {"Change", list.change},
                           {"Balance", list.balance},
                           {"Source", list.source}});
}

// "B, A, B" -> "A, B(2)": sorted (letter case significant), runs counted.
std::string TicketsText(std::string_view held) {
  // Splits on ", " only. Empty pieces are dropped, so "X, , X, Y" yields X, X, Y, which sorts and
  // counts to "X(2), Y"; an empty text gives an empty result.
  std::vector<std::string> tokens;
  // The loop runs while start is within the text, including a trailing separator, which leaves
  // start equal to the size and produces an empty token that is then skipped.
  for (std::size_t start = 0; start <= held.size();) {
    const std::size_t at = held.find(", ", start);
    const std::string_view token = held.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!token.empty()) tokens.emplace_back(token);
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  std::sort(tokens.begin(), tokens.end());
  std::string out;
  for (std::size_t i = 0; i < tokens.size();) {
    std::size_t j = i;
    while (j < tokens.size() && tokens[j] == tokens[i]) ++j;
    if (!out.empty()) out += ", ";
    out += tokens[i];
    if (j - i > 1) out += "(" + std::to_string(j - i) + ")";
    i = j;
  }
  return out;
}

void ProcessTickets(const TSessionCall& call) {
  auto acct = FindAccount(call.session.GetPlayer());
  if (!acct) return;
  const int language = call.session.GetLanguage();
  std::string text = TicketsText(acct->Tickets());
  // An account with no tickets gets the no-tickets text instead of an empty message.
  if (text.empty()) text = Text(LangKey::MessageNoTickets, language);
  call.session.SendMessage(Text(LangKey::MessageYourTickets, language), XmlEscape(text), "", "");
}

void ProcessPermissions(const TSessionCall& call) {
  auto acct = FindAccount(call.session.GetPlayer());
  if (!acct) return;
  const int language = call.session.GetLanguage();
  std::string text = std::string(Trim(acct->Permissions()));
  // Only the player's own permissions text is escaped; the localized no-permissions text is sent
  // as it is.
  text = text.empty() ? Text(LangKey::MessageNoPerm, language) : XmlEscape(text);
  call.session.SendMessage(Text(LangKey::MessageYourPerm, language), text, "", "");
}

// ---- Suspension ----

void ProcessSuspend(const TSessionCall& call) {
  const auto minutes = WholeNumber(call.Arg("Minutes"));
  // A missing, negative or over-limit value ends the request without a reply.
  if (!minutes || *minutes < 0 || *minutes > kMaxSuspendMinutes) return;
  auto acct = FindAccount(call.session.GetPlayer());
  if (!acct) return;
  const int language = call.session.GetLanguage();
  std::string until;
  std::string text;
  // Zero lifts the suspension by storing kNoTime.
  if (*minutes == 0) {
    until = std::string(kNoTime);
    text = Text(LangKey::SuspendCleared, language);
  } else {
    // The end is set one minute more than requested: 30 minutes gives now plus 31 minutes, stored
    // as a 16-character date-time.
    until = FormatDateTime(16, NowLocal() + (*minutes + 1) * kMsPerMinute);
    text = Text(LangKey::SuspendNotice, language);
  }
  acct->SetSuspend(until);
  acct->SaveAccount();
  AccountsUpdate().QueueAdd("Ref", acct->Player());
  LogData().AddEvent("Account", acct->Player() + " self-suspends account to " + until);
  SendDialog(call.session, text);
}

// ---- The account form ----

void ProcessChangeAccount(const TSessionMail& sessionMail, const TSessionCall& call) {
  // The form is refused as a whole by CheckAccountFields or by a duplicate e-mail, and both checks
  // run before anything is changed. After that, the profile and password are written, and the
  // account is saved either with a new validation code mailed or with an updated dialog.
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  if (!SysOn(vtAllowAccountChanges)) return SendDialog(session, Text(LangKey::AccountDisabled, language));
  const std::string player = session.GetPlayer();
  auto acct = FindAccount(player);
  if (!acct) return SendDialog(session, Text(LangKey::MessageUnknownPlayer, language, {XmlEscape(player)}));

  TAccountFields fields;
  fields.player = acct->Player();
  fields.realName = std::string(Trim(call.Arg("RealName")));
  fields.location = std::string(Trim(call.Arg("Location")));
  fields.email = std::string(Trim(call.Arg("Email")));
  // No new hash keeps the password.
  fields.hash = call.Arg("Hash");
  // An empty Hash keeps the stored hash, so the form can be sent without a password change.
  if (fields.hash.empty()) fields.hash = acct->PasswordHash();
  // A missing or unreadable avatar becomes -1, and that value is written to the profile.
  const int avatar = ParseWholeAs<int>(call.Arg("Avatar"), {.trim = true}).value_or(-1);
  if (std::string refusal = CheckAccountFields(fields, language, false); !refusal.empty())
    return SendDialog(session, refusal);
  if (!SysOn(vtAllowDupeEmails)) {
    const std::string email = FoldKey(fields.email);
    const std::string self = FoldKey(acct->Player());
    // Scans every account: an e-mail equal after folding on any account other than the player's
    // own refuses the form.
    for (const auto& other : AccountsManager().Accounts().Snapshot()) {
      if (FoldKey(other->Email()) == email && FoldKey(other->Player()) != self)
        return SendDialog(session, Text(LangKey::AccountDupeEmail, language, {XmlEscape(fields.email)}));
    }
  }

  // The validation is sent only after every check has passed.
  session.SendValidation();
  const std::string previousEmail = acct->Email();
  const std::string gender = call.Arg("Gender");
  const TVarType captions[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5};
  std::array<std::optional<std::string>, 5> customs;
  for (int n = 1; n <= 5; ++n)
    if (!Trim(Setting(captions[n - 1])).empty()) customs[n - 1] = Cut(call.Arg("Custom" + std::to_string(n)), 100);
  const bool realName = SysOn(vtRealNameEnable), location = SysOn(vtLocationEnable), genders = SysOn(vtGenderEnable);
  acct->EditProfile([&](TAccountProfile& p) {
    // Real name, location and gender change only while their settings are on, each cut to 50
    // characters; an empty gender is stored as "Unspecified".
    if (realName) p.realName = Cut(fields.realName, 50);
    if (location) p.location = Cut(fields.location, 50);
    if (genders) p.gender = gender.empty() ? "Unspecified" : Cut(gender, 50);
    p.avatar = avatar;
    for (std::size_t i = 0; i < customs.size(); ++i)
      if (customs[i]) p.custom[i] = *customs[i];
    p.email = fields.email;
  });
  acct->SetPasswordHash(fields.hash);

  // Only an e-mail that differs after folding, with validation on, starts a new code; MailCode
  // then gives the reply, so the updated dialog is not sent.
  if (FoldKey(fields.email) != FoldKey(previousEmail) && SysOn(vtValidateEmails)) {
    const std::string code = RandomHex(4);
    acct->SetValCode(code);
    acct->SaveAccount();
    AccountsUpdate().QueueAdd("Ref", acct->Player());
    TCodeMail mail;
    mail.player = acct->Player();
    mail.email = fields.email;
    mail.subject = Setting(vtSiteName) + " - " + Text(LangKey::ValCodeSubject, language);
    mail.body = Text(LangKey::ValCodeReactivate, language, {code});
    mail.failureWhat = "validation code";
    mail.successWhat = "Validation code";
    mail.sent = LangKey::ValCodeNew;
    mail.sentValue = fields.email;
    MailCode(sessionMail, session, std::move(mail));
    return;
  }
  acct->SaveAccount();
  AccountsUpdate().QueueAdd("Ref", acct->Player());
  SendDialog(session, Text(LangKey::AccountUpdated, language));
}

// ---- Notes ----

void ProcessPlayerNote(const TSessionCall& call) {
  std::string subject = call.Arg("Subject");
  // "*labels*" is kept as the subject as it is; any other subject must name an existing account
  // and is replaced by its stored spelling, and an unknown name drops the note without a reply.
  if (subject != "*labels*") {
    auto about = FindAccount(subject);
    if (!about) return;
    subject = about->Player();
  }
  std::int64_t color = WholeNumber(call.Arg("Color")).value_or(0);
  // Colors outside 0 through 10, and an unreadable color, are saved as 0.
  if (color < 0 || color > 10) color = 0;
  // Any Chat value other than exactly "No" is saved as "Yes".
  const std::string chat = call.Arg("Chat") == "No" ? "No" : "Yes";
  const std::string note = Cut(call.Arg("Note"), 250);
  const std::string player = call.session.GetPlayer();
  PlayerData().SaveNote(player, subject, std::to_string(color), chat, note, true);
  LogData().AddEvent("Account", player + " saved a player note");
}

// ---- Search ----

void ProcessPlayerSearch(const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  const std::string text = PlayerSearchText(session.GetPlayer(), call.Arg("Player"), language);
  // The TT and Table arguments are handed back unchanged with the report.
  session.SendMessage(Text(LangKey::SearchTitle, language), text, call.Arg("TT"), call.Arg("Table"));
}

}  // namespace

// The searcher "Administrator" has no viewer. An empty searcher, or one with no account, also has
// no viewer, and having no viewer shows every line; otherwise a line shows only when the viewer
// has its visibility permission.
std::string PlayerSearchText(const std::string& searcher, const std::string& name, int language) {
  const bool admin = searcher == "Administrator";
  VLRef<TAccountData> viewer;
  if (!admin && !searcher.empty()) viewer = FindAccount(searcher);
  const auto visible = [&](const TTableActivity& line) { return !viewer || viewer->HasPermission(line.visibility); };

  const std::string trimmed = std::string(Trim(name));
  if (trimmed.empty()) return Text(LangKey::SearchNoName, language);
  const std::string shown = XmlEscape(trimmed);
  const auto sessions = SessionsPtr();
  // Logged in means the sessions exist and a session is found under the trimmed name.
  const bool logged = sessions && !sessions->FindPlayerSession(trimmed).empty();
  // The bold tag opened here is closed by the head of the first section ("</b><br><br>").
  std::string text = "<b>" + Text(logged ? LangKey::SearchLogged : LangKey::SearchNotLogged, language, {shown});

  const auto hooks = SessionHooks();
  const auto section = [&](LangKey title, const std::function<void(const std::string&, std::vector<TTableActivity>&)>& hook,
                           std::string_view head) {
    text += std::string(head) + "<b>" + Text(title, language) + "</b><br>";
    std::vector<TTableActivity> lines;
    // A missing hook leaves the section empty, so it shows the none text.
    if (hook) hook(trimmed, lines);
    bool any = false;
    for (const auto& line : lines) {
      if (!visible(line)) continue;
      text += Text(line.seated ? LangKey::SearchSeated : LangKey::SearchWaiting, language, {XmlEscape(line.name)}) +
              "<br>";
      any = true;
    }
    if (!any) text += "(" + Text(LangKey::SearchNone, language) + ")<br>";
  };
  section(LangKey::SearchRing, hooks->ringActivity, "</b><br><br>");
  section(LangKey::SearchTrny, hooks->tournamentActivity, "<br>");
  // The administrator's copy has every bold tag removed after both sections are built.
  if (admin) {
    text = ReplaceAll(text, "<b>", "");
    text = ReplaceAll(text, "</b>", "");
  }
  return text;
}

// Each Bind registers one command name with its handler; ChangeAccount is bound through a lambda
// that holds its own copy of sessionMail, because it needs the mail as well as the call.
void BindAccountServices(const TSessionMail& sessionMail) {
  TSessionHandlers& table = SessionHandlers();
  table.Bind("BalanceReset", ProcessBalanceReset);
  table.Bind("Transfer", ProcessTransfer);
  table.Bind("Transactions", ProcessTransactions);
  table.Bind("Tickets", ProcessTickets);
  table.Bind("Permissions", ProcessPermissions);
  table.Bind("Suspend", ProcessSuspend);
  table.Bind("ChangeAccount", [sessionMail](const TSessionCall& call) { ProcessChangeAccount(sessionMail, call); });
  table.Bind("PlayerNote", ProcessPlayerNote);
  table.Bind("PlayerSearch", ProcessPlayerSearch);
}

}  // namespace vl
