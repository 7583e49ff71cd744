/*
 * Defines the account form used by the admin console, the grid and the API, and the rules for
 * player names. Build turns the kProps table into named properties, sets the defaults computed at
 * creation, and derives four views from them: DBList in Accounts.db column order, GridList,
 * EditList and APIList. LoadFrom fills the properties from one read of an account, plus live chip
 * counts and the session from the hooks for the API. Validate1 and Validate2 return the first
 * problem found as a message, or "" when there is none. SaveTo applies the form to an account,
 * booking balance changes against the master account, and DBSave makes the matching "PlayerUpdate"
 * record.
 */
#include "accounts/acct_settings.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "accounts/account_data.h"
#include "accounts/account_hooks.h"
#include "accounts/accounts_manager.h"
#include "accounts/player_names.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "platform/clock.h"
#include "rules/random.h"

namespace vl {

namespace {

// One property of the form: the member it binds, its name, type, default and pick list, and its
// admin label and help text.
struct TPropDef {
  TAcctProp TAcctSettings::*member;
  const char* name;
  TPropType type;
  const char* label;  // nullptr: no admin key, label or help (API only)
  const char* def;
  const char* pick;
  const char* help;
};

// Shared by all five custom fields; Build replaces the "%n%" in each copy with that field's
// number, so Custom3's help reads "Optional custom field 3. ...".
constexpr const char* kCustomHelp =
    "Optional custom field %n%. The caption for this field is set in the Account Settings group on the System tab.";

// Declaration order; defaults computed at creation are filled in by Build.
const TPropDef kProps[] = {
    {&TAcctSettings::Player, "Player", ptStr, "Player", "", "",
     "Enter a unique player name, up to 12 characters. You may only include letters, numbers, dashes, and "
     "underscore characters."},
    {&TAcctSettings::LoggedIn, "LoggedIn", ptStr, "Logged In", "", "", "Yes when the player is logged in."},
    {&TAcctSettings::Creator, "Creator", ptStr, "Creator", "", "",
     "Name of administrator that created account. Will be blank for self-created accounts."},
    {&TAcctSettings::AdminProfile, "AdminProfile", ptAP, "Admin profile", "", "",
     "This is the name of the remote admin rights profile that lets this player log in to the admin console. "
     "Leave blank for no admin rights."},
    {&TAcctSettings::Title, "Title", ptStr, "Title", "", "",
     "This is an optional parameter (0 to 15 characters) that can be used to identify a player with a specific "
     "site title (moderator, banker, administrator, etc.). The title appears in the player's mouseover hint when "
     "seated at a table."},
    {&TAcctSettings::Level, "Level", ptStr, "Level", "", "",
     "This is an optional parameter (0 to 50 characters) that can be used to identify a player's level or ranking "
     "as a player based on parameters determined by the site administrator. The level appears in the player's "
     "mouseover hint when seated at a table."},
    {&TAcctSettings::RealName, "RealName", ptStr, "Real name", "", "", "Player's real name, 0 to 50 characters."},
    {&TAcctSettings::Password, "Password", ptStr, "Password", "", "", "Player's password."},
    {&TAcctSettings::PasswordHash, "PasswordHash", ptHash, "Password hash", "", "", "Player's password, hashed."},
    {&TAcctSettings::Gender, "Gender", ptPick, "Gender", "Unspecified", "Male|Female|Unspecified",
     "Player's gender."},
    {&TAcctSettings::Location, "Location", ptStr, "Location", "", "",
     "Player's location (e.g., City), 0 to 50 characters."},
    {&TAcctSettings::Balance, "Balance", ptCur, "Balance", "", "",
     "This is the player's primary currency balance. The default for a new account is the starting primary "
     "balance set on the System tab."},
    {&TAcctSettings::Balance2, "Balance2", ptCur, "Balance2", "", "",
     "This is the player's secondary currency balance. The default for a new account is the starting secondary "
     "balance set on the System tab."},
    {&TAcctSettings::LastReset, "LastReset", ptDate, "Last reset", "", "",
     "This is the last date and time that the player's primary balance was reset."},
    {&TAcctSettings::LastReset2, "LastReset2", ptDate, "Last reset2", "", "",
     "This is the last date and time that the player's secondary balance was reset."},
    {&TAcctSettings::Permissions, "Permissions", ptStr, "Permissions", "", "",
     "This is a comma-separated list of permission tokens, giving the player access to restricted ring tables, "
     "tournaments, and chat that have a matching token. Tokens are case sensitive and up to 15 alphanumeric "
     "characters each."},
    {&TAcctSettings::Tickets, "Tickets", ptMemo, "Tickets", "", "",
     "This is a comma-separated list of ticket tokens, given as prizes from satellite tournaments for entry into "
     "other tournaments. Tokens are case sensitive and up to 15 alphanumeric characters each."},
    {&TAcctSettings::ChipsTransfer, "ChipsTransfer", ptPick, "Chips transfer", "Yes", "Yes|No",
     "Set to Yes to let the player transfer primary chips to other players from the lobby, provided the system "
     "setting allowing primary transfers is enabled as well."},
    {&TAcctSettings::ChipsTransfer2, "ChipsTransfer2", ptPick, "Chips transfer2", "Yes", "Yes|No",
     "Set to Yes to let the player transfer secondary chips to other players from the lobby, provided the system "
     "setting allowing secondary transfers is enabled as well."},
    {&TAcctSettings::ChipsAccept, "ChipsAccept", ptPick, "Chips accept", "Yes", "Yes|No",
     "Set to Yes to let the player receive primary chip transfers from other players, provided the system setting "
     "allowing primary transfers is enabled as well."},
    {&TAcctSettings::ChipsAccept2, "ChipsAccept2", ptPick, "Chips accept2", "Yes", "Yes|No",
     "Set to Yes to let the player receive secondary chip transfers from other players, provided the system "
     "setting allowing secondary transfers is enabled as well."},
    {&TAcctSettings::Suspend, "Suspend", ptDate, "Suspend", "0000-00-00 00:00", "",
     "Set to 0000-00-00 00:00 to enable player login or set to a date & time in the future when login privileges "
     "will be automatically reinstated. Set to 9999-99-99 99:99 to indicate an indefinite suspension."},
    {&TAcctSettings::Chat, "Chat", ptDate, "Chat", "0000-00-00 00:00", "",
     "Set to 0000-00-00 00:00 to enable chat privileges or set to a date & time in the future when chat "
     "privileges will be automatically reinstated. Set to 9999-99-99 99:99 to keep a permanent ban."},
    {&TAcctSettings::ChatColor1, "ChatColor1", ptColor, "Chat color 1", "", "",
     "Optional chat color in #RRGGBB format, used in the lobby and when seated. Leave blank to use the system's "
     "player chat color."},
    {&TAcctSettings::ChatColor2, "ChatColor2", ptColor, "Chat color 2", "", "",
     "Optional chat color in #RRGGBB format, used when observing. Leave blank to use the system's observer chat "
     "color."},
    {&TAcctSettings::FirstLogin, "FirstLogin", ptDate, "First login", "0000-00-00 00:00", "",
     "This is the date and time that the player first logged into your site. It is initially set to all zeros."},
    {&TAcctSettings::LastLogin, "LastLogin", ptDate, "Last login", "0000-00-00 00:00", "",
     "This is the last date and time that the player logged into your site. It is initially set to all zeros."},
    {&TAcctSettings::Logins, "Logins", ptInt, "Logins", "0", "",
     "This is the number of times the player has logged into your site."},
    {&TAcctSettings::Email, "Email", ptStr, "Email", "", "",
     "Player's email address. If a player forgets their password, a reset code will be sent to this address."},
    {&TAcctSettings::ValCode, "ValCode", ptStr, "Val code", "", "",
     "This is a random code sent by the server to the player's email address for account validation or password "
     "resets. This field is erased automatically once the account is validated."},
    {&TAcctSettings::Avatar, "Avatar", ptInt, "Avatar index", "1", "",
     "This is the player's avatar number in the communal avatar set. Set value to 0 to use the Avatar file "
     "instead."},
    {&TAcctSettings::AvatarFile, "AvatarFile", ptFile, "Avatar file", "", "",
     "Optional image file assigned to the player as a custom avatar. Used only when the avatar index is 0."},
    {&TAcctSettings::Custom1, "Custom1", ptStr, "Custom1", "", "", kCustomHelp},
    {&TAcctSettings::Custom2, "Custom2", ptStr, "Custom2", "", "", kCustomHelp},
    {&TAcctSettings::Custom3, "Custom3", ptStr, "Custom3", "", "", kCustomHelp},
    {&TAcctSettings::Custom4, "Custom4", ptStr, "Custom4", "", "", kCustomHelp},
    {&TAcctSettings::Custom5, "Custom5", ptStr, "Custom5", "", "", kCustomHelp},
    {&TAcctSettings::Note, "Note", ptStr, "Note", "", "", "Optional field for notes, up to 250 characters."},
    {&TAcctSettings::ERake, "ERake", ptCur, "ERake", "0", "",
     "Player's accumulated primary currency rake contributions, calculated via the equal distribution method."},
    {&TAcctSettings::ERake2, "ERake2", ptCur, "ERake2", "0", "",
     "Player's accumulated secondary currency rake contributions, calculated via the equal distribution method."},
    {&TAcctSettings::PRake, "PRake", ptCur, "PRake", "0", "",
     "Player's accumulated primary currency rake contributions, calculated via the proportional distribution "
     "method."},
    {&TAcctSettings::PRake2, "PRake2", ptCur, "PRake2", "0", "",
     "Player's accumulated secondary currency rake contributions, calculated via the proportional distribution "
     "method."},
    {&TAcctSettings::TFees, "TFees", ptCur, "TFees", "0", "",
     "Player's accumulated primary currency tournament fee contributions."},
    {&TAcctSettings::TFees2, "TFees2", ptCur, "TFees2", "0", "",
     "Player's accumulated secondary currency tournament fee contributions."},
    {&TAcctSettings::RingChips, "RingChips", ptCur, nullptr, "", "", nullptr},
    {&TAcctSettings::RingChips2, "RingChips2", ptCur, nullptr, "", "", nullptr},
    {&TAcctSettings::RegChips, "RegChips", ptCur, nullptr, "", "", nullptr},
    {&TAcctSettings::RegChips2, "RegChips2", ptCur, nullptr, "", "", nullptr},
    {&TAcctSettings::SessionID, "SessionID", ptStr, nullptr, "", "", nullptr},
};

// The 42 columns of an Accounts.db row, in order. LoadFrom assigns RowValues()[i] to DBList[i] and
// DBSave writes values in the same order, so this order has to match the account's row. Each name
// must be a property defined in kProps.
constexpr const char* kDbNames[] = {
    "Player",        "Creator",     "AdminProfile", "Title",         "Level",          "RealName",
    "PasswordHash",  "Gender",      "Location",     "Balance",       "Balance2",       "LastReset",
    "LastReset2",    "Permissions", "Tickets",      "ChipsTransfer", "ChipsTransfer2", "ChipsAccept",
    "ChipsAccept2",  "Suspend",     "Chat",         "ChatColor1",    "ChatColor2",     "FirstLogin",
    "LastLogin",     "Logins",      "Email",        "ValCode",       "Avatar",         "AvatarFile",
    "Custom1",       "Custom2",     "Custom3",      "Custom4",       "Custom5",        "Note",
    "ERake",         "ERake2",      "PRake",        "PRake2",        "TFees",          "TFees2"};

// Short grid column names; properties not listed keep their own name.
const std::pair<const char*, const char*> kGridNames[] = {
    {"AdminProfile", "Admin"},  {"LastReset", "LReset"},   {"LastReset2", "LReset2"}, {"Permissions", "Perms"},
    {"ChipsTransfer", "ChipTr"}, {"ChipsTransfer2", "ChipTr2"}, {"ChipsAccept", "ChipAc"},
    {"ChipsAccept2", "ChipAc2"}, {"ChatColor1", "ChatCo1"}, {"ChatColor2", "ChatCo2"}, {"FirstLogin", "FLogin"},
    {"LastLogin", "LLogin"},     {"Avatar", "AvIndex"},      {"AvatarFile", "AvFile"}};

// The first n characters (code points) of a UTF-8 text.
std::string Utf8Left(std::string_view text, std::size_t n) {
  // Only lead bytes are counted, never continuation bytes (10xxxxxx), so the cut never splits a
  // character. For "héllo" with n = 2, the loop counts 'h' and the lead byte of 'é', skips its
  // continuation byte, and breaks at the first 'l' with i = 3, giving "hé". With n = 0 the result
  // is "".
  std::size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return std::string(text.substr(0, i));
}

// Form fields: blanks around the number and a leading "+" are allowed.
constexpr TWholeForm kFieldNumber{.trim = true, .plus = true};

// Returns no value when the text is not a whole number.
std::optional<std::int64_t> ParseInteger(std::string_view text) { return ParseWhole(text, kFieldNumber); }

// Returns 0 when the text is not a number, so SaveTo never fails on avatar or login counts.
int IntOrZero(std::string_view text) { return ParseWholeAs<int>(text, kFieldNumber).value_or(0); }

// ParseAmount gives its fallback for text that is not a number, whatever the
// fallback: two different ones tell.
bool IsAmountText(std::string_view text) { return ParseAmount(text, 0) == ParseAmount(text, 1); }

// Splits the list on commas and trims each piece, and every piece must pass IsPermissionToken. For
// example, " ab , cd" is checked as "ab" and "cd". An empty list passes, while empty pieces, such
// as the one after a trailing comma, are checked like any other piece.
bool AllTokensValid(std::string_view list) {
  if (list.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = list.find(',', start);
    std::string_view piece = Trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                          : comma - start));
    if (!IsPermissionToken(piece, false)) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

// In Unicode mode, each code point must be '-', '_' or a letter or digit. Otherwise, only the 64
// ASCII characters listed are allowed. An empty name passes the ASCII check; Validate1 checks the
// length.
bool PlayerNameCharsOk(std::string_view name, bool unicode) {
  if (unicode) {
    for (char32_t cp : DecodeUtf8(name)) {
      if (cp != '-' && cp != '_' && !IsLetterOrDigitChar(cp)) return false;
    }
    // Some fillers count as letters, yet show as blanks.
    return !HasHiddenChar(name);
  }
  constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  return name.find_first_not_of(kAllowed) == std::string_view::npos;
}

// A name is reserved when its skeleton equals the skeleton of the admin, dealer or system name in
// any enabled language. Languages 0 through kLanguageCount are tried, both ends included.
bool IsReservedPlayerName(std::string_view name) {
  const std::string skeleton = NameSkeleton(name);
  for (int language = 0; language <= kLanguageCount; ++language) {
    if (!LanguageEnabled(language)) continue;
    for (LangKey key : {LangKey::ReservedAdmin, LangKey::ReservedDealer, LangKey::ReservedSystem}) {
      if (NameSkeleton(LangText(key, language)) == skeleton) return true;
    }
  }
  return false;
}

TAcctSettings::TAcctSettings(TAccountsManager& accounts) : accounts_(accounts) { Build(); }
// A form bound to the process's accounts manager.
TAcctSettings::TAcctSettings() : TAcctSettings(AccountsManager()) {}

void TAcctSettings::Build() {
  // Taken once, so both LastReset defaults hold the same time.
  const std::string now = FormatDateTime(16, NowLocal());
  for (const TPropDef& d : kProps) {
    // A property without a label is API-only and gets no admin key, label or help. The admin key
    // is "acct" plus the name, for example "acctPlayer".
    const bool admin = d.label != nullptr;
    Define(d.name, this->*d.member,
           {.type = d.type,
            .adminKey = admin ? "acct" + std::string(d.name) : std::string(),
            .label = admin ? d.label : "",
            .defaultValue = d.def,
            .pickList = d.pick,
            .help = admin ? d.help : ""});
  }
  // Makes each custom field's help text name its own field number.
  for (int n = 1; n <= 5; ++n) {
    std::string& help = Find(Properties(), "Custom" + std::to_string(n))->Help;
    help.replace(help.find("%n%"), 3, std::to_string(n));
  }
  // The starting balances are read from the system settings each time a form is built. ResetValues
  // runs only after every computed default is in place.
  Balance.Default = SysVar(vtBalanceStarting).GetsValue();
  Balance2.Default = SysVar(vtBalanceStarting2).GetsValue();
  LastReset.Default = now;
  LastReset2.Default = now;
  ResetValues(Properties());

  // DBList follows kDbNames, so it also follows the row order.
  for (const char* name : kDbNames) DBList.emplace_back(name, Find(Properties(), name));
  // The grid shows every column except PasswordHash, with the short names from kGridNames (for
  // example, "AdminProfile" shows as "Admin"). An "Online" column for LoggedIn comes right after
  // Player.
  for (const auto& [name, prop] : DBList) {
    if (name == "PasswordHash") continue;
    std::string grid = name;
    for (const auto& [full, shortName] : kGridNames) {
      if (name == full) grid = shortName;
    }
    GridList.emplace_back(grid, prop);
    if (name == "Player") GridList.emplace_back("Online", &LoggedIn);
  }
  // The edit list is DBList with a plain "Password" field placed just before PasswordHash.
  for (const auto& [name, prop] : DBList) {
    if (name == "PasswordHash") EditList.emplace_back("Password", &Password);
    EditList.emplace_back(name, prop);
  }
  // The API renames Password to "PW" and PasswordHash to "PWHash", then appends the five API-only
  // properties.
  for (const auto& [name, prop] : EditList) {
    APIList.emplace_back(name == "Password" ? "PW" : name == "PasswordHash" ? "PWHash" : name, prop);
  }
  for (const char* name : {"RingChips", "RingChips2", "RegChips", "RegChips2", "SessionID"}) {
    APIList.emplace_back(name, Find(Properties(), name));
  }
}

void TAcctSettings::LoadFrom(const TAccountData& Acct, bool API) {
  // One read of the account, so the values belong together.
  const std::vector<std::string> row = Acct.RowValues();
  // Relies on RowValues giving the values in kDbNames order.
  for (std::size_t i = 0; i < DBList.size(); ++i) DBList[i].second->Value = row[i];
  // LoggedIn is not part of the row; it comes from the account's live state.
  LoggedIn.Value = YesNo(Acct.LoggedIn());
  // A stored password is never shown; only its hash is part of the row.
  Password.Value.clear();
  // Only API reads fill the chip counts and the session, and only for properties whose apiInclude
  // is set. With no hooks installed, the manager's do-nothing hooks are used.
  if (!API) return;
  IAccountHooks& hooks = accounts_.Hooks();
  const std::string& player = Player.Value;
  if (RingChips.apiInclude) RingChips.Value = FormatAmount(hooks.ChipsInPlay(player, TCurrency::Primary));
  if (RingChips2.apiInclude) RingChips2.Value = FormatAmount(hooks.ChipsInPlay(player, TCurrency::Secondary));
  if (RegChips.apiInclude) RegChips.Value = FormatAmount(hooks.RegisteredChips(player, TCurrency::Primary));
  if (RegChips2.apiInclude) RegChips2.Value = FormatAmount(hooks.RegisteredChips(player, TCurrency::Secondary));
  if (SessionID.apiInclude) SessionID.Value = hooks.SessionID(player);
}

// With All, every property is applied; otherwise only the properties marked canEdit are.
void TAcctSettings::SaveTo(TAccountData& Acct, bool All, const std::string& Source, const std::string& Log) {
  auto use = [All](const TAcctProp& p) { return All || p.canEdit; };
  // A balance is set with a set-to booking between the master house account and the player, and a
  // text that is not a number counts as 0. The master side is named from Source and Acct.Player()
  // at the time of the call, so the name used is the one after any rename. The source text adds
  // Log after a colon when Log is given.
  auto setBalance = [&](const TAcctProp& p, TCurrency currency) {
    const std::string source = Log.empty() ? Source : Source + ": " + Log;
    // A refusal (deleted account, Accounts.db not loaded) is logged by the books.
    (void)accounts_.Book({TLedgerSide(hkMaster, Source + " " + Acct.Player()), Acct, currency, ParseAmount(p.Value, 0),
                          source, negAllow, bmSetTo});
  };
  auto yes = [](const TAcctProp& p) { return ParseYesNo(p.Value, true); };
  auto lastReset = [](const TAcctProp& p) { return p.Value.empty() ? std::string(kNoTime) : p.Value; };

  // The rename comes first, so later bookings and edits use the new name.
  if (use(Player)) Acct.SetPlayer(Player.Value);
  // Gender is matched without regard to letter case, and anything else becomes Unspecified. For
  // example, "FEMALE" becomes "Female" and "x" becomes "Unspecified". The normalized value is
  // written back into the form as well.
  if (use(Gender)) {
    const std::string lower = FoldKey(Gender.Value);
    Gender.Value = lower == "male" ? "Male" : lower == "female" ? "Female" : "Unspecified";
  }
  // The profile in one edit, before any money moves: a refused text leaves
  // the whole of it and the balances as they were.
  Acct.EditProfile([&](TAccountProfile& profile) {
    if (use(Creator)) profile.creator = Creator.Value;
    if (use(AdminProfile)) profile.adminProfile = AdminProfile.Value;
    if (use(Title)) profile.title = Title.Value;
    if (use(Level)) profile.level = Level.Value;
    // Real name and location are trimmed and cut to 50 characters, email to 100, and custom fields
    // to 100 without trimming. Longer text is cut silently here, whatever the validation said.
    if (use(RealName)) profile.realName = Utf8Left(Trim(RealName.Value), 50);
    if (use(Gender)) profile.gender = Gender.Value;
    if (use(Location)) profile.location = Utf8Left(Trim(Location.Value), 50);
    if (use(ChatColor1)) profile.chatColor1 = ChatColor1.Value;
    if (use(ChatColor2)) profile.chatColor2 = ChatColor2.Value;
    if (use(FirstLogin)) profile.firstLogin = FirstLogin.Value;
    if (use(LastLogin)) profile.lastLogin = LastLogin.Value;
    if (use(Email)) profile.email = Utf8Left(Trim(Email.Value), 100);
    // An avatar index that is not a number is stored as 0.
    if (use(Avatar)) profile.avatar = IntOrZero(Avatar.Value);
    if (use(AvatarFile)) profile.avatarFile = AvatarFile.Value;
    const TAcctProp* customs[] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
    // Profile custom slots are filled in order from Custom1 onward.
    for (std::size_t i = 0; i < profile.custom.size(); ++i) {
      if (use(*customs[i])) profile.custom[i] = Utf8Left(customs[i]->Value, 100);
    }
    if (use(Note)) profile.note = Note.Value;
  });
  // The hash is set by itself, outside the profile edit.
  if (use(PasswordHash)) Acct.SetPasswordHash(PasswordHash.Value);
  if (use(Balance)) setBalance(Balance, TCurrency::Primary);
  if (use(Balance2)) setBalance(Balance2, TCurrency::Secondary);
  // An empty last-reset date is stored as kNoTime.
  if (use(LastReset)) Acct.SetLastReset(TCurrency::Primary, lastReset(LastReset));
  if (use(LastReset2)) Acct.SetLastReset(TCurrency::Secondary, lastReset(LastReset2));
  if (use(Permissions)) Acct.SetPermissions(Permissions.Value);
  if (use(Tickets)) Acct.SetTickets(Tickets.Value);
  // ParseYesNo is given true as its fallback for each transfer and accept flag.
  if (use(ChipsTransfer)) Acct.SetChipsTransfer(TCurrency::Primary, yes(ChipsTransfer));
  if (use(ChipsTransfer2)) Acct.SetChipsTransfer(TCurrency::Secondary, yes(ChipsTransfer2));
  if (use(ChipsAccept)) Acct.SetChipsAccept(TCurrency::Primary, yes(ChipsAccept));
  if (use(ChipsAccept2)) Acct.SetChipsAccept(TCurrency::Secondary, yes(ChipsAccept2));
  if (use(Suspend)) Acct.SetSuspend(Suspend.Value);
  // Chat accepts "Yes" (stored as kNoTime) and "No" (stored as kForever) besides a date, which is
  // stored as given.
  if (use(Chat)) {
    Acct.SetChat(Chat.Value == "Yes" ? std::string(kNoTime) : Chat.Value == "No" ? std::string(kForever) : Chat.Value);
  }
  if (use(Logins)) Acct.SetLogins(IntOrZero(Logins.Value));
  // The validation code is stored trimmed.
  if (use(ValCode)) Acct.SetValCode(Trim(ValCode.Value));
  // Row 0 holds the primary-currency statistics and row 1 the secondary ones, picked by
  // CurrencyIndex. EditStats is called only when one of the three fields of that currency applies,
  // and amounts that are not numbers become 0.
  const TAcctProp* stats[2][3] = {{&ERake, &PRake, &TFees}, {&ERake2, &PRake2, &TFees2}};
  for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) {
    const auto& [eRake, pRake, tFees] = stats[CurrencyIndex(c)];
    if (!use(*eRake) && !use(*pRake) && !use(*tFees)) continue;
    Acct.EditStats(c, [&](TPlayStats& s) {
      if (use(*eRake)) s.eRake = ParseAmount(eRake->Value, 0);
      if (use(*pRake)) s.pRake = ParseAmount(pRake->Value, 0);
      if (use(*tFees)) s.tFees = ParseAmount(tFees->Value, 0);
    });
  }
}

// Takes the form's current values, not a fresh read of the account, in DBList order. That makes
// one value per Accounts.db column, 42 in all.
TDbRequest TAcctSettings::DBSave() const {
  TDbRequest request{"PlayerUpdate", {}};
  request.values.reserve(DBList.size());
  for (const auto& [name, prop] : DBList) request.values.push_back(prop->Value);
  return request;
}

// Only the editable fields return to their defaults. LoggedIn and the API-only properties keep
// their values.
void TAcctSettings::ResetDefaults() { ResetValues(EditList); }

// Each call draws a new random salt, so the same password gives a different hash every time.
void TAcctSettings::PasswordToHash() { PasswordHash.Value = SaltedHash(Password.Value, RandomHex(4)); }

// Checks only that the text has the form of a salted hash.
bool TAcctSettings::HashOK() const { return IsSaltedHashText(PasswordHash.Value); }

// The checks run in a fixed order, and the first one that fails is the message returned.
std::string TAcctSettings::Validate1(bool CheckName, bool CheckDupeEmail) const {
  for (const auto& [name, prop] : DBList) {
    // A line break in any stored column is reported first, naming that column.
    if (HasLineBreak(prop->Value)) return "Invalid line terminator character in " + name;
  }
  if (CheckName) {
    const std::string& name = Player.Value;
    // The minimum length comes from the system settings and the maximum is fixed at 12, both
    // counted in code points. For example, with a minimum of 3, "ab" fails and a 13-character name
    // fails.
    const std::int64_t minLength = SysVar(vtPlayerNameMin).GetiValue();
    const auto length = static_cast<std::int64_t>(Utf8Length(name));
    if (length < minLength || length > 12) {
      return "Player name must from " + std::to_string(minLength) + " to 12 characters in length";
    }
    if (SysVar(vtAllowUnicodeNames).GetbValue()) {
      if (!PlayerNameCharsOk(name, true)) return "Player name may only contain letters, numbers, dashes, and underscores";
    } else if (!PlayerNameCharsOk(name, false)) {
      return "Player name may only contain ASCII letters, numbers, dashes, and underscores";
    }
    // The reserved-name check runs only after the characters have passed.
    if (IsReservedPlayerName(name)) return name + " is a reserved player name";
  }
  if (Utf8Length(Title.Value) > 15) return "Title cannot exceed 15 characters in length";
  if (Utf8Length(Level.Value) > 50) return "Level cannot exceed 50 characters in length";
  // Only the presence of an '@' and a '.' is checked, anywhere in the text, so an empty email
  // always fails.
  if (Email.Value.find('@') == std::string::npos || Email.Value.find('.') == std::string::npos) {
    return "Email address is invalid or incomplete";
  }
  // Email and player names are compared case-folded against a snapshot of all accounts. The
  // account with the same player name is skipped, so saving a player's own email again passes.
  if (CheckDupeEmail) {
    const std::string player = FoldKey(Player.Value);
    const std::string email = FoldKey(Email.Value);
    for (const auto& acct : accounts_.Accounts().Snapshot()) {
      if (FoldKey(acct->Email()) == email && FoldKey(acct->Player()) != player) {
        return "Email address already used by another player";
      }
    }
  }
  const auto avatar = ParseInteger(Avatar.Value);
  // Text that is not a number fails here, as does any index outside 0 to 64. An index of 0 also
  // requires an avatar file.
  if (!avatar || *avatar < 0 || *avatar > 64) return "Avatar index must be from 0 to 64";
  const std::string_view avatarFile = Trim(AvatarFile.Value);
  if (avatarFile.empty()) {
    if (*avatar == 0) return "Must specify an avatar file when avatar index is 0";
  } else {
    std::error_code ec;
    // The error-code form makes a failed filesystem query count as "not found" instead of raising.
    // A relative path is resolved against the process's current folder.
    if (!std::filesystem::is_regular_file(std::filesystem::path(std::string(avatarFile)), ec)) {
      return "Avatar file not found";
    }
  }
  const TAcctProp* customs[] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
  // Custom field lengths are counted in code points, the same measure Utf8Left uses when SaveTo
  // cuts them.
  for (int n = 1; n <= 5; ++n) {
    if (Utf8Length(customs[n - 1]->Value) > 100) {
      return "Custom field " + std::to_string(n) + " exceeds 100 character limit";
    }
  }
  if (Utf8Length(Note.Value) > 250) return "Note exceeds 250 character limit";
  return {};
}

std::string TAcctSettings::Validate2() const {
  if (!AllTokensValid(Permissions.Value)) return "Permissions contains invalid token";
  if (!AllTokensValid(Tickets.Value)) return "Tickets contains invalid token";
  // IsAmountText makes sure that SaveTo's fallback of 0 is never what a valid balance turns into.
  if (!IsAmountText(Balance.Value)) return "Balance is not a valid number";
  if (!IsAmountText(Balance2.Value)) return "Balance2 is not a valid number";
  const auto logins = ParseInteger(Logins.Value);
  // Logins must be a whole number of zero or more.
  if (!logins || *logins < 0) return "Logins is not a valid number";
  const std::pair<const TAcctProp*, const char*> dates[] = {
      {&FirstLogin, "First Login must in the form: YYYY-MM-DD HH:MM"},
      {&LastLogin, "Last Login must in the form: YYYY-MM-DD HH:MM"},
      {&LastReset, "Last Reset must in the form: YYYY-MM-DD HH:MM"},
      {&LastReset2, "Last Reset2 must in the form: YYYY-MM-DD HH:MM"}};
  // These four dates must be date-time text; unlike Suspend and Chat below, they do not accept
  // kForever.
  for (const auto& [prop, message] : dates) {
    if (!IsDateTimeText(prop->Value)) return message;
  }
  if (Suspend.Value != kForever && !IsDateTimeText(Suspend.Value)) {
    return "Suspend date must in the form: YYYY-MM-DD HH:MM";
  }
  if (Chat.Value != kForever && !IsDateTimeText(Chat.Value)) return "Chat date must in the form: YYYY-MM-DD HH:MM";
  return {};
}

}  // namespace vl
