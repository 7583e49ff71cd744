/*
 * Keeps blacklist entries as separately locked field sets in a keyed registry and mirrors them in
 * one SQL table. Load empties the registry, and the store's LoadRows callback turns each stored
 * row into an entry with a fresh key. Editors change entries through AddEntry, EditEntry and
 * RemoveEntry, where CheckBlacklistEntry decides what is accepted. Save copies every entry's
 * fields and has the store delete all rows and insert them again. Match asks each entry of a
 * snapshot in turn. fileLock_ guards only the file operations; registry and entry changes rely on
 * their own locks.
 */
#include "core/helpers/strings.h"
#include "web/connect/blacklist.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/db/per_operation_store.h"
#include "core/helpers/datetime.h"
#include "core/helpers/net.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "platform/clock.h"

namespace vl {

namespace {

// Spaces and control characters off both ends.
bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// Both sides are folded before comparing, so a Match value of "any" or "ANY" is treated as "Any"
// both here and in NormalizeBlacklistInput.
bool SameNoCase(std::string_view a, std::string_view b) { return FoldKey(a) == FoldKey(b); }

// The create, select and insert statements must keep one column order, because LoadRows reads
// columns 0 to 5 by index into Date, Player, IP, PC, Match, Note and Save builds its rows in that
// same order.
const char* const kCreateTable = "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)";
// Rows come back in insertion order, which Save made key order, so a reload keeps the order of the
// previous save.
const char* const kSelectRows = "SELECT Date, Player, IP, PC, Match, Note FROM Blacklist ORDER BY rowid";
// Has no WHERE, so the rewrite empties the whole table before the rows are inserted again.
const char* const kDeleteRows = "DELETE FROM Blacklist";
const char* const kInsertRow = "INSERT INTO Blacklist (Date, Player, IP, PC, Match, Note) VALUES (?, ?, ?, ?, ?, ?)";

}  // namespace

// ---- TBlacklistData ----

TBlacklistData::TBlacklistData(std::string id, TBlacklistFields fields)
    : FID(std::move(id)), FFields(std::move(fields)) {}

// Returns a copy taken under the shared lock, so the caller gets one consistent set even while an
// Edit runs.
TBlacklistFields TBlacklistData::Fields() const {
  std::shared_lock lock(Lock);
  return FFields;
}

void TBlacklistData::SetFields(TBlacklistFields fields) {
  std::unique_lock lock(Lock);
  FFields = std::move(fields);
}

// The read, the change and the check all run under one exclusive lock, so two concurrent edits
// cannot interleave. The change works on a copy, and the stored fields are replaced only when the
// check passes, so a refused edit leaves the entry as it was.
std::string TBlacklistData::Edit(const std::function<void(TBlacklistFields&)>& change) {
  std::unique_lock lock(Lock);
  TBlacklistFields fields = FFields;
  change(fields);
  std::string error = CheckBlacklistEntry(fields);
  if (error.empty()) FFields = std::move(fields);
  return error;
}

// Each getter locks separately, so reading Player and then IP may see two different edits; use
// Fields for a consistent set.
std::string TBlacklistData::Date() const { return Fields().Date; }
std::string TBlacklistData::Player() const { return Fields().Player; }
std::string TBlacklistData::IP() const { return Fields().IP; }
std::string TBlacklistData::PC() const { return Fields().PC; }
std::string TBlacklistData::Match() const { return Fields().Match; }
std::string TBlacklistData::Note() const { return Fields().Note; }

// Example: with Player "Bob", PC "X1" and Match "All", player "Bob" on machine "X2" gives criteria
// 2 and matched 1, so the result is false. With Match "Any" the same input gives true.
bool TBlacklistData::Matches(std::string_view player, std::string_view ip, std::string_view pc) const {
  std::shared_lock lock(Lock);
  int criteria = 0;
  int matched = 0;
  if (!FFields.Player.empty()) {
    ++criteria;
    if (SameNoCase(FFields.Player, player)) ++matched;
  }
  if (!FFields.IP.empty()) {
    ++criteria;
    if (MatchAddress(ip, FFields.IP, false)) ++matched;
  }
  if (!FFields.PC.empty()) {
    ++criteria;
    // The machine is compared exactly, unlike the player name, which is compared after folding.
    if (FFields.PC == pc) ++matched;
  }
  // With no criterion "every criterion matched" would hold for everyone.
  if (criteria == 0) return false;
  if (SameNoCase(FFields.Match, "All")) return matched == criteria;
  if (SameNoCase(FFields.Match, "Any")) return matched > 0;
  // Any Match value other than "All" or "Any" bars nobody. Rows loaded from the file and fields
  // set through SetFields or EditEntry are not normalised before they reach this point.
  return false;
}

std::string CheckBlacklistEntry(const TBlacklistFields& fields) {
  // Fields count as blank after trimming, so an entry whose only criteria are spaces is refused.
  if (IsBlank(fields.Player) && IsBlank(fields.IP) && IsBlank(fields.PC)) return "No blacklist parameters specified";
  return {};
}

TBlacklistFields NormalizeBlacklistInput(TBlacklistFields fields) {
  // A Date that was given is kept as it is; only an empty one is made from the current local time.
  if (fields.Date.empty()) fields.Date = FormatDateTime(16, NowLocal());
  fields.Player = std::string(Trim(fields.Player));
  fields.IP = std::string(Trim(fields.IP));
  fields.PC = std::string(Trim(fields.PC));
  // Anything other than "any" in some letter case becomes "All", including an empty or misspelt
  // value.
  fields.Match = SameNoCase(fields.Match, "any") ? "Any" : "All";
  return fields;
}

// ---- the file ----

class TBlacklist::TStore final : public TPerOperationStore {
 public:
  TStore(TBlacklist& owner, TLogData& log) : TPerOperationStore(kFileName, {kCreateTable}, log), owner_(owner) {}

 protected:
  // Runs when the store opens the file; the flag is ignored. Each row takes a new key from the
  // global counter, so an ID handed out before a reload does not name the same entry afterwards.
  void LoadRows(TDatabase& db, bool) override {
    TStatement st = db.Prepare(kSelectRows);
    while (st.NextRow()) {
      TBlacklistFields f{st.ColumnText(0), st.ColumnText(1), st.ColumnText(2),
                         st.ColumnText(3), st.ColumnText(4), st.ColumnText(5)};
      std::string id = owner_.globals_.NextBlackListKey();
      // Rows are added without CheckBlacklistEntry, so a stored row loads even when all its
      // criteria are blank.
      owner_.list_.AddKeyObject(id, std::make_shared<TBlacklistData>(id, std::move(f)));
    }
  }

 private:
  TBlacklist& owner_;
};

// ---- TBlacklist ----

TBlacklist::TBlacklist(TGlobalVar& globals, TLogData& log)
    : globals_(globals), store_(std::make_unique<TStore>(*this, log)) {}

TBlacklist::TBlacklist() : TBlacklist(GlobalVar(), LogData()) {}

TBlacklist::~TBlacklist() = default;

std::string TBlacklist::Load(const std::filesystem::path& dataFolder) {
  std::lock_guard lock(fileLock_);
  // A second service start in the same process must not load the file twice.
  list_.Clear();
  // Returns the store's message; an exception from opening or reading propagates to the caller.
  return store_->Open(dataFolder);
}

std::string TBlacklist::Save() {
  std::lock_guard lock(fileLock_);
  std::vector<std::vector<std::string>> rows;
  // Works from a snapshot: changes made after it are left for the next Save. Each entry's fields
  // are copied in one locked read.
  for (const auto& entry : list_.Snapshot()) {
    TBlacklistFields f = entry->Fields();
    rows.push_back({std::move(f.Date), std::move(f.Player), std::move(f.IP), std::move(f.PC), std::move(f.Match),
                    std::move(f.Note)});
  }
  // fileLock_ stays held until the rewrite ends, so two saves cannot interleave their delete and
  // insert steps.
  return store_->RewriteTable(kDeleteRows, kInsertRow, rows);
}

std::string TBlacklist::Vacuum() {
  std::lock_guard lock(fileLock_);
  return store_->Vacuum();
}

// Fields are neither trimmed nor normalised here; the check sees them exactly as given.
TBlacklist::TAddResult TBlacklist::AddEntry(TBlacklistFields fields) {
  TAddResult result;
  result.error = CheckBlacklistEntry(fields);
  if (!result.error.empty()) return result;
  // Keys only grow, so key order is the order the entries were made in.
  result.id = globals_.NextBlackListKey();
  list_.AddKeyObject(result.id, std::make_shared<TBlacklistData>(result.id, std::move(fields)));
  return result;
}

std::string TBlacklist::EditEntry(std::string_view id, const std::function<void(TBlacklistFields&)>& change) {
  VLRef<TBlacklistData> entry = list_.GetKeyObject(id);
  if (!entry) return "Blacklist entry not found for ID \"" + std::string(id) + "\"";
  return entry->Edit(change);
}

std::string TBlacklist::EditEntry(std::string_view id, const TBlacklistFields& fields) {
  // A full replacement still passes through Edit's check, so a replacement with no criteria is
  // refused and changes nothing.
  return EditEntry(id, [&fields](TBlacklistFields& f) { f = fields; });
}

// Changes only the registry; the file keeps the entry until the next Save.
bool TBlacklist::RemoveEntry(std::string_view id) { return list_.RemoveKey(id); }

bool TBlacklist::Match(std::string_view player, std::string_view ip, std::string_view pc) const {
  // The snapshot means the registry lock is not held while each entry takes its own lock. Entries
  // added after the snapshot are not consulted by this call.
  for (const auto& entry : list_.Snapshot()) {
    if (entry->Matches(player, ip, pc)) return true;
  }
  return false;
}

}  // namespace vl
