#pragma once
// The HTTP API's command table and what every command family builds on: the
// request's parameters, the answer writer (plain text and JSON from one
// description), field selection, the transaction sources and the property
// forms' parameters. Each family registers its handlers from a file of its
// own (api_accounts.cpp, api_system.cpp, ...); the dispatcher
// (api_server.h) checks the caller and then runs one handler.
//
// A handler runs on the HTTP connection's thread, finds what it needs
// through the registries, and either answers Ok (with fields) or refuses
// with a message; a refusal changes nothing and is never logged. Failures
// that cannot be answered are thrown and logged by the HTTP front.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin_shared.h"
#include "admin/admin_tourney.h"
#include "core/helpers/amount.h"
#include "core/helpers/json.h"
#include "core/objects/prop_form.h"
#include "sessions/table_directory.h"
#include "tables/hand_cache.h"
#include "web/connect/invalid_logins.h"

namespace vl {

class TBlacklist;
struct TAdminLinks;

// The request's parameters: names in any letter case, the first occurrence
// of a name counts.
class TApiParams {
 public:
  explicit TApiParams(const TNameValues& raw);

  const std::string* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  std::string Value(std::string_view name, std::string_view fallback = {}) const;
  std::string Trimmed(std::string_view name) const;
  // The value in small letters, trimmed ("yes" tests).
  std::string Lower(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;  // small-letter name -> first value
};

// One answer, written as plain text or JSON. Items keep the order they
// were added in; a refusal has only its message.
class TApiAnswer {
 public:
  TApiAnswer() = default;  // Ok without fields
  static TApiAnswer Error(std::string message);

  bool Ok() const { return error_.empty(); }
  const std::string& ErrorMessage() const { return error_; }

  // A field: quoted in JSON (Text) or raw (Raw: numbers, amounts, arrays).
  TApiAnswer& Text(std::string_view name, std::string_view value);
  TApiAnswer& Raw(std::string_view name, std::string_view value);
  TApiAnswer& Number(std::string_view name, std::int64_t value);
  TApiAnswer& Amount(std::string_view name, TAmount value);
  TApiAnswer& YesNo(std::string_view name, bool value);
  // A list numbered on its own: plain text name1=, name2=, ...; JSON one
  // array.
  TApiAnswer& List(std::string_view name, std::vector<std::string> values, bool quoted);
  // Records of several fields: plain text record by record (each field's
  // name with the record's number), JSON one array per field.
  struct TColumn {
    std::string name;
    bool quoted = true;
  };
  TApiAnswer& Records(std::vector<TColumn> columns, std::vector<std::vector<std::string>> rows);
  // Lines of a text (a log file's window, a cached hand): plain text each
  // line followed by CR LF, JSON the array "Data".
  TApiAnswer& Lines(std::vector<std::string> lines);

  std::string Render(bool json) const;

 private:
  struct TItem {
    enum TKind { kField, kList, kRecords, kLines } kind = kField;
    std::string name;
    std::string value;                          // kField
    bool quoted = true;                         // kField, kList
    std::vector<std::string> values;            // kList, kLines
    std::vector<TColumn> columns;               // kRecords
    std::vector<std::vector<std::string>> rows;  // kRecords
  };
  std::string error_;
  std::vector<TItem> items_;
};

// The names asked for by "Fields" (comma-separated, any letter case).
class TApiFields {
 public:
  explicit TApiFields(const TApiParams& params);
  bool Any() const { return !names_.empty(); }
  bool Wants(std::string_view name) const;

 private:
  std::vector<std::string> names_;  // small letters
};

// One call of a handler.
struct TApiCall {
  const TApiParams& params;
  std::string address;  // the caller's address text (with the proxy's)
  bool json = false;

  std::string Param(std::string_view name) const { return params.Value(name); }
  std::string Trimmed(std::string_view name) const { return params.Trimmed(name); }
  // The trimmed Log parameter.
  std::string LogText() const { return params.Trimmed("Log"); }
  // The source of the player's transactions: "API", or "API: " + Log while
  // DBTransAPILog is on and a Log is given.
  std::string TransactionSource() const;
  // The source of the house side of a player's balance change.
  static std::string HouseSource(const std::string& player) { return "API " + player; }
};

using TApiHandler = std::function<TApiAnswer(const TApiCall&)>;

// The command table: names compared without regard to letter case.
class TApiCommands {
 public:
  struct TCommand {
    std::string name;
    TApiHandler handler;
  };
  // Raises std::logic_error for a name already in the table.
  void Add(std::string name, TApiHandler handler);
  const TCommand* Find(std::string_view name) const;
  std::size_t Size() const { return commands_.size(); }
  // The names in sorted order.
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, TCommand, std::less<>> commands_;  // small-letter name
};

// What the handlers need from the host besides the registries.
struct TApiContext {
  // Runs the operator's restart command (SystemReboot) apart from the server;
  // "" when started, else why not. Empty: no restart command is configured.
  std::function<std::string()> reboot;
  // The tournament objects of the Tournaments commands and of the accounts'
  // checks and withdrawals before a deletion; they outlive the API.
  TTourneyAdminContext tourneys;
  // The service's blacklist (the Blacklist commands) and the bad-password
  // guards of the API's own password check; they outlive the API.
  TBlacklist& blacklist;
  TLoginGuards guards;
  // The server's ring games, their store and tables, and the tables as the
  // sessions see them (a table window opened for a player); all outlive the
  // API.
  TRingAdminContext ring;
  TSessionTables tables;
  // The last finished hands (LogsHandHistory by hand number); outlives the
  // API.
  const THandCache& hands;
  // The console's links to the player sessions and the tables' chat (the
  // Connections commands, the messages, a change of permissions); they
  // outlive the API.
  const TAdminLinks& links;
};

// Property forms (account, ring game, tournament) through their API names.
// Sets every property whose API name is among the parameters (skipped names
// excepted); the number set.
int SetPropsFromParams(const TPropForm::TPropList& apiList, const TApiParams& params,
                       const std::vector<std::string_view>& skip = {});
// Every property as a field, numeric ones (whole numbers, amounts) raw and
// the others text; skipped names excepted.
void AddPropFields(TApiAnswer& answer, const TPropForm::TPropList& apiList,
                   const std::vector<std::string_view>& skip = {});

// The command families.
void RegisterAccountCommands(TApiCommands& commands, TApiContext& context);
void RegisterSystemCommands(TApiCommands& commands, TApiContext& context);
void RegisterTournamentCommands(TApiCommands& commands, TApiContext& context);
void RegisterRingGameCommands(TApiCommands& commands, TApiContext& context);
void RegisterBlacklistCommands(TApiCommands& commands, TApiContext& context);
void RegisterConnectionCommands(TApiCommands& commands, TApiContext& context);
void RegisterLogCommands(TApiCommands& commands, TApiContext& context);

}  // namespace vl
