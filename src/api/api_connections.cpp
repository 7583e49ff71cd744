// The API's Connections commands: the player sessions as the console's
// connections grid shows them, and the console's message and terminate
// operations on them.

#include "admin/admin_links.h"
#include "api/api_commands.h"
#include "web/connect/conn_settings.h"

namespace vl {

namespace {

// Shared by Get, the single-session Message and Terminate, so an unknown SessionID gives the same
// error text in all three.
TApiAnswer NotFound() { return TApiAnswer::Error("SessionID not found"); }

TApiAnswer Get(const TAdminLinks& links, const TApiCall& call) {
  // An unset connectionValues link is treated like an unknown SessionID, so both give the
  // not-found error.
  const auto values = links.connectionValues ? links.connectionValues(call.Param("SessionID")) : std::nullopt;
  if (!values) return NotFound();
  TConnSettings session;
  session.LoadFrom(*values);
  TApiAnswer answer;
  // Each property goes out under its API name: numeric ones through Raw, the rest through Text.
  for (const TConnProp& p : session.Props()) {
    if (p.isNum())
      answer.Raw(p.apiName, p.Value);
    else
      answer.Text(p.apiName, p.Value);
  }
  return answer;
}

TApiAnswer List(const TAdminLinks& links, const TApiCall& call) {
  // With no connections link the list is empty, so the answer still carries Connections = 0 and no
  // records.
  const std::vector<TConnSessionValues> sessions = links.connections ? links.connections() : std::vector<TConnSessionValues>{};
  TApiAnswer answer;
  answer.Number("Connections", static_cast<std::int64_t>(sessions.size()));
  const TApiFields wanted(call.params);
  // An unloaded settings object only supplies property names and numeric flags, so the columns are
  // built once; the second column field is true for non-numeric properties.
  const TConnSettings names;
  std::vector<TApiAnswer::TColumn> columns;
  for (const TConnProp& p : names.Props())
    if (wanted.Wants(p.apiName)) columns.push_back({std::string(p.apiName), !p.isNum()});
  // When no requested field matches a property, the answer is the count alone.
  if (columns.empty()) return answer;
  std::vector<std::vector<std::string>> rows;
  for (const TConnSessionValues& values : sessions) {
    TConnSettings session;
    session.LoadFrom(values);
    std::vector<std::string>& row = rows.emplace_back();
    // Rows use the same Props order and the same Wants filter as the columns, so each cell lines
    // up with its column.
    for (const TConnProp& p : session.Props())
      if (wanted.Wants(p.apiName)) row.push_back(p.Value);
  }
  answer.Records(std::move(columns), std::move(rows));
  return answer;
}

TApiAnswer Message(const TAdminLinks& links, const TApiCall& call) {
  const std::string message = call.Trimmed("Message");
  if (message.empty()) return TApiAnswer::Error("No message specified");
  if (!links.messageConnection) return TApiAnswer::Error("Player messages are not available");
  const std::string id = call.Param("SessionID");
  // "*" messages every session the connections link reports, ignoring each result, so it succeeds
  // even with no sessions or no connections link.
  if (id == "*") {
    if (links.connections)
      for (const TConnSessionValues& values : links.connections()) links.messageConnection(values.sessionID, message);
    return {};
  }
  // A false return from the link is reported as an unknown session id.
  if (!links.messageConnection(id, message)) return NotFound();
  return {};
}

TApiAnswer Terminate(const TAdminLinks& links, const TApiCall& call) {
  if (!links.terminateConnection) return TApiAnswer::Error("Terminating player sessions is not available");
  if (!links.terminateConnection(call.Param("SessionID"))) return NotFound();
  return {};
}

}  // namespace

void RegisterConnectionCommands(TApiCommands& commands, TApiContext& context) {
  const TAdminLinks& links = context.links;
  // Handlers capture the context's links by reference, so that object must outlive the registered
  // commands.
  const auto with = [&links](TApiAnswer (*handler)(const TAdminLinks&, const TApiCall&)) {
    return [&links, handler](const TApiCall& call) { return handler(links, call); };
  };
  commands.Add("ConnectionsGet", with(Get));
  commands.Add("ConnectionsList", with(List));
  commands.Add("ConnectionsMessage", with(Message));
  commands.Add("ConnectionsTerminate", with(Terminate));
}

}  // namespace vl
