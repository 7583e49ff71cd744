// The API's Blacklist commands: entries added, changed and removed through
// the blacklist's own checks, each change told to the consoles and
// Blacklist.db rewritten, as the console's editor does.

#include "admin/admin_shared.h"
#include "api/api_commands.h"
#include "web/connect/blacklist.h"

namespace vl {

namespace {

// Binds the five Blacklist API commands to the context's TBlacklist by reference, so that
// blacklist must outlive the command table. Add, Edit and Delete change entries through the
// blacklist's own methods, then go through Saved. Get and List only read List(). The kFields table
// ties each parameter or answer name to a TBlacklistFields member, so every handler uses the same
// six fields in the same order.
TApiAnswer InvalidID() { return TApiAnswer::Error("Invalid ID"); }

// The change is in force; a file that could not be rewritten is told.
TApiAnswer Saved(TBlacklist& blacklist, const std::string& id, const std::string& action) {
  // The update goes out before the save, so if Save fails the change stays in memory and has been
  // announced, and the caller gets only the save's error text.
  SendBlacklistUpdate(blacklist, id, action);
  if (const std::string error = blacklist.Save(); !error.empty()) return TApiAnswer::Error(error);
  return {};
}

// The fields in answer order, with their names.
struct TField {
  const char* name;
  // A pointer to member: fields.*member reaches this string in any TBlacklistFields, so one loop
  // serves both parameters and answers.
  std::string TBlacklistFields::*member;
};
constexpr TField kFields[] = {{"Date", &TBlacklistFields::Date}, {"Player", &TBlacklistFields::Player},
                              {"IP", &TBlacklistFields::IP},     {"PC", &TBlacklistFields::PC},
                              {"Match", &TBlacklistFields::Match}, {"Note", &TBlacklistFields::Note}};

TApiAnswer Add(TBlacklist& blacklist, const TApiCall& call) {
  TBlacklistFields fields;
  // Every field is filled, and an absent parameter gives Param's empty fallback; all six pass
  // through NormalizeBlacklistInput before AddEntry checks them.
  for (const TField& f : kFields) fields.*f.member = call.Param(f.name);
  const TBlacklist::TAddResult added = blacklist.AddEntry(NormalizeBlacklistInput(std::move(fields)));
  if (!added.error.empty()) return TApiAnswer::Error(added.error);
  return Saved(blacklist, added.id, "Add");
}

TApiAnswer Edit(TBlacklist& blacklist, const TApiCall& call) {
  const std::string id = call.Param("ID");
  // Checked first so that an unknown ID gets the same Invalid ID answer as Get and Delete.
  if (!blacklist.List().IsObject(id)) return InvalidID();
  // Each field given is stored as given; the others stay.
  const std::string error = blacklist.EditEntry(id, [&call](TBlacklistFields& fields) {
    for (const TField& f : kFields)
      if (const std::string* value = call.params.Find(f.name)) fields.*f.member = *value;
  });
  // The ID is looked up again after a failed edit: if the entry is gone by then, the answer is
  // Invalid ID, otherwise EditEntry's message.
  if (!error.empty()) return blacklist.List().IsObject(id) ? TApiAnswer::Error(error) : InvalidID();
  return Saved(blacklist, id, "Ref");
}

TApiAnswer Delete(TBlacklist& blacklist, const TApiCall& call) {
  const std::string id = call.Param("ID");
  if (!blacklist.RemoveEntry(id)) return InvalidID();
  return Saved(blacklist, id, "Del");
}

TApiAnswer Get(const TBlacklist& blacklist, const TApiCall& call) {
  auto entry = blacklist.List().GetKeyObject(call.Param("ID"));
  if (!entry) return InvalidID();
  const TBlacklistFields fields = entry->Fields();
  TApiAnswer answer;
  answer.Text("ID", entry->ID());
  for (const TField& f : kFields) answer.Text(f.name, fields.*f.member);
  return answer;
}

TApiAnswer List(const TBlacklist& blacklist, const TApiCall& call) {
  const auto entries = blacklist.List().Snapshot();
  TApiAnswer answer;
  // Count is the full number of entries, even when no columns are asked for.
  answer.Number("Count", static_cast<std::int64_t>(entries.size()));
  const TApiFields wanted(call.params);
  std::vector<TApiAnswer::TColumn> columns;
  if (wanted.Wants("ID")) columns.push_back({"ID", true});
  for (const TField& f : kFields)
    if (wanted.Wants(f.name)) columns.push_back({f.name, true});
  // With no Fields parameter, or none naming a known column, only Count is answered.
  if (columns.empty()) return answer;
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : entries) {
    const TBlacklistFields fields = entry->Fields();
    // Values are pushed under the same Wants tests and in the same order as the columns above,
    // which keeps every row the length that Records requires.
    std::vector<std::string>& row = rows.emplace_back();
    if (wanted.Wants("ID")) row.push_back(entry->ID());
    for (const TField& f : kFields)
      if (wanted.Wants(f.name)) row.push_back(fields.*f.member);
  }
  answer.Records(std::move(columns), std::move(rows));
  return answer;
}

}  // namespace

void RegisterBlacklistCommands(TApiCommands& commands, TApiContext& context) {
  TBlacklist& blacklist = context.blacklist;
  commands.Add("BlacklistAdd", [&blacklist](const TApiCall& call) { return Add(blacklist, call); });
  commands.Add("BlacklistDelete", [&blacklist](const TApiCall& call) { return Delete(blacklist, call); });
  commands.Add("BlacklistEdit", [&blacklist](const TApiCall& call) { return Edit(blacklist, call); });
  commands.Add("BlacklistGet", [&blacklist](const TApiCall& call) { return Get(blacklist, call); });
  commands.Add("BlacklistList", [&blacklist](const TApiCall& call) { return List(blacklist, call); });
}

}  // namespace vl
