// The accounts family's server files: account settings (export and import),
// e-mail addresses, and the players' notes (export and import). Every file
// name goes through the data-folder rule of the file browser.
//
// An imported account is made like one added in the console: the form's
// checks run on it, and a balance it carries is booked against the house
// master account of its currency, so an import never brings chips nobody
// paid out.

#include <string>
#include <vector>

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "admin/admin_commands.h"
#include "admin/admin_session.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/objects/gui_update.h"

namespace vl {

namespace {

// Admin commands that move account data between the server and files: account settings (export and
// import), an e-mail address list, and player notes (export and import). Each handler first checks
// the session's right for the export or import button, then gathers accounts through
// ReadableAccounts, which reports missing names as lines and silently drops the ones the operator
// may not read. Exports build one JSON object per account, write the file, and answer through
// AnswerExport. Imports read a definition file of the expected type and handle each object on its
// own, so one bad object only adds an error line and the rest still run. AddAccountFileCommands
// registers the five handlers under their command names.
constexpr const char* kSettingsType = "AccountSettings";
constexpr const char* kNotesType = "AccountNotes";

// The readable accounts among the names; "Player account not found: "
// lines for the missing ones (unreadable ones are passed over).
std::vector<VLRef<TAccountData>> ReadableAccounts(TAdminSession& s, const std::vector<std::string>& names,
                                                  std::vector<std::string>& lines) {
  std::vector<VLRef<TAccountData>> out;
  for (const std::string& name : names) {
    // A missing account and an unreadable one take different paths: only the missing one produces
    // a line.
    auto acct = AccountsManager().Accounts().GetKeyObject(name);
    if (!acct) {
      lines.push_back("Player account not found: " + name);
    } else if (s.CanReadOwned(acct->Creator(), "acctNonCreator")) {
      out.push_back(std::move(acct));
    }
  }
  return out;
}

// Writes the file and answers with the lines and the count line.
void AnswerExport(TAdminSession& s, const std::string& error, std::vector<std::string> lines,
                  const std::string& countLine) {
  // On a write error only the error is sent, and the collected not-found lines are dropped.
  if (!error.empty()) return s.SendMessage(error);
  lines.push_back(countLine);
  s.SendLines(lines);
}

void AccountsExport(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctExportButton", "Export")) return;
  std::vector<std::string> lines, objects;
  // One form is reused for every account; LoadFrom refills its fields before each row is built.
  TAcctSettings form(AccountsManager());
  for (const auto& acct : ReadableAccounts(s, call.List("Accounts"), lines)) {
    form.LoadFrom(*acct, false);
    TNameValues row;
    // Each row holds every DBList field under its own name with a JSON-quoted value, so the import
    // can match the keys back to the same form fields.
    for (const auto& [name, prop] : form.DBList) row.Add(name, JsonQuote(prop->Value));
    objects.push_back(JsonObject(row));
  }
  const std::string error =
      WriteDefinitionFile(s, call.Arg("File"), call.Arg("Overwrite") == "Yes", kSettingsType, objects);
  AnswerExport(s, error, std::move(lines), "Accounts exported: " + std::to_string(objects.size()));
}

// One account of an import file; "" when it was made, else why not.
std::string ImportAccount(TAdminSession& s, const std::string& object, std::string& name) {
  TAcctSettings form(AccountsManager());
  for (const auto& [key, value] : ReadJsonObject(object)) {
    // Keys with no matching form field are ignored, and fields the object omits keep the new
    // form's defaults.
    if (TProp* prop = TPropForm::Find(form.DBList, key)) prop->Value = value;
  }
  // Creator is set after the file's values are copied, so a Creator in the file is always replaced
  // by the importing operator.
  form.Creator.Value = s.UserName();
  // The name is taken before any check, so the caller's error line can name the account even when
  // the import is refused.
  name = form.Player.Value;
  if (AccountsManager().Accounts().IsObject(name)) return "Account already exists";
  if (std::string error = AccountFormRefusal(form, true, true); !error.empty()) return error;
  auto acct = AccountsManager().NewAccount(form, "Import");
  if (!acct) {
    const std::string why = AccountsManager().LoadMessage();
    // If NewAccount fails without a load message, the failure is reported as a duplicate.
    return why.empty() ? "Account already exists" : why;
  }
  AnnounceNewAccount(acct->Player(), "Import");
  return {};
}

void AccountsImport(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctImportButton", "Import")) return;
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kSettingsType, "Invalid account settings import file");
  if (!file) return;
  std::vector<std::string> lines;
  int imported = 0;
  // The Pause and Resume entries for "*" are queued around the whole loop rather than around each
  // account.
  AccountsUpdate().QueueAdd("Pause", "*");
  for (const std::string& object : file->objects) {
    std::string name;
    // A failed object only adds a line, so the count covers just the accounts actually made.
    if (const std::string error = ImportAccount(s, object, name); error.empty()) {
      ++imported;
    } else {
      lines.push_back("Error importing \"" + name + "\": " + error);
    }
  }
  AccountsUpdate().QueueAdd("Resume", "*");
  lines.push_back("Accounts imported: " + std::to_string(imported));
  s.SendLines(lines);
}

// The addresses are private: the operator must be able to read them.
void AccountsExportEmails(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctExportButton", "Export")) return;
  if (!s.ReadOk("acctEmail", "Email", "You do not have access to account email addresses")) return;
  const bool withNames = call.Arg("Names") == "Yes";
  std::vector<std::string> lines, addresses;
  for (const auto& acct : ReadableAccounts(s, call.List("Accounts"), lines)) {
    const std::string email = acct->Email();
    // Accounts whose address is blank after trimming are skipped and are not part of the count.
    if (Trim(email).empty()) continue;
    // With names, each entry is the player name followed by the address in angle brackets; without
    // them it is the bare address.
    addresses.push_back(withNames ? acct->Player() + " <" + email + ">" : email);
  }
  const std::string error = WriteAdminFile(s, call.Arg("File"), call.Arg("Overwrite") == "Yes", addresses);
  AnswerExport(s, error, std::move(lines), "Emails exported: " + std::to_string(addresses.size()));
}

}  // namespace

// Returns nullopt unless Count matches the number of subjects and the color, chat and note lists
// have that same length. For example, three subjects with Count " 3 " pass after trimming, but
// Count "03" fails because the text is compared, not the number. Labels are not checked against
// the other lists.
std::optional<TNotesLists> NotesFromJson(const TNameValues& line) {
  TNotesLists notes;
  notes.labels = ReadJsonArray(line.Value("Label"));
  notes.subject = ReadJsonArray(line.Value("Subject"));
  notes.color = ReadJsonArray(line.Value("Color"));
  notes.chat = ReadJsonArray(line.Value("Chat"));
  notes.note = ReadJsonArray(line.Value("Note"));
  const std::string count(Trim(line.Value("Count")));
  // The count comes from the subject list, not from the Count field, which is only used for the
  // check.
  notes.count = static_cast<int>(notes.subject.size());
  if (count != std::to_string(notes.count) || notes.color.size() != notes.subject.size() ||
      notes.chat.size() != notes.subject.size() || notes.note.size() != notes.subject.size())
    return std::nullopt;
  return notes;
}

namespace {

void AccountsExportNotes(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctExportButton", "Export")) return;
  std::vector<std::string> lines, objects;
  for (const auto& acct : ReadableAccounts(s, call.List("Accounts"), lines)) {
    const TNotesLists notes = PlayerData().GetNotesAPI(acct->Player());
    // The first stored label is label 0's, which has no name.
    const std::vector<std::string> labels(notes.labels.empty() ? notes.labels.begin() : notes.labels.begin() + 1,
                                          notes.labels.end());
    TNameValues row;
    row.Add("Player", JsonQuote(acct->Player()));
    // Count is written from the stored value, so an import of this file passes NotesFromJson only
    // if it equals the subject list's length.
    row.Add("Count", std::to_string(notes.count));
    row.Add("Label", JsonArray(labels, true));
    row.Add("Subject", JsonArray(notes.subject, true));
    row.Add("Color", JsonArray(notes.color, true));
    row.Add("Chat", JsonArray(notes.chat, true));
    row.Add("Note", JsonArray(notes.note, true));
    objects.push_back(JsonObject(row));
  }
  const std::string error = WriteDefinitionFile(s, call.Arg("File"), call.Arg("Overwrite") == "Yes", kNotesType,
                                                objects, R"("Encrypted":"Yes")");
  AnswerExport(s, error, std::move(lines), "Accounts exported: " + std::to_string(objects.size()));
}

// One account's notes of an import file; "" when they were saved.
std::string ImportNotes(TAdminSession& s, const TNameValues& line, bool replace, bool encrypted) {
  auto acct = AccountsManager().Accounts().GetKeyObject(line.Value("Player"));
  // An account the operator may not read gets the same answer as a missing one, so the message
  // does not show whether it exists.
  if (!acct || !s.CanReadOwned(acct->Creator(), "acctNonCreator")) return "Account not found";
  if (!s.CanWriteOwned(acct->Creator(), "acctNonCreator")) return "NonCreator write access denied";
  const auto notes = NotesFromJson(line);
  if (!notes) return "Array count mismatch";
  // The replace and encrypted flags are passed through unchanged from the call and the file
  // header.
  PlayerData().SaveNotesSet(acct->Player(), *notes, replace, encrypted);
  return {};
}

void AccountsImportNotes(const TAdminCall& call) {
  TAdminSession& s = call.session;
  if (!s.WriteOk("acctImportButton", "Import")) return;
  const auto file = ReadDefinitionFile(s, call.Arg("File"), kNotesType, "Invalid player notes import file");
  if (!file) return;
  // Files whose header lacks "Encrypted":"Yes" are treated as unencrypted.
  const bool encrypted = ReadJsonObject(file->header).Value("Encrypted") == "Yes";
  const bool replace = call.Arg("Replace") == "Yes";
  std::vector<std::string> lines;
  int affected = 0;
  for (const std::string& object : file->objects) {
    const TNameValues line = ReadJsonObject(object);
    if (const std::string error = ImportNotes(s, line, replace, encrypted); error.empty()) {
      ++affected;
    } else {
      // The error line uses the Player value as written in the file, even when no account by that
      // name exists.
      lines.push_back("Error importing notes for \"" + line.Value("Player") + "\": " + error);
    }
  }
  lines.push_back("Accounts affected: " + std::to_string(affected));
  s.SendLines(lines);
}

}  // namespace

// Each handler is reachable only through the command name registered here.
void AddAccountFileCommands(TAdminSessions& list) {
  list.AddCommand("AccountsExport", AccountsExport);
  list.AddCommand("AccountsImport", AccountsImport);
  list.AddCommand("AccountsExportEmails", AccountsExportEmails);
  list.AddCommand("AccountsExportNotes", AccountsExportNotes);
  list.AddCommand("AccountsImportNotes", AccountsImportNotes);
}

}  // namespace vl
