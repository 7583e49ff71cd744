#pragma once
// Date and time texts. Times are clock-face TDateTime values (local unless a
// caller says otherwise); the texts sort in time order.

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vl {

// The text written for "no time", at full length.
inline constexpr std::string_view kZeroDateTimeText = "0000-00-00 00:00:00.000";

// "YYYY-MM-DD HH:MM:SS.mmm" cut to length characters (10 = date, 16 = to the
// minute, 19 = to the second). A zero time gives kZeroDateTimeText cut alike.
std::string FormatDateTime(int length, TDateTime time);

// Reads year, month, day, hour, minute and second from their fixed places in
// "YYYY-MM-DD HH:MM:SS"; a missing or non-numeric part counts as 0. An
// impossible date or time gives 0.
TDateTime ParseDateTime(std::string_view text);

// True for exactly "YYYY-MM-DD HH:MM" with month 0-12, day 0-31, hour 0-23
// and minute 0-59.
bool IsDateTimeText(std::string_view text);

// Converts a local "YYYY-MM-DD HH:MM:SS" text to UTC, written with
// FormatDateTime(length). Invalid text, a local time inside a daylight-saving
// gap or a zero result gives the zero text cut to length.
std::string LocalTextToUtc(std::string_view text, int length = 19);

}  // namespace vl
