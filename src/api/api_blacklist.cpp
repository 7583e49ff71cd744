// The API's Blacklist commands: entries added, changed and removed through
// the blacklist's own checks, each change told to the consoles and
// Blacklist.db rewritten, as the console's editor does.

#include "admin/admin_shared.h"
#include "api/api_commands.h"
#include "web/connect/blacklist.h"

namespace vl {

namespace {

TApiAnswer InvalidID() { return TApiAnswer::Error("Invalid ID"); }

// The change is in force; a file that could not be rewritten is told.
TApiAnswer Saved(const std::string& id, const std::string& action) {
  SendBlacklistUpdate(id, action);
  if (const std::string error = Blacklist().Save(); !error.empty()) return TApiAnswer::Error(error);
  return {};
}

// The fields in answer order, with their names.
struct TField {
  const char* name;
  std::string TBlacklistFields::*member;
};
constexpr TField kFields[] = {{"Date", &TBlacklistFields::Date}, {"Player", &TBlacklistFields::Player},
                              {"IP", &TBlacklistFields::IP},     {"PC", &TBlacklistFields::PC},
                              {"Match", &TBlacklistFields::Match}, {"Note", &TBlacklistFields::Note}};

TApiAnswer Add(const TApiCall& call) {
  TBlacklistFields fields;
  for (const TField& f : kFields) fields.*f.member = call.Param(f.name);
  const TBlacklist::TAddResult added = Blacklist().AddEntry(NormalizeBlacklistInput(std::move(fields)));
  if (!added.error.empty()) return TApiAnswer::Error(added.error);
  return Saved(added.id, "Add");
}

TApiAnswer Edit(const TApiCall& call) {
  const std::string id = call.Param("ID");
  if (!Blacklist().List().IsObject(id)) return InvalidID();
  // Each field given is stored as given; the others stay.
  const std::string error = Blacklist().EditEntry(id, [&call](TBlacklistFields& fields) {
    for (const TField& f : kFields)
      if (const std::string* value = call.params.Find(f.name)) fields.*f.member = *value;
  });
  if (!error.empty()) return Blacklist().List().IsObject(id) ? TApiAnswer::Error(error) : InvalidID();
  return Saved(id, "Ref");
}

TApiAnswer Delete(const TApiCall& call) {
  const std::string id = call.Param("ID");
  if (!Blacklist().RemoveEntry(id)) return InvalidID();
  return Saved(id, "Del");
}

TApiAnswer Get(const TApiCall& call) {
  auto entry = Blacklist().List().GetKeyObject(call.Param("ID"));
  if (!entry) return InvalidID();
  const TBlacklistFields fields = entry->Fields();
  TApiAnswer answer;
  answer.Text("ID", entry->ID());
  for (const TField& f : kFields) answer.Text(f.name, fields.*f.member);
  return answer;
}

TApiAnswer List(const TApiCall& call) {
  const auto entries = Blacklist().List().Snapshot();
  TApiAnswer answer;
  answer.Number("Count", static_cast<std::int64_t>(entries.size()));
  const TApiFields wanted(call.params);
  std::vector<TApiAnswer::TColumn> columns;
  if (wanted.Wants("ID")) columns.push_back({"ID", true});
  for (const TField& f : kFields)
    if (wanted.Wants(f.name)) columns.push_back({f.name, true});
  if (columns.empty()) return answer;
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : entries) {
    const TBlacklistFields fields = entry->Fields();
    std::vector<std::string>& row = rows.emplace_back();
    if (wanted.Wants("ID")) row.push_back(entry->ID());
    for (const TField& f : kFields)
      if (wanted.Wants(f.name)) row.push_back(fields.*f.member);
  }
  answer.Records(std::move(columns), std::move(rows));
  return answer;
}

}  // namespace

void RegisterBlacklistCommands(TApiCommands& commands, TApiContext& /*context*/) {
  commands.Add("BlacklistAdd", Add);
  commands.Add("BlacklistDelete", Delete);
  commands.Add("BlacklistEdit", Edit);
  commands.Add("BlacklistGet", Get);
  commands.Add("BlacklistList", List);
}

}  // namespace vl
