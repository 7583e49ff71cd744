// The API's Logs commands: a day's event, error, lobby chat or callback
// log, a table's daily hand history or a cached hand, each read in a window
// of lines, or the list of the files of one kind.

#include <cctype>

#include "api/api_commands.h"
#include "api/api_log_files.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "tables/hand_cache.h"

namespace vl {

namespace {

// A log file of the logbook. What was logged is flushed first, so that the
// day's file holds every line logged before the request.
TApiHandler LogFile(void (TLogData::*flush)(), std::string prefix, std::string what) {
  return [flush, prefix = std::move(prefix), what = std::move(what)](const TApiCall& call) {
    (LogData().*flush)();
    TDatedFileKind kind;
    kind.folder = LogData().LogsFolder();
    kind.prefix = prefix;
    std::string lower = what;
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    kind.notFound = what + " file not found";
    kind.unreadable = "Could not load " + lower + " file";
    kind.unlisted = "Could not load " + lower + " list";
    return AnswerDatedFile(call, kind);
  };
}

TApiAnswer HandHistory(const THandCache& hands, const TApiCall& call) {
  if (const std::string* hand = call.params.Find("Hand")) {
    const std::string text = hands.Find(*hand);
    if (text.empty()) return TApiAnswer::Error("Hand not found in cache");
    return CachedTextAnswer(text);
  }
  TDatedFileKind kind;
  kind.folder = std::filesystem::path(GlobalVar().DataFolder()) / "HandHistory";
  kind.prefix = "HH";
  kind.named = true;
  kind.notFound = "Hand history file not found";
  kind.unreadable = "Could not load hand history file";
  kind.unlisted = "Could not load hand history list";
  return AnswerDatedFile(call, kind);
}

}  // namespace

void RegisterLogCommands(TApiCommands& commands, TApiContext& context) {
  // Only the command's own event line, with its Log text.
  commands.Add("LogsAddEvent", [](const TApiCall&) { return TApiAnswer(); });
  commands.Add("LogsCallback", LogFile(&TLogData::FlushCallbackLog, "Callback", "Callback log"));
  commands.Add("LogsError", LogFile(&TLogData::FlushErrorLog, "ErrorLog", "Error log"));
  commands.Add("LogsEvent", LogFile(&TLogData::FlushEventLog, "EventLog", "Event log"));
  commands.Add("LogsLobbyChat", LogFile(&TLogData::FlushChatLog, "LobbyChat", "Lobby chat log"));
  commands.Add("LogsHandHistory",
               [&hands = context.hands](const TApiCall& call) { return HandHistory(hands, call); });
}

}  // namespace vl
