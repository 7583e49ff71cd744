#pragma once
// The operators' rights: the catalogue of rights keys the console knows
// (seven families, each a list of keys with their labels) and the named
// rights profiles kept in Accounts.db's Admin table.
//
// A rights text is a JSON object of rights key to "" (none), "ReadOnly" or
// "ReadWrite". A player account becomes a remote operator by naming a
// profile in its AdminProfile property.
//
// Use: the composition root (TSystem) owns the one catalogue; the wiring
// builds the keys and loads the profiles at each service start, and the
// console's login and system commands are handed it (TAdminConnectContext).
//
// Threading: any thread; a shared lock for readers, an
// exclusive one for InitKeys, LoadProfiles and SetRights. Profile writes go
// to the accounts writer queue; callers never wait for the disk.

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct TRightsFamily {
  std::vector<std::string> keys;
  std::vector<std::string> labels;
  void Add(std::string key, std::string label) {
    keys.push_back(std::move(key));
    labels.push_back(std::move(label));
  }
};

// An operator's rights, looked up by key.
class TRightsSet {
 public:
  TRightsSet() = default;
  // everything: the built-in administrator.
  static TRightsSet Everything();
  // From a rights text; unknown values count as none.
  static TRightsSet FromText(std::string_view rightsText);

  bool CanRead(std::string_view key) const;
  bool CanWrite(std::string_view key) const;
  bool IsEverything() const { return everything_; }

 private:
  bool everything_ = false;
  std::map<std::string, std::string, std::less<>> values_;
};

class TAdminRights {
 public:
  enum TFamily { rfSys, rfRing, rfTrny, rfAcct, rfConn, rfLog, rfLang, rfCount };

  // Builds the catalogue (settings must be built, for the "sys" keys).
  void InitKeys();
  // Reads the profiles from the accounts' Admin rows.
  void LoadProfiles();

  bool ProfileExists(std::string_view profile) const;
  // Profile names joined by "|", in name order.
  std::string GetProfiles() const;
  std::vector<std::string> ProfileNames() const;
  // The rights text of a profile; "" when there is none.
  std::string GetRights(std::string_view profile) const;
  // Stores a profile's rights text; an empty text deletes the profile.
  // Queues the accounts write and logs the change.
  void SetRights(const std::string& profile, const std::string& rightsText);

  TRightsFamily Family(TFamily family) const;

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, std::string, std::less<>> profiles_;
  TRightsFamily families_[rfCount];
};

}  // namespace vl
