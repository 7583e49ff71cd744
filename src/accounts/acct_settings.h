#pragma once
// The account form: every property of one account as text, so that an
// account moves between its stored row, the console's grid and edit form, the
// HTTP API and the new-account path. A form lives for one operation on the
// thread that made it and is never shared.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/queued_store.h"
#include "core/objects/prop_form.h"

namespace vl {

class TAccountData;
class TAccountsManager;

// One property of the account form.
using TAcctProp = TProp;

// Letters, digits (any script when unicode, else ASCII only), "-" and "_";
// never a filler or an invisible character.
bool PlayerNameCharsOk(std::string_view name, bool unicode);
// The reserved names (administrator, dealer, system) of every enabled
// language, or a name that looks like one (see NameSkeleton).
bool IsReservedPlayerName(std::string_view name);

class TAcctSettings : public TPropForm {
 public:
  // Every property at its default. The manager serves the duplicate e-mail
  // check and the bookings of SaveTo.
  explicit TAcctSettings(TAccountsManager& accounts);
  TAcctSettings();  // the process's accounts manager
  TAcctSettings(const TAcctSettings&) = delete;
  TAcctSettings& operator=(const TAcctSettings&) = delete;

  TAcctProp Player, LoggedIn, Creator, AdminProfile, Title, Level, RealName, Password, PasswordHash, Gender,
      Location, Balance, Balance2, LastReset, LastReset2, Permissions, Tickets, ChipsTransfer, ChipsTransfer2,
      ChipsAccept, ChipsAccept2, Suspend, Chat, ChatColor1, ChatColor2, FirstLogin, LastLogin, Logins, Email,
      ValCode, Avatar, AvatarFile, Custom1, Custom2, Custom3, Custom4, Custom5, Note, ERake, ERake2, PRake,
      PRake2, TFees, TFees2, RingChips, RingChips2, RegChips, RegChips2, SessionID;

  // The stored row (the Players columns), the console's grid columns, the
  // console's edit form, and the HTTP API's property names.
  TPropList DBList, GridList, EditList, APIList;

  // Fills every Value from the account; with API the requested extras too.
  void LoadFrom(const TAccountData& Acct, bool API);
  // Applies the values to the account: every property with All, else only
  // those marked canEdit. A changed balance is booked against the master
  // account. Raises std::invalid_argument for a value holding a line break.
  void SaveTo(TAccountData& Acct, bool All, const std::string& Source, const std::string& Log);
  // The "PlayerUpdate" write of the stored row.
  TDbRequest DBSave() const;
  void ResetDefaults();

  // PasswordHash := a new salted hash of Password (salt from the random source).
  void PasswordToHash();
  // PasswordHash has the stored-hash form: 8 hex digits, "-", 64 hex digits.
  bool HashOK() const;

  // The first problem found, or "" (English; for administrators and the API).
  std::string Validate1(bool CheckName, bool CheckDupeEmail) const;
  std::string Validate2() const;

 private:
  void Build();

  TAccountsManager& accounts_;
};

}  // namespace vl
