#pragma once
// One player account, held in memory for the whole run in the accounts
// registry. Reads take the account's shared lock, setters its exclusive lock
// (and mark it Modified, except LoggedIn, SessionKey and Modified itself).
//
// Money: every balance operation moves chips between this account and a
// house account (or another player's account) as one booking of the
// accounts manager: both sides change, the player's row and the house row
// are queued together, the transaction is recorded, and the event, the
// console refresh and the Balance callback follow once the locks are
// released. Negative amounts do nothing (the sign is tested before the
// amount is rounded to whole cents, so -0.004 is no zero booking). A booking
// on a deleted account, or while Accounts.db is not loaded, is refused with
// an error line in the log: nothing changes and the caller is told (false,
// or 0 taken).
//
// Renaming (SetPlayer on a registered account) moves the registry key and
// replaces the stored row, so the old name's row cannot come back.
//
// No stored text may hold a line break: every setter refuses CR and LF with
// std::invalid_argument ("Invalid line terminator character in " + field).

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/money.h"
#include "core/db/queued_store.h"
#include "core/objects/vl_object.h"

namespace vl {

class TAccountsManager;

inline constexpr std::string_view kNoTime = "0000-00-00 00:00";
inline constexpr std::string_view kForever = "9999-99-99 99:99";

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
  std::string AdminProfile() const;
  void SetAdminProfile(std::string_view value);
  int Avatar() const;
  void SetAvatar(int value);
  std::string AvatarFile() const;
  void SetAvatarFile(std::string_view value);
  std::string Chat() const;
  void SetChat(std::string_view value);
  std::string ChatColor1() const;
  void SetChatColor1(std::string_view value);
  std::string ChatColor2() const;
  void SetChatColor2(std::string_view value);
  bool ChipsAccept() const;
  void SetChipsAccept(bool value);
  bool ChipsAccept2() const;
  void SetChipsAccept2(bool value);
  bool ChipsTransfer() const;
  void SetChipsTransfer(bool value);
  bool ChipsTransfer2() const;
  void SetChipsTransfer2(bool value);
  std::string Creator() const;
  void SetCreator(std::string_view value);
  // n = 1..5.
  std::string Custom(int n) const;
  void SetCustom(int n, std::string_view value);
  std::string Email() const;
  void SetEmail(std::string_view value);
  std::string FirstLogin() const;
  void SetFirstLogin(std::string_view value);
  std::string Gender() const;
  void SetGender(std::string_view value);
  std::string LastLogin() const;
  void SetLastLogin(std::string_view value);
  std::string LastReset() const;
  void SetLastReset(std::string_view value);
  std::string LastReset2() const;
  void SetLastReset2(std::string_view value);
  std::string Level() const;
  void SetLevel(std::string_view value);
  std::string Location() const;
  void SetLocation(std::string_view value);
  int Logins() const;
  void SetLogins(int value);
  std::string Note() const;
  void SetNote(std::string_view value);
  std::string PasswordHash() const;
  // A value of the stored-hash form is kept in upper case, the form login
  // compares.
  void SetPasswordHash(std::string_view value);
  // Sets the hash only while it still equals expected, so two logins with
  // the same proof cannot both replace it. False when it changed meanwhile.
  bool ReplacePasswordHash(std::string_view expected, std::string_view next);
  std::string RealName() const;
  void SetRealName(std::string_view value);
  std::string Suspend() const;
  void SetSuspend(std::string_view value);
  std::string Title() const;
  void SetTitle(std::string_view value);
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

  // ---- Statistics (set directly: no log, no transaction; the Inc forms
  // keep every digit of what they add, the stored row has cents) ----
  TAmount ERake() const;
  TAmount ERake2() const;
  TAmount PRake() const;
  TAmount PRake2() const;
  TAmount TFees() const;
  TAmount TFees2() const;
  void SetERake(TAmount value);
  void SetERake2(TAmount value);
  void SetPRake(TAmount value);
  void SetPRake2(TAmount value);
  void SetTFees(TAmount value);
  void SetTFees2(TAmount value);
  void IncRake(TAmount ERake, TAmount PRake);
  void IncRake2(TAmount ERake2, TAmount PRake2);
  void IncFees(TAmount Fee);
  void IncFees2(TAmount Fee2);
  int IncLogins();

  // ---- Balances ----
  TAmount Balance() const;
  TAmount Balance2() const;
  TAmount GetBalance(TCurrency currency) const;
  // Credit from a house account. False when refused (deleted account,
  // Accounts.db not loaded); a negative amount does nothing and is no refusal.
  bool IncBalance(TAmount Chips, const std::string& Source, const THouseSide& From);
  bool IncBalance2(TAmount Chips, const std::string& Source, const THouseSide& From);
  // Debit to a house account; the amount actually taken.
  TAmount DecBalance(TAmount Chips, const std::string& Source, TAllowNegative AllowNeg, const THouseSide& To);
  TAmount DecBalance2(TAmount Chips, const std::string& Source, TAllowNegative AllowNeg, const THouseSide& To);
  // Sets the balance; the net change is booked against the house account.
  // Returns the net change.
  TAmount SetBalance(TAmount Chips, const std::string& Source, const THouseSide& Counter);
  TAmount SetBalance2(TAmount Chips, const std::string& Source, const THouseSide& Counter);
  // A player-to-player transfer: the whole amount if this balance covers it
  // (negSkip), then the credit to Recipient; nothing is credited otherwise.
  // Returns the amount moved (0 or Chips).
  TAmount TransferBalance(TAccountData& Recipient, TAmount Chips, const std::string& SourceOut,
                          const std::string& SourceIn);
  TAmount TransferBalance2(TAccountData& Recipient, TAmount Chips, const std::string& SourceOut,
                           const std::string& SourceIn);
  // Sets a balance without any bookkeeping (loading only).
  void LoadBalance(TAmount Chips);
  void LoadBalance2(TAmount Chips);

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
  int CountTickets() const;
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
  // and the row removed. Returns the two balances taken; false (nothing
  // done) when the account was deleted already.
  bool DeleteRecord(TAmount& Bal, TAmount& Bal2, const std::string& Source);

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
  // Exclusive-lock steps of the bookings; each marks the row written.
  TDbRequest RowRequestLocked();

  TAccountsManager& owner_;

  std::string FPlayer;
  std::string FAdminProfile;
  int FAvatar = 0;
  std::string FAvatarFile;
  std::array<TAmount, 2> FBalance{};
  std::string FChat{kNoTime};
  std::string FChatColor1;
  std::string FChatColor2;
  std::deque<std::uint64_t> FChatTimes;
  std::array<bool, 2> FChipsAccept{true, true};
  std::array<bool, 2> FChipsTransfer{true, true};
  std::string FCreator;
  std::array<std::string, 5> FCustom;
  std::string FEmail;
  std::array<TAmount, 2> FERake{};
  std::string FFirstLogin;
  std::string FGender;
  std::string FLastLogin;
  std::array<std::string, 2> FLastReset;
  std::string FLevel;
  std::string FLocation;
  int FLogins = 0;
  std::string FNote;
  std::string FPasswordHash;
  std::vector<std::string> FPermissions;  // sorted, no duplicates
  std::array<TAmount, 2> FPRake{};
  std::string FRealName;
  std::string FSessionKey;
  std::string FSuspend;
  std::array<TAmount, 2> FTFees{};
  std::vector<std::string> FTickets;  // sorted, duplicates allowed
  std::string FTitle;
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
