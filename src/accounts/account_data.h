#pragma once
// One player account, held in memory for the whole run in the accounts
// registry. Reads take the account's shared lock, setters its exclusive lock
// (and mark it Modified, except LoggedIn, SessionKey and Modified itself).
//
// Money: the balances change only through the accounts manager's Book (one
// booking names both sides, the currency, the amount and the source), so
// this record only reads them.
//
// Renaming (SetPlayer on a registered account) moves the registry key and
// replaces the stored row, so the old name's row cannot come back.
//
// No stored text may hold a line break: every setter and EditProfile refuse
// CR and LF with std::invalid_argument ("Invalid line terminator character
// in " + field).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/booking.h"
#include "accounts/money.h"
#include "core/db/queued_store.h"
#include "core/objects/vl_object.h"

namespace vl {

class TAccountsManager;

inline constexpr std::string_view kNoTime = "0000-00-00 00:00";
inline constexpr std::string_view kForever = "9999-99-99 99:99";

// Both balances of an account, by CurrencyIndex.
using TBalances = std::array<TAmount, 2>;

// What the account tells of the player: plain values, read and changed whole
// (TAccountData::Profile, EditProfile). No text may hold a line break.
struct TAccountProfile {
  std::string adminProfile;  // the rights profile of an admin console login; empty = none
  int avatar = 0;
  std::string avatarFile;
  std::string chatColor1;  // "#RRGGBB" in the lobby and seated; empty = default
  std::string chatColor2;  // the same when watching
  std::string creator;     // the administrator who made the account; empty = self-made
  std::array<std::string, 5> custom;
  std::string email;
  std::string firstLogin;
  std::string gender;
  std::string lastLogin;
  std::string level;
  std::string location;
  std::string note;
  std::string realName;
  std::string title;
  bool operator==(const TAccountProfile&) const = default;
};

// What a player's play has brought the house in one currency: rake shares
// by equal (eRake) and proportional (pRake) distribution, tournament fees.
struct TPlayStats {
  TAmount eRake = 0;
  TAmount pRake = 0;
  TAmount tFees = 0;
  bool operator==(const TPlayStats&) const = default;
};

class TAccountData final : public VLObject {
 public:
  // A new account with every field at its default. Use the manager to make
  // and register one.
  TAccountData(TAccountsManager& owner, std::string APlayer);

  // ---- Profile and state ----
  std::string Player() const;
  // On a registered account the registry key moves with the name and the
  // stored row is replaced (the old row deleted in the same write group).
  // Raises std::invalid_argument when another account holds the name in any
  // letter case.
  void SetPlayer(std::string_view value);
  TAccountProfile Profile() const;
  // Runs edit on a copy of the profile under the account's exclusive lock
  // (edit must not use the account) and stores it; a line break in any text
  // raises std::invalid_argument and changes nothing.
  void EditProfile(const std::function<void(TAccountProfile&)>& edit);
  // The fields many callers read alone.
  std::string AdminProfile() const;
  std::string Creator() const;
  std::string Email() const;
  std::string Chat() const;
  void SetChat(std::string_view value);
  // May receive / send transfers of the currency.
  bool ChipsAccept(TCurrency currency) const;
  void SetChipsAccept(TCurrency currency, bool value);
  bool ChipsTransfer(TCurrency currency) const;
  void SetChipsTransfer(TCurrency currency, bool value);
  // The last reset of the currency's balance.
  std::string LastReset(TCurrency currency) const;
  void SetLastReset(TCurrency currency, std::string_view value);
  int Logins() const;
  void SetLogins(int value);
  std::string PasswordHash() const;
  // A value of the stored-hash form is kept in upper case, the form login
  // compares.
  void SetPasswordHash(std::string_view value);
  // Sets the hash only while it still equals expected, so two logins with
  // the same proof cannot both replace it. False when it changed meanwhile.
  bool ReplacePasswordHash(std::string_view expected, std::string_view next);
  std::string Suspend() const;
  void SetSuspend(std::string_view value);
  std::string ValCode() const;
  void SetValCode(std::string_view value);

  // Not stored.
  std::string SessionKey() const;
  void SetSessionKey(std::string_view value);
  // Clears the key when it is not empty and equals key; false otherwise. A
  // key is used once: of two logins with it, only one succeeds.
  bool TakeSessionKey(std::string_view key);
  bool LoggedIn() const;
  void SetLoggedIn(bool value);
  bool Modified() const;
  void SetModified(bool value);
  // True once DeleteRecord ran: every booking and save is refused.
  bool Deleted() const;

  // ---- Statistics of one currency (no log, no transaction) ----
  TPlayStats Stats(TCurrency currency) const;
  // Changes them in one hold of the lock, so that a concurrent AddStats is
  // never lost.
  void EditStats(TCurrency currency, const std::function<void(TPlayStats&)>& edit);
  // Adds every digit of delta (the stored row has cents) and refreshes the
  // consoles' row of the player.
  void AddStats(TCurrency currency, const TPlayStats& delta);
  int IncLogins();

  // ---- Balances (changed only by TAccountsManager::Book) ----
  TAmount Balance(TCurrency currency) const;

  // ---- Permissions and tickets ----
  std::string Permissions() const;
  // From text: split at commas, trimmed, empty ones dropped, sorted.
  void SetPermissions(std::string_view value);
  std::string Tickets() const;
  // The same; duplicates dropped unless AllowDupeTickets is "Yes".
  void SetTickets(std::string_view value);
  bool AddPermission(const std::string& Perm, const std::string& Source);
  bool DeletePermission(const std::string& Perm, const std::string& Source);
  // An empty requirement is met; "-X" is met when X is not held.
  bool HasPermission(std::string_view Perm) const;
  int CountPermissions() const;
  bool AddTicket(const std::string& Ticket, const std::string& Source);
  bool DeleteTicket(const std::string& Ticket, const std::string& Source);
  // Copies held.
  int HasTicket(std::string_view Ticket) const;
  // The number after the prefix of the first ticket starting with it; a
  // positive number removes that ticket.
  int RedeemBonusTicket(const std::string& Prefix, const std::string& Source);

  // ---- Chat flood ----
  // True when the player may chat; false starts a chat ban.
  bool FloodCheck();

  // ---- Persistence ----
  // Queues the account's row (when Accounts.db is ready) and clears Modified.
  void SaveAccount();
  // Empties the account before removal: both balances go to the house
  // master accounts (source Source), notes and client settings are deleted
  // and the row removed. Returns the balances taken, by currency; false
  // (nothing done) when the account was deleted already.
  bool DeleteRecord(TBalances& taken, const std::string& Source);

  // The stored row, in column order (kPlayerColumns).
  std::vector<std::string> RowValues() const;

 private:
  friend class TAccountsManager;

  template <class T>
  T Get(const T& field) const;
  void SetText(std::string& field, std::string_view name, std::string_view value);
  template <class T>
  void SetField(T& field, T value);
  std::vector<std::string> RowValuesLocked() const;
  // Sets a balance without any bookkeeping (loading only).
  void LoadBalance(TCurrency currency, TAmount chips);
  // Exclusive-lock steps of the bookings; each marks the row written.
  TDbRequest RowRequestLocked();

  TAccountsManager& owner_;

  std::string FPlayer;
  TAccountProfile FProfile;
  TBalances FBalance{};
  std::string FChat{kNoTime};
  std::deque<std::uint64_t> FChatTimes;
  std::array<bool, 2> FChipsAccept{true, true};
  std::array<bool, 2> FChipsTransfer{true, true};
  std::array<std::string, 2> FLastReset;
  int FLogins = 0;
  std::string FPasswordHash;
  std::vector<std::string> FPermissions;  // sorted, no duplicates
  std::string FSessionKey;
  std::string FSuspend;
  std::array<TPlayStats, 2> FStats{};
  std::vector<std::string> FTickets;  // sorted, duplicates allowed
  std::string FValCode;
  bool FLoggedIn = false;
  bool FModified = false;
  bool FDeleted = false;
};

// True when the text holds a carriage return or a line feed.
bool HasLineBreak(std::string_view text);
// A token list from text: split at commas, trimmed, empty pieces dropped,
// sorted (byte order); duplicates kept only when keepDuplicates.
std::vector<std::string> ParseTokenList(std::string_view text, bool keepDuplicates);
std::string JoinTokens(const std::vector<std::string>& tokens);

// The checksum of the account's own avatar file as it is served: 8
// upper-case hex digits, "00000000" without one.
std::string AvatarCrc(const TAccountData& account);

}  // namespace vl
