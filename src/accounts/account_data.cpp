/*
 * Holds one player's account record behind the shared_mutex Lock. Getters copy a field under a
 * shared lock, and setters take the exclusive lock, reject CR or LF in text, and set FModified so
 * the owner knows the record needs saving. Permissions and tickets are kept as sorted vectors of
 * trimmed tokens, searched with lower_bound and binary search. Every call that reaches owner_
 * (rename, log, transaction store, update queue, save, delete) happens after Lock is released,
 * using a copy of FPlayer taken under the lock. RowValuesLocked flattens the record into one table
 * row, and RowRequestLocked wraps that row in an update request and clears FModified.
 */
#include "accounts/account_data.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "accounts/players_table.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {

namespace {

// A value of the stored-hash form in upper case; anything else as it is.
std::string StoredHashText(std::string_view value) {
  // Only lower-case a to f are raised, and only when IsSaltedHashText accepts the value, so stored
  // and compared hashes share one letter case.
  std::string v(value);
  if (IsSaltedHashText(v)) {
    for (char& c : v) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return v;
}

void CheckNoLineBreak(std::string_view name, std::string_view value) {
  // Called before any lock is taken, so a rejected value leaves the record unchanged.
  if (HasLineBreak(value)) throw std::invalid_argument("Invalid line terminator character in " + std::string(name));
}

// Array index for the per-currency fields: FBalance, FStats, FLastReset and the two chip flags.
std::size_t Cur(TCurrency c) { return static_cast<std::size_t>(CurrencyIndex(c)); }

// A valid token to add: not empty and accepted by IsPermissionToken.
bool IsAddableToken(std::string_view token) { return !token.empty() && IsPermissionToken(token, false); }

}  // namespace

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Splits on commas, trims each piece, drops empty ones and then sorts. The loop runs while start
// <= size so that the piece after the last comma is read; an empty text yields one empty piece and
// so an empty vector. Example: "b, a,,b" gives ["a","b"], or ["a","b","b"] with keepDuplicates.
std::vector<std::string> ParseTokenList(std::string_view text, bool keepDuplicates) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = Trim(text.substr(start, comma - start));
    if (!piece.empty()) tokens.emplace_back(piece);
    start = comma + 1;
  }
  std::sort(tokens.begin(), tokens.end());
  if (!keepDuplicates) tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

// Joined with ", ", which ParseTokenList trims away again, so a list it produced survives a join
// and parse unchanged.
std::string JoinTokens(const std::vector<std::string>& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// The name is checked before it is stored, so a name with a line break makes the constructor
// throw.
TAccountData::TAccountData(TAccountsManager& owner, std::string APlayer) : owner_(owner) {
  CheckNoLineBreak("Player", APlayer);
  FPlayer = std::move(APlayer);
}

// Returns a copy taken under the shared lock, so callers never hold a reference into guarded
// state.
template <class T>
T TAccountData::Get(const T& field) const {
  std::shared_lock lock(Lock);
  return field;
}

// Validation runs before locking; a throw leaves both the field and FModified as they were.
void TAccountData::SetText(std::string& field, std::string_view name, std::string_view value) {
  CheckNoLineBreak(name, value);
  std::unique_lock lock(Lock);
  field.assign(value);
  FModified = true;
}

template <class T>
void TAccountData::SetField(T& field, T value) {
  std::unique_lock lock(Lock);
  field = std::move(value);
  FModified = true;
}

std::string TAccountData::Chat() const { return Get(FChat); }
void TAccountData::SetChat(std::string_view value) { SetText(FChat, "Chat", value); }
std::string TAccountData::Suspend() const { return Get(FSuspend); }
void TAccountData::SetSuspend(std::string_view value) { SetText(FSuspend, "Suspend", value); }
std::string TAccountData::ValCode() const { return Get(FValCode); }
void TAccountData::SetValCode(std::string_view value) { SetText(FValCode, "ValCode", value); }

TAccountProfile TAccountData::Profile() const { return Get(FProfile); }
std::string TAccountData::AdminProfile() const { return Get(FProfile.adminProfile); }
std::string TAccountData::Creator() const { return Get(FProfile.creator); }
std::string TAccountData::Email() const { return Get(FProfile.email); }

// The edit runs on a copy while the exclusive lock is held, so edit must not call this object's
// locking accessors. Every text field is checked afterwards, and FProfile is replaced only if all
// pass; a throw discards the whole edit. Custom fields are numbered from 1, so custom[0] is
// reported as Custom1.
void TAccountData::EditProfile(const std::function<void(TAccountProfile&)>& edit) {
  std::unique_lock lock(Lock);
  TAccountProfile next = FProfile;
  edit(next);
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"AdminProfile", &next.adminProfile}, {"AvatarFile", &next.avatarFile},
      {"ChatColor1", &next.chatColor1},     {"ChatColor2", &next.chatColor2},
      {"Creator", &next.creator},           {"Email", &next.email},
      {"FirstLogin", &next.firstLogin},     {"Gender", &next.gender},
      {"LastLogin", &next.lastLogin},       {"Level", &next.level},
      {"Location", &next.location},         {"Note", &next.note},
      {"RealName", &next.realName},         {"Title", &next.title}};
  for (const auto& [name, text] : texts) CheckNoLineBreak(name, *text);
  for (std::size_t i = 0; i < next.custom.size(); ++i)
    CheckNoLineBreak("Custom" + std::to_string(i + 1), next.custom[i]);
  FProfile = std::move(next);
  FModified = true;
}

std::string TAccountData::Player() const { return Get(FPlayer); }
// The name is not stored here and Lock is not taken; the change is handed to owner_.Rename.
void TAccountData::SetPlayer(std::string_view value) {
  CheckNoLineBreak("Player", value);
  owner_.Rename(*this, value);
}

std::string TAccountData::PasswordHash() const { return Get(FPasswordHash); }
void TAccountData::SetPasswordHash(std::string_view value) {
  SetText(FPasswordHash, "PasswordHash", StoredHashText(value));
}
// Compare-and-swap: the new hash is normalized and checked first, then stored only if the current
// hash equals expected exactly. expected itself is not normalized. On a mismatch it returns false
// with nothing changed.
bool TAccountData::ReplacePasswordHash(std::string_view expected, std::string_view next) {
  const std::string v = StoredHashText(next);
  CheckNoLineBreak("PasswordHash", v);
  std::unique_lock lock(Lock);
  if (FPasswordHash != expected) return false;
  FPasswordHash = v;
  FModified = true;
  return true;
}

bool TAccountData::ChipsAccept(TCurrency currency) const { return Get(FChipsAccept[Cur(currency)]); }
void TAccountData::SetChipsAccept(TCurrency currency, bool value) { SetField(FChipsAccept[Cur(currency)], value); }
bool TAccountData::ChipsTransfer(TCurrency currency) const { return Get(FChipsTransfer[Cur(currency)]); }
void TAccountData::SetChipsTransfer(TCurrency currency, bool value) { SetField(FChipsTransfer[Cur(currency)], value); }
std::string TAccountData::LastReset(TCurrency currency) const { return Get(FLastReset[Cur(currency)]); }
void TAccountData::SetLastReset(TCurrency currency, std::string_view value) {
  // The name in the error depends on the currency: Primary reports LastReset, any other currency
  // LastReset2.
  SetText(FLastReset[Cur(currency)], currency == TCurrency::Primary ? "LastReset" : "LastReset2", value);
}
int TAccountData::Logins() const { return Get(FLogins); }
void TAccountData::SetLogins(int value) { SetField(FLogins, value); }

std::string TAccountData::SessionKey() const { return Get(FSessionKey); }
// A single-use check: an empty stored key never matches, and a match clears the key so the same
// key cannot be taken twice. The comparison goes through SameSecret.
bool TAccountData::TakeSessionKey(std::string_view key) {
  std::unique_lock lock(Lock);
  if (FSessionKey.empty() || !SameSecret(FSessionKey, key)) return false;
  FSessionKey.clear();
  return true;
}
// Neither the session key nor the login state sets FModified, and RowValuesLocked has no column
// for either.
void TAccountData::SetSessionKey(std::string_view value) {
  std::unique_lock lock(Lock);
  FSessionKey.assign(value);
}
bool TAccountData::LoggedIn() const { return Get(FLoggedIn); }
void TAccountData::SetLoggedIn(bool value) {
  std::unique_lock lock(Lock);
  FLoggedIn = value;
}
bool TAccountData::Modified() const { return Get(FModified); }
bool TAccountData::Deleted() const { return Get(FDeleted); }
void TAccountData::SetModified(bool value) {
  std::unique_lock lock(Lock);
  FModified = value;
}

// ---- Statistics ----

TPlayStats TAccountData::Stats(TCurrency currency) const { return Get(FStats[Cur(currency)]); }

// edit works on the stored stats directly under the exclusive lock, so it must not call back into
// this object.
void TAccountData::EditStats(TCurrency currency, const std::function<void(TPlayStats&)>& edit) {
  std::unique_lock lock(Lock);
  edit(FStats[Cur(currency)]);
  FModified = true;
}

// Only eRake, pRake and tFees of delta are added; the "Ref" update is queued after the lock is
// released.
void TAccountData::AddStats(TCurrency currency, const TPlayStats& delta) {
  std::string player;
  {
    std::unique_lock lock(Lock);
    TPlayStats& stats = FStats[Cur(currency)];
    stats.eRake += delta.eRake;
    stats.pRake += delta.pRake;
    stats.tFees += delta.tFees;
    FModified = true;
    player = FPlayer;
  }
  owner_.Updates().QueueAdd("Ref", player);
}

// Returns the count after incrementing, read under the same lock, so concurrent calls each get a
// distinct value.
int TAccountData::IncLogins() {
  std::unique_lock lock(Lock);
  FModified = true;
  return ++FLogins;
}

// ---- Balances ----

TAmount TAccountData::Balance(TCurrency currency) const { return Get(FBalance[Cur(currency)]); }

// Rounded to cents and stored without setting FModified.
void TAccountData::LoadBalance(TCurrency currency, TAmount chips) {
  std::unique_lock lock(Lock);
  FBalance[Cur(currency)] = RoundToCents(chips);
}

// ---- Permissions and tickets ----

std::string TAccountData::Permissions() const {
  std::shared_lock lock(Lock);
  return JoinTokens(FPermissions);
}

// Parsed outside the lock with duplicates removed, then swapped in whole.
void TAccountData::SetPermissions(std::string_view value) {
  CheckNoLineBreak("Permissions", value);
  auto tokens = ParseTokenList(value, false);
  std::unique_lock lock(Lock);
  FPermissions = std::move(tokens);
  FModified = true;
}

std::string TAccountData::Tickets() const {
  std::shared_lock lock(Lock);
  return JoinTokens(FTickets);
}

void TAccountData::SetTickets(std::string_view value) {
  CheckNoLineBreak("Tickets", value);
  // Whether duplicates survive depends on vtAllowDupeTickets at the time of the call.
  auto tokens = ParseTokenList(value, SysVar(vtAllowDupeTickets).GetbValue());
  std::unique_lock lock(Lock);
  FTickets = std::move(tokens);
  FModified = true;
}

// Returns false for an empty or rejected token and for one already held. lower_bound gives the
// insert point that keeps FPermissions sorted, which HasPermission's binary_search relies on.
bool TAccountData::AddPermission(const std::string& Perm, const std::string& Source) {
  const std::string token(Trim(Perm));
  if (!IsAddableToken(token)) return false;
  std::string player;
  {
    std::unique_lock lock(Lock);
    auto it = std::lower_bound(FPermissions.begin(), FPermissions.end(), token);
    if (it != FPermissions.end() && *it == token) return false;
    FPermissions.insert(it, token);
    FModified = true;
    player = FPlayer;
  }
  // Logged after unlocking, with the name copied under the lock.
  owner_.Log().AddEvent("Account", "Permission " + token + " added to " + player + " (" + Source + ")");
  return true;
}

// Removes only an exact match of the trimmed name; the name is not checked with IsAddableToken.
bool TAccountData::DeletePermission(const std::string& Perm, const std::string& Source) {
  const std::string token(Trim(Perm));
  std::string player;
  {
    std::unique_lock lock(Lock);
    auto it = std::lower_bound(FPermissions.begin(), FPermissions.end(), token);
    if (it == FPermissions.end() || *it != token) return false;
    FPermissions.erase(it);
    FModified = true;
    player = FPlayer;
  }
  owner_.Log().AddEvent("Account", "Permission " + token + " removed from " + player + " (" + Source + ")");
  return true;
}

// An empty request is always granted. A leading '-' inverts the test, so "-x" holds when x is
// absent. The string_view comparator searches the std::string vector without building a string.
bool TAccountData::HasPermission(std::string_view Perm) const {
  std::string_view req = Trim(Perm);
  if (req.empty()) return true;
  const bool negated = req.front() == '-';
  if (negated) req.remove_prefix(1);
  std::shared_lock lock(Lock);
  const bool held = std::binary_search(FPermissions.begin(), FPermissions.end(), req,
                                       [](std::string_view a, std::string_view b) { return a < b; });
  return negated ? !held : held;
}

int TAccountData::CountPermissions() const {
  std::shared_lock lock(Lock);
  return static_cast<int>(FPermissions.size());
}

bool TAccountData::AddTicket(const std::string& Ticket, const std::string& Source) {
  const std::string token(Trim(Ticket));
  if (!IsAddableToken(token)) return false;
  // Read before locking. When duplicates are allowed, insertion at lower_bound puts the new copy
  // before equal tokens, so the vector stays sorted.
  const bool dupes = SysVar(vtAllowDupeTickets).GetbValue();
  std::string player;
  {
    std::unique_lock lock(Lock);
    auto it = std::lower_bound(FTickets.begin(), FTickets.end(), token);
    if (!dupes && it != FTickets.end() && *it == token) return false;
    FTickets.insert(it, token);
    FModified = true;
    player = FPlayer;
  }
  owner_.Log().AddEvent("Account", player + " +ticket " + token + " (" + Source + ")");
  // Each ticket change also records a transaction in the player store and queues a "Ref" update,
  // all after the lock is released.
  owner_.PlayerStore().AddTransaction(player, "Ticket", "+" + token, "", Source);
  owner_.Updates().QueueAdd("Ref", player);
  return true;
}

bool TAccountData::DeleteTicket(const std::string& Ticket, const std::string& Source) {
  const std::string token(Trim(Ticket));
  std::string player;
  {
    std::unique_lock lock(Lock);
    auto it = std::lower_bound(FTickets.begin(), FTickets.end(), token);
    // Removes one copy when duplicates exist.
    if (it == FTickets.end() || *it != token) return false;
    FTickets.erase(it);
    FModified = true;
    player = FPlayer;
  }
  owner_.Log().AddEvent("Account", player + " -ticket " + token + " (" + Source + ")");
  owner_.PlayerStore().AddTransaction(player, "Ticket", "-" + token, "", Source);
  owner_.Updates().QueueAdd("Ref", player);
  return true;
}

// Counts copies with equal_range, so the result exceeds 1 only when duplicates were allowed.
int TAccountData::HasTicket(std::string_view Ticket) const {
  const std::string token(Trim(Ticket));
  std::shared_lock lock(Lock);
  auto range = std::equal_range(FTickets.begin(), FTickets.end(), token);
  return static_cast<int>(range.second - range.first);
}

// Takes the first ticket in sorted order that starts with Prefix and parses up to 15 characters
// after the prefix as the bonus. A value that does not parse or is not positive returns 0 and
// keeps the ticket. Example: prefix "Bonus" with ticket "Bonus250" removes the ticket and returns
// 250. Only a log entry follows; no transaction or update is queued.
int TAccountData::RedeemBonusTicket(const std::string& Prefix, const std::string& Source) {
  std::string player, ticket;
  int bonus = 0;
  {
    std::unique_lock lock(Lock);
    auto it = std::find_if(FTickets.begin(), FTickets.end(),
                           [&](const std::string& t) { return t.starts_with(Prefix); });
    if (it == FTickets.end()) return 0;
    const std::string number = it->substr(Prefix.size(), 15);
    bonus = ParseWholeAs<int>(number).value_or(0);
    if (bonus <= 0) return 0;
    ticket = *it;
    FTickets.erase(it);
    FModified = true;
    player = FPlayer;
  }
  owner_.Log().AddEvent("Account", player + " -ticket " + ticket + " (" + Source + ")");
  return bonus;
}

// ---- Chat flood ----

bool TAccountData::FloodCheck() {
  const std::int64_t maxLines = SysVar(vtChatFloodMax).GetiValue();
  const std::int64_t period = SysVar(vtChatFloodPeriod).GetiValue();
  const std::int64_t penalty = SysVar(vtChatFloodPenalty).GetiValue();
  const std::uint64_t now = TickCount();
  {
    std::unique_lock lock(Lock);
    // A sliding window over TickCount milliseconds: timestamps older than period seconds are
    // dropped, and a negative period counts as 0. The new timestamp is kept even when the line is
    // refused, so continued chatting keeps the window full.
    const auto window = static_cast<std::uint64_t>(std::max<std::int64_t>(period, 0) * 1000);
    while (!FChatTimes.empty() && now - FChatTimes.front() > window) FChatTimes.pop_front();
    FChatTimes.push_back(now);
    // Lines are allowed while the window holds at most maxLines entries. Example: with maxLines 3,
    // a fourth line inside the window is refused.
    if (static_cast<std::int64_t>(FChatTimes.size()) <= maxLines) return true;
    // FChat is set to a time penalty minutes plus 30 seconds from now; a penalty of 5 gives 330
    // seconds ahead.
    FChat = FormatDateTime(16, NowLocal() + (penalty * 60 + 30) * kMsPerSecond);
    FModified = true;
  }
  // Saved after Lock is released, since owner_.Save is given this object.
  SaveAccount();
  return false;
}

// ---- Persistence ----

void TAccountData::SaveAccount() { owner_.Save(*this); }

bool TAccountData::DeleteRecord(TBalances& taken, const std::string& Source) {
  return owner_.DeleteRecord(*this, taken, Source);
}

std::vector<std::string> TAccountData::RowValues() const {
  std::shared_lock lock(Lock);
  return RowValuesLocked();
}

// The caller must hold Lock. The order of pushes here is the column order of the row, while
// kPlayerColumns.size() only sizes the reservation. Each currency pair is written as index 0 then
// 1, and the custom fields sit between avatarFile and note, so their count shifts every later
// column.
std::vector<std::string> TAccountData::RowValuesLocked() const {
  std::vector<std::string> v;
  v.reserve(kPlayerColumns.size());
  v.push_back(FPlayer);
  v.push_back(FProfile.creator);
  v.push_back(FProfile.adminProfile);
  v.push_back(FProfile.title);
  v.push_back(FProfile.level);
  v.push_back(FProfile.realName);
  v.push_back(FPasswordHash);
  v.push_back(FProfile.gender);
  v.push_back(FProfile.location);
  v.push_back(FormatAmount(FBalance[0]));
  v.push_back(FormatAmount(FBalance[1]));
  v.push_back(FLastReset[0]);
  v.push_back(FLastReset[1]);
  v.push_back(JoinTokens(FPermissions));
  v.push_back(JoinTokens(FTickets));
  v.push_back(YesNo(FChipsTransfer[0]));
  v.push_back(YesNo(FChipsTransfer[1]));
  v.push_back(YesNo(FChipsAccept[0]));
  v.push_back(YesNo(FChipsAccept[1]));
  v.push_back(FSuspend);
  v.push_back(FChat);
  v.push_back(FProfile.chatColor1);
  v.push_back(FProfile.chatColor2);
  v.push_back(FProfile.firstLogin);
  v.push_back(FProfile.lastLogin);
  v.push_back(std::to_string(FLogins));
  v.push_back(FProfile.email);
  v.push_back(FValCode);
  v.push_back(std::to_string(FProfile.avatar));
  v.push_back(FProfile.avatarFile);
  for (const auto& c : FProfile.custom) v.push_back(c);
  v.push_back(FProfile.note);
  v.push_back(FormatAmount(FStats[0].eRake));
  v.push_back(FormatAmount(FStats[1].eRake));
  v.push_back(FormatAmount(FStats[0].pRake));
  v.push_back(FormatAmount(FStats[1].pRake));
  v.push_back(FormatAmount(FStats[0].tFees));
  v.push_back(FormatAmount(FStats[1].tFees));
  return v;
}

// The caller must hold Lock exclusively, since FModified is written here; clearing it at this
// point ties the flag to the row being handed out.
TDbRequest TAccountData::RowRequestLocked() {
  FModified = false;
  return TDbRequest{"PlayerUpdate", RowValuesLocked()};
}

// Profile() copies under the lock, so the file CRC is computed without holding Lock. An empty or
// all-whitespace file name gives a CRC of 0.
std::string AvatarCrc(const TAccountData& account) {
  const std::string file(Trim(account.Profile().avatarFile));
  return FormatHex8(file.empty() ? 0 : FileCrc32(file));
}

}  // namespace vl
