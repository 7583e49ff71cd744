#pragma once
// Texts typed by players (names, chat, notes, locations) travel on to other
// clients, the logs and files. Control characters have no business there: a
// line break would split a log line, and the rest can confuse whoever shows
// them.

#include <string>
#include <string_view>

#include "core/helpers/json.h"

namespace vl {

// The text as valid UTF-8 (ill-formed sequences become U+FFFD) with tab,
// line feed, vertical tab, form feed and carriage return turned into blanks
// and every other C0 or C1 control character and DEL replaced by U+FFFD, so
// that a name holding one fails the character check instead of passing
// without it.
std::string CleanPlayerText(std::string_view text);

// Every value of an incoming message cleaned as above; names unchanged.
TNameValues CleanPlayerPacket(const TNameValues& packet);

}  // namespace vl
