#pragma once
// The blacklist: entries that bar a player name, an address pattern or a
// client machine from the site, held in a keyed registry and kept in
// Blacklist.db, which is rewritten whole after every change.
//
// Editors (console and API) change entries through AddEntry, EditEntry and
// RemoveEntry, then call Save once for their batch. Logins and new player
// sessions ask Match. The service owns one (service/system.h) and hands it
// to its users.
//
// Failure: refused edits return their reason; a failed save returns its
// message and leaves the registry as it is; Load raises when an existing
// file cannot be opened or read.
//
// Threading: any thread. The registry has its own lock; fileLock_
// serialises load, save and vacuum.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/objects/vl_object.h"

namespace vl {

class TGlobalVar;
class TLogData;

// The stored fields of an entry, all text.
struct TBlacklistFields {
  std::string Date;    // when made, "YYYY-MM-DD HH:MM"
  std::string Player;  // player name, or empty
  std::string IP;      // address pattern (wildcards as MatchAddress), or empty
  std::string PC;      // client machine identifier, or empty
  std::string Match;   // "All" or "Any" of the non-empty criteria
  std::string Note;
  bool operator==(const TBlacklistFields&) const = default;
};

class TBlacklistData : public VLObject {
 public:
  TBlacklistData(std::string id, TBlacklistFields fields);

  // The registry key; never stored.
  const std::string& ID() const { return FID; }

  TBlacklistFields Fields() const;
  void SetFields(TBlacklistFields fields);
  // Applies the change under the entry's lock unless the result fails the
  // editors' check; "" or the refusal.
  std::string Edit(const std::function<void(TBlacklistFields&)>& change);
  std::string Date() const;
  std::string Player() const;
  std::string IP() const;
  std::string PC() const;
  std::string Match() const;
  std::string Note() const;

  // Whether this entry bars the given player (may be empty), address and
  // machine. An entry without player, address and machine bars nobody.
  bool Matches(std::string_view player, std::string_view ip, std::string_view pc) const;

 private:
  const std::string FID;
  TBlacklistFields FFields;
};

// The editors' check: "" when the entry may be stored, else the refusal.
std::string CheckBlacklistEntry(const TBlacklistFields& fields);
// The API's reading of its parameters: Player, IP and PC trimmed, Match
// "Any" for "any" in any letter case and "All" otherwise, an empty Date
// made now ("YYYY-MM-DD HH:MM").
TBlacklistFields NormalizeBlacklistInput(TBlacklistFields fields);

class TBlacklist {
 public:
  static constexpr const char* kFileName = "Blacklist.db";

  explicit TBlacklist(TGlobalVar& globals, TLogData& log);
  TBlacklist();  // the process's counters and logbook
  ~TBlacklist();
  TBlacklist(const TBlacklist&) = delete;
  TBlacklist& operator=(const TBlacklist&) = delete;

  // At service start: empties the registry, then opens or creates the file
  // in the data folder and reads its entries in stored order, each with a
  // new key. Returns "" or the message (creation error, version message);
  // raises when an existing file cannot be opened or read.
  std::string Load(const std::filesystem::path& dataFolder);
  // Rewrites the file from the registry, in key order: "" or
  // "Error updating Blacklist.db" (the registry is unaffected).
  std::string Save();
  // "" or the vacuum error text.
  std::string Vacuum();

  // Adds a checked entry under the next blacklist key. Not saved.
  struct TAddResult {
    std::string error;  // "" when added
    std::string id;
  };
  TAddResult AddEntry(TBlacklistFields fields);
  // Changes an entry's fields in place; refused, with nothing changed, when
  // the entry is unknown or the result fails the check. Not saved.
  std::string EditEntry(std::string_view id, const std::function<void(TBlacklistFields&)>& change);
  // Replaces every field.
  std::string EditEntry(std::string_view id, const TBlacklistFields& fields);
  // False when there is no such entry. Not saved.
  bool RemoveEntry(std::string_view id);

  // True when an entry bars this player (empty before login), address and
  // machine; the first matching entry ends the search.
  bool Match(std::string_view player, std::string_view ip, std::string_view pc) const;

  VLObjectList<TBlacklistData>& List() { return list_; }
  const VLObjectList<TBlacklistData>& List() const { return list_; }

 private:
  class TStore;
  TGlobalVar& globals_;
  VLObjectList<TBlacklistData> list_;
  // Serialises load, save and vacuum of the file, so that a slower save can
  // never overwrite a newer one.
  std::mutex fileLock_;
  std::unique_ptr<TStore> store_;
};

}  // namespace vl
