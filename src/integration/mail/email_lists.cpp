/*
 * Keeps named e-mail lists in a VLObjectList registry mirrored into one Emails table through
 * TPerOperationStore. Load clears the registry; the store then calls LoadRows, which fills the
 * owner's registry directly. Save snapshots the registry and hands every row to RewriteTable,
 * which deletes all rows and reinserts them. AddList, SetList and RemoveList touch memory only.
 * fileLock_ serialises file work, while each TEMailData guards its address text with its own lock.
 */
#include "integration/mail/email_lists.h"

#include <shared_mutex>
#include <vector>

#include "core/db/per_operation_store.h"
#include "core/logs/log_data.h"

namespace vl {

namespace {

const char* const kCreateTable = "CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)";
// Rows come back in rowid order, which is the order Save inserted them, so a reload keeps the
// registry order.
const char* const kSelectRows = "SELECT Name, List FROM Emails ORDER BY rowid";
const char* const kDeleteRows = "DELETE FROM Emails";
const char* const kInsertRow = "INSERT INTO Emails (Name, List) VALUES (?, ?)";

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

// ---- TEMailData ----

TEMailData::TEMailData(std::string id, std::string list) : FID(std::move(id)), FEList(std::move(list)) {}

std::string TEMailData::EList() const {
  std::shared_lock lock(Lock);
  return FEList;
}

void TEMailData::SetEList(std::string list) {
  std::unique_lock lock(Lock);
  FEList = std::move(list);
}

// ---- the file ----

class TEMailLists::TStore final : public TPerOperationStore {
 public:
  TStore(TEMailLists& owner, TLogData& log) : TPerOperationStore(kFileName, {kCreateTable}, log), owner_(owner) {}

 protected:
  void LoadRows(TDatabase& db, bool) override {
    TStatement st = db.Prepare(kSelectRows);
    while (st.NextRow()) {
      std::string name = st.ColumnText(0);
      // Name is the table's primary key, so each row yields a distinct registry key.
      owner_.list_.AddKeyObject(name, std::make_shared<TEMailData>(name, st.ColumnText(1)));
    }
  }

 private:
  TEMailLists& owner_;
};

// ---- TEMailLists ----

TEMailLists::TEMailLists(TLogData& log) : store_(std::make_unique<TStore>(*this, log)) {}

TEMailLists::TEMailLists() : TEMailLists(LogData()) {}

TEMailLists::~TEMailLists() = default;

std::string TEMailLists::Load(const std::filesystem::path& dataFolder) {
  std::lock_guard lock(fileLock_);
  // A second service start in the same process must not keep stale lists.
  list_.Clear();
  return store_->Open(dataFolder);
}

std::string TEMailLists::Save() {
  std::lock_guard lock(fileLock_);
  std::vector<std::vector<std::string>> rows;
  // All rows are gathered before the store is called, each EList read under that entry's shared
  // lock, so the write works from a fixed copy.
  for (const auto& list : list_.Snapshot()) rows.push_back({list->ID(), list->EList()});
  return store_->RewriteTable(kDeleteRows, kInsertRow, rows);
}

std::string TEMailLists::Vacuum() {
  std::lock_guard lock(fileLock_);
  return store_->Vacuum();
}

std::string TEMailLists::AddList(std::string_view name, std::string list) {
  // A name already present is refused and the registry stays unchanged.
  if (!list_.AddKeyObject(name, std::make_shared<TEMailData>(std::string(name), std::move(list)))) {
    return "Error: EMail list " + Quoted(name) + " already exists";
  }
  return {};
}

std::string TEMailLists::SetList(std::string_view name, std::string list) {
  VLRef<TEMailData> entry = list_.GetKeyObject(name);
  if (!entry) return "Error: EMail list " + Quoted(name) + " not found";
  // The text is replaced in place under the entry's lock; the key and the entry's position stay.
  entry->SetEList(std::move(list));
  return {};
}

bool TEMailLists::RemoveList(std::string_view name) { return list_.RemoveKey(name); }

}  // namespace vl
