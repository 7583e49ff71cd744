/*
 * Builds the twelve fixed columns of the connections grid. The constructor copies each column's
 * heading, API name, rights key and type from kColumns, and LoadFrom writes one session's values
 * as text in the same order.
 */
#include "web/connect/conn_settings.h"

#include "core/helpers/datetime.h"

namespace vl {

namespace {

struct TColumn {
  std::string_view heading;
  std::string_view apiName;
  std::string_view adminKey;
  TPropType type;
};

// The array is sized by kCount, and its order must match the values array in LoadFrom. Headings
// and API names differ only for the last-action column ("LastAct" against "LastAction").
constexpr TColumn kColumns[TConnSettings::kCount] = {
    {"SessionID", "SessionID", "connID", ptStr},
    {"Status", "Status", "connStatus", ptStr},
    {"Player", "Player", "connPlayer", ptStr},
    {"Lang", "Lang", "connLanguage", ptInt},
    {"PC", "PC", "connPC", ptStr},
    {"IP", "IP", "connIP", ptStr},
    {"Proxy", "Proxy", "connProxyIP", ptStr},
    {"Connect", "Connect", "connCreated", ptStr},
    {"Login", "Login", "connLoggedIn", ptStr},
    {"LastAct", "LastAction", "connLastAction", ptStr},
    {"PacketsIn", "PacketsIn", "connPacketsIn", ptInt},
    {"PacketsOut", "PacketsOut", "connPacketsOut", ptInt},
};

// To the minute; a zero time gives "0000-00-00 00:00".
std::string Minute(TDateTime t) { return FormatDateTime(16, t); }

}  // namespace

TConnSettings::TConnSettings() {
  for (std::size_t i = 0; i < kCount; ++i) {
    props_[i].heading = kColumns[i].heading;
    props_[i].apiName = kColumns[i].apiName;
    props_[i].AdminKey = kColumns[i].adminKey;
    props_[i].PropType = kColumns[i].type;
  }
}

void TConnSettings::LoadFrom(const TConnSessionValues& s) {
  // Numbers become decimal text and times are cut to the minute, so a session that never logged in
  // shows the zero time under Login. Example: language 2 gives "2".
  const std::string values[kCount] = {
      s.sessionID,          s.status,         s.player,           std::to_string(s.language),
      s.pc,                 s.ip,             s.proxy,            Minute(s.created),
      Minute(s.loggedIn),   Minute(s.lastAction), std::to_string(s.packetsIn), std::to_string(s.packetsOut)};
  for (std::size_t i = 0; i < kCount; ++i) props_[i].Value = values[i];
}

}  // namespace vl
