// The checks a new value must pass before it is stored, with their messages.

#include <filesystem>
#include <system_error>

#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/utf8.h"
#include "core/settings/settings_table.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/settings/sys_var.h"

namespace vl {

namespace {

// A flag is judged the way it is read: "yes" in any letter case is on.
bool IsYes(std::string_view text) { return ParseYesNo(text, false); }

// Integer settings are an optional sign and decimal digits.
std::optional<std::int64_t> ParseDecimal(std::string_view text) { return ParseWhole(text, {.plus = true}); }

// For example, with caption C, low 0 and high 10, the message is "Value for C must be from 0 to
// 10".
std::string RangeMessage(const std::string& caption, const std::string& low, const std::string& high) {
  return "Value for " + caption + " must be from " + low + " to " + high;
}

// An integer rule: a decimal integer (empty is not one) within the bounds.
std::string CheckInt(const std::string& caption, std::string_view candidate, std::int64_t low,
                     std::int64_t high) {
  // An empty value, "12a" or a number too large for int64 gives nullopt and so the range message;
  // "+5" is accepted as 5.
  auto n = ParseDecimal(candidate);
  if (n && *n >= low && *n <= high) return {};
  return RangeMessage(caption, std::to_string(low), std::to_string(high));
}

std::optional<TAmount> TryParseAmount(std::string_view text) {
  // ParseAmount reports failure only through its fallback; two fallbacks
  // that differ tell a parsed value from a failure.
  const TAmount a = ParseAmount(text, 0);
  // Any nonzero result is a real parse, because a failure would have returned the fallback 0.
  if (a != 0) return a;
  // Reached only when the first parse gave 0. A text worth 1 would already have returned above, so
  // a 1 here can only be the fallback, and it means failure.
  if (ParseAmount(text, 1) == 1) return std::nullopt;
  return 0;
}

// An amount rule: parsable and within the bounds.
std::string CheckAmount(const std::string& caption, std::string_view candidate, TAmount low, TAmount high) {
  auto amount = TryParseAmount(candidate);
  if (amount && *amount >= low && *amount <= high) return {};
  return RangeMessage(caption, FormatAmount(low), FormatAmount(high));
}

std::string CheckFile(std::string_view candidate, const char* what) {
  // An empty path means no graphic and is accepted.
  if (candidate.empty()) return {};
  std::error_code ec;
  // The error_code overload makes a path that cannot be examined report "not found" instead of
  // throwing.
  if (std::filesystem::is_regular_file(std::filesystem::path(std::string(candidate)), ec)) return {};
  return std::string(what) + " file not found: " + std::string(candidate);
}

// Two ports of the four must differ; compared as numbers, because "0443"
// binds the same port as "443".
std::string CheckPorts(const TSettingsTable& table, TVarType self, const std::string& caption,
                       std::string_view candidate) {
  // The range check runs first, so the candidate is known to parse when it is dereferenced below.
  const std::string range = CheckInt(caption, candidate, 0, 65535);
  if (!range.empty()) return range;
  const std::int64_t port = *ParseDecimal(candidate);
  // For example, "0443" for one port while another holds "443" is refused, naming that other
  // port's caption. A port whose current value does not parse is skipped.
  for (TVarType other : {vtHTTPPort, vtWSPort, vtHTTPSPort, vtWSSPort}) {
    if (other == self) continue;
    const TSysVar& var = table.Var(other);
    auto current = ParseDecimal(var.GetsValue());
    if (current && *current == port) return caption + " must be different than " + var.Desc();
  }
  return {};
}

std::string CheckBalanceResets(const TSettingsTable& table, std::string_view candidate, bool primary) {
  // Only switching on is checked; switching off is always accepted.
  if (!IsYes(candidate)) return {};
  const char* which = primary ? "primary" : "secondary";
  if (table.Var(primary ? vtBalanceNegative : vtBalanceNegative2).GetbValue()) {
    return std::string("Cannot enable \"Allow ") + which + " balance resets\" when \"Allow negative " +
           which + " balance\" is enabled.";
  }
  // CheckBalanceStarting enforces the same rule from the other side, so resets and a starting
  // balance of 0 or less are never on together through validated changes.
  if (table.Var(primary ? vtBalanceStarting : vtBalanceStarting2).GetcValue() <= 0) {
    return std::string("\"Starting ") + which +
           " balance\" value must be greater than 0 to enable the \"Allow " + which +
           " balance resets\" feature.";
  }
  return {};
}

std::string CheckTransfers(const TSettingsTable& table, std::string_view candidate, bool primary) {
  if (!IsYes(candidate)) return {};
  const char* which = primary ? "primary" : "secondary";
  // CheckBalanceNegative refuses the reverse order, so transfers and a negative balance cannot be
  // enabled one after the other.
  if (table.Var(primary ? vtBalanceNegative : vtBalanceNegative2).GetbValue()) {
    return std::string("Cannot enable \"Allow ") + which + " currency transfers\" when \"Allow negative " +
           which + " balance\" is enabled.";
  }
  return {};
}

std::string CheckBalanceNegative(const TSettingsTable& table, std::string_view candidate, bool primary) {
  if (!IsYes(candidate)) return {};
  const char* which = primary ? "primary" : "secondary";
  if (table.Var(primary ? vtAllowTransfers : vtAllowTransfers2).GetbValue()) {
    return std::string("Cannot enable \"Allow negative ") + which + " balance\" when \"Allow " + which +
           " currency transfers\" is enabled.";
  }
  if (table.Var(primary ? vtAllowBalanceResets : vtAllowBalanceResets2).GetbValue()) {
    return std::string("Cannot enable \"Allow negative ") + which + " balance\" when \"Allow " + which +
           " balance resets\" is enabled.";
  }
  return {};
}

std::string CheckBalanceStarting(const TSettingsTable& table, const std::string& caption,
                                 std::string_view candidate, bool primary) {
  // The bounds are plus or minus one billion chips, expressed in TAmount units through kChip.
  constexpr TAmount kLimit = 1'000'000'000 * kChip;
  std::string message = CheckAmount(caption, candidate, -kLimit, kLimit);
  if (!message.empty()) return message;
  const char* which = primary ? "primary" : "secondary";
  // CheckAmount has already passed, so this parse succeeded.
  if (*TryParseAmount(candidate) <= 0 &&
      table.Var(primary ? vtAllowBalanceResets : vtAllowBalanceResets2).GetbValue()) {
    return std::string("Starting ") + which + " balance must be greater than 0 when \"Allow " + which +
           " balance resets\" is enabled.";
  }
  return {};
}

bool IsReservedAPIPath(std::string_view path) {
  for (std::string_view reserved : {"admin", "avatar", "image", "sound", "source"}) {
    // The whole path is compared, ignoring case: "Admin" is refused, while "admin2" is accepted.
    if (AsciiEqualsNoCase(path, reserved)) return true;
  }
  return false;
}

}  // namespace

std::string TSysVar::Validate(std::string_view candidate) const {
  // Cross-setting rules read the other settings' current values, each under that setting's own
  // lock, so the same candidate can pass or fail depending on what those settings hold at the time
  // of the call.
  const TSettingsTable& t = owner_;
  const std::string& caption = FDesc;
  switch (FVarType) {
    case vtAllInPause:
    case vtCallbackHandPause:
      return CheckInt(caption, candidate, 0, 10);
    case vtAllowBalanceResets:
      return CheckBalanceResets(t, candidate, true);
    case vtAllowBalanceResets2:
      return CheckBalanceResets(t, candidate, false);
    case vtAllowPasswordRecovery:
      // Only the SMTP host is checked; the other SMTP settings may still be empty.
      if (IsYes(candidate) && t.Var(vtSMTPHost).GetsValue().empty()) {
        return "You must fill in the SMTP settings to enable the \"Allow password recovery\" option";
      }
      return {};
    case vtAllowTransfers:
      return CheckTransfers(t, candidate, true);
    case vtAllowTransfers2:
      return CheckTransfers(t, candidate, false);
    case vtAPIHash:
      // The pair with vtEnableAPI below means an enabled API always has a password, whichever of
      // the two is changed first.
      if (t.Var(vtEnableAPI).GetbValue() && candidate.empty()) {
        return "You must specify an API Password if you want to enable the API feature";
      }
      return {};
    case vtAPIPath:
      if (candidate.empty()) return "API path cannot be blank";
      if (IsReservedAPIPath(candidate)) return "API path cannot use reserved string";
      return {};
    case vtAvatarCount:
      // A count, when given, must be from 1 to 64. A blank count is accepted only while no avatar
      // graphic is set.
      if (!candidate.empty()) return CheckInt(caption, candidate, 1, 64);
      if (!t.Var(vtAvatarGraphic).GetsValue().empty()) {
        return "You must specify an Avatar Count value when Avatar Graphic is set";
      }
      return {};
    case vtAvatarGraphic:
      return CheckFile(candidate, "Avatar graphic");
    case vtBadPasswordMax:
      return CheckInt(caption, candidate, 0, 1000);
    case vtBalanceNegative:
      return CheckBalanceNegative(t, candidate, true);
    case vtBalanceNegative2:
      return CheckBalanceNegative(t, candidate, false);
    case vtBalanceReset:
    case vtBalanceReset2:
    case vtChatFloodMax:
    case vtChatFloodPenalty:
    case vtChatFloodPeriod:
      return CheckInt(caption, candidate, 0, 999999);
    case vtBalanceStarting:
      return CheckBalanceStarting(t, caption, candidate, true);
    case vtBalanceStarting2:
      return CheckBalanceStarting(t, caption, candidate, false);
    case vtCallbackFileDays:
    case vtDBTransDays:
    case vtHistoryDays:
    case vtLogDays:
    case vtLogMaxItems:
    case vtMaxHTTPConnections:
    case vtMaxIdleMinutes:
    case vtMaxWSConnections:
    case vtMaxSessions:
    case vtTourneyDays:
    case vtTrafficInterval:
    case vtWebBottomSize:
    case vtWebLeftSize:
    case vtWebRightSize:
    case vtWebTopSize:
      return CheckInt(caption, candidate, 0, 1000000);
    case vtCallbackTimer:
      return CheckInt(caption, candidate, 0, 99999999);
    case vtCallbackURL:
      // Refused only when callbacks are on, the URL is blank or only blanks, and file saving is
      // off.
      if (t.Var(vtCallbackEnable).GetbValue() && Trim(candidate).empty() &&
          !t.Var(vtCallbackFileSave).GetbValue()) {
        return "Must specify a URL or enable logging when Callback Events are enabled";
      }
      return {};
    case vtChipGraphic:
      return CheckFile(candidate, "Chip graphic");
    case vtChopSeconds:
      return CheckInt(caption, candidate, 10, 60);
    case vtConnectionSweep:
      // Only the exact text "0" turns the sweep off; "00" or "+0" go through the 2 to 120 range
      // check and are refused.
      if (candidate == "0") return {};
      return CheckInt(caption, candidate, 2, 120);
    case vtEnableAPI:
      if (IsYes(candidate) && t.Var(vtAPIHash).GetsValue().empty()) {
        return "You must specify an API Password when the API feature is enabled";
      }
      return {};
    case vtFontFamily:
    case vtFontSizeLarge:
    case vtFontSizeNormal:
    case vtFontSizeSmall:
      if (Trim(candidate).empty()) return "Default font settings cannot be blank";
      return {};
    case vtFormatPrimary:
    case vtFormatSecondary:
      // Only the presence of the placeholder is checked; other text around it is accepted.
      if (candidate.find("%1%") == std::string_view::npos) return "Missing %1% place holder in " + caption;
      return {};
    case vtHTTPSPort:
    case vtWSSPort:
      // Without SSL these ports are never opened, so any value will do.
      if (!t.Var(vtSSL).GetbValue()) return {};
      return CheckPorts(t, FVarType, caption, candidate);
    case vtInviteSeconds:
      return CheckInt(caption, candidate, 10, 120);
    case vtLoaderGraphic:
      return CheckFile(candidate, "Loader graphic");
    case vtLobbyChatPermission:
      // Compared trimmed when a player chats, so checked trimmed.
      if (!IsPermissionToken(Trim(candidate), true)) return "Invalid Lobby Chat Permission token";
      return {};
    case vtLocalIP:
      // Only emptiness is checked here; "All" is a value DisplayValue expands.
      if (candidate.empty()) return "No Local IP address specified";
      return {};
    case vtLogErrorDupes:
      return CheckInt(caption, candidate, 0, 3600);
    case vtMaxDisconMinutes:
      return CheckInt(caption, candidate, 1, 60);
    case vtPlayerNameMin:
      return CheckInt(caption, candidate, 1, 10);
    case vtPSCardDeck:
      return CheckInt(caption, candidate, 1, 4);
    case vtRebuySeconds:
      return CheckInt(caption, candidate, 0, 30);
    case vtRunTwiceSeconds:
      return CheckInt(caption, candidate, 5, 60);
    case vtSeatEmptyOpacity:
    case vtSeatOpacity:
      // The bounds are in TAmount units, compared after the text is parsed as an amount.
      return CheckAmount(caption, candidate, 500, kChip);
    case vtShowdownSeconds:
      return CheckInt(caption, candidate, 0, 15);
    case vtSiteName: {
      const std::size_t length = Utf8Length(candidate);
      // Utf8Length counts characters, so 50 multibyte characters pass, and a name made only of
      // blanks is refused even when its length is in range.
      if (length < 1 || length > 50 || Trim(candidate).empty())
        return "Site name must be from 1 to 50 characters";
      return {};
    }
    case vtSiteNewsShow:
      // Letter case must match exactly: "yes" is refused here, although IsYes would read it as on.
      if (candidate != "New" && candidate != "Yes" && candidate != "No") {
        return "Site News Show must be set to New, Yes, or No";
      }
      return {};
    case vtSMTPPort:
      return CheckInt(caption, candidate, 0, 65535);
    case vtTableBannerOffset:
      return CheckInt(caption, candidate, -100, 100);
    case vtTableGraphic:
      return CheckFile(candidate, "Table graphic");
    case vtTableGraphicFinal:
      return CheckFile(candidate, "Final table graphic");
    // The player client's colour theme goes into its page's style block and
    // its style sheet as it is, so only a plain HTML colour is taken.
    case vtClientColorBackground:
    case vtClientColorBackgroundText:
    case vtClientColorWindow:
    case vtClientColorWindowText:
    case vtClientColorList:
    case vtClientColorListText:
    case vtClientColorListDisabled:
    case vtClientColorButton:
    case vtClientColorButtonBorder:
    case vtClientColorButtonText:
    case vtClientColorButtonDisabled:
    case vtChatColorAdmin:
    case vtChatColorSystem:
    case vtChatColorDealer:
    case vtChatColorPlayer:
    case vtChatColorObserver:
      // Exactly '#' followed by six hex digits in either case: "#1a2B3c" passes, while "#fff" and
      // "1a2b3c0" are refused.
      if (candidate.size() != 7 || candidate.front() != '#' ||
          candidate.find_first_not_of("0123456789ABCDEFabcdef", 1) != std::string_view::npos) {
        return caption + " must be in HTML color format: #RRGGBB";
      }
      return {};
    case vtTableTextColorOff:
    case vtTableTextColorOn:
      // An empty value is accepted. Otherwise only the length of seven characters and the leading
      // '#' are checked, not the hex digits.
      if (!candidate.empty() && (Utf8Length(candidate) != 7 || candidate.front() != '#')) {
        return "Table text color values must in HTML color format: #RRGGBB";
      }
      return {};
    case vtTourneyStartSeconds:
      return CheckInt(caption, candidate, 10, 300);
    case vtValidateEmails:
      if (IsYes(candidate) && t.Var(vtSMTPHost).GetsValue().empty()) {
        return "You must fill in the SMTP settings to enable the \"Validate email addresses\" option";
      }
      return {};
    case vtWebMinHeight:
      return CheckInt(caption, candidate, 600, 1000000);
    case vtWebMinWidth:
      return CheckInt(caption, candidate, 800, 1000000);
    case vtWebSite:
      if (!candidate.empty() && !candidate.starts_with("http")) {
        return "http prefix missing from Support web site address";
      }
      return {};
    // Settings with no case above, such as vtHTTPPort and vtWSPort, accept any value here.
    default:
      return {};
  }
}

}  // namespace vl
