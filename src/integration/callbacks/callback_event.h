#pragma once
// The callback events: the name of each, the setting that enables it, and
// the form in which an event is posted. An event is an ordered list of
// name/value pairs from the moment it is raised until it is posted, so no
// value, whatever characters it holds, can add or split a field.

#include <optional>
#include <string>
#include <string_view>

#include "core/helpers/json.h"
#include "core/settings/settings_catalogue.h"

namespace vl {

// The setting that enables the event besides CallbackEnable: a "Yes"/"No"
// flag, except vtCallbackTimer for "Timer", whose number of seconds must be
// above 0. nullopt for a name that is no callback event.
std::optional<TVarType> CallbackEventSetting(std::string_view event);

// "application/x-www-form-urlencoded": each name and value percent-encoded,
// the pairs in order joined by "&".
std::string CallbackFormBody(const TNameValues& fields);

}  // namespace vl
