/*
 * Writes each ring table's hand-history lines to that table's dated file and passes every call on
 * to an optional delivery. Table() hands out one shared entry per table, holding its own mutex and
 * a lazily made THistoryFile. File() makes that file object only once a folder is known. Every
 * file operation runs under the entry's mutex, taken only after the map lock is released, so the
 * two are never held together.
 */
#include "tables/server_history.h"

#include <vector>

#include "core/helpers/dated_files.h"
#include "core/helpers/datetime.h"
#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "platform/clock.h"

namespace vl {

THistoryOptions ServerHistoryOptions() {
  THistoryOptions o;
  o.folder = [] {
    const std::string data = GlobalVar().DataFolder();
    // An empty data folder gives an empty path, which File and DeleteExpired take as "no files".
    return data.empty() ? std::filesystem::path() : std::filesystem::path(data) / "HandHistory";
  };
  o.save = [] { return SysVar(vtHistorySave).GetbValue(); };
  o.today = [] { return FormatDateTime(10, NowLocal()); };
  return o;
}

TServerHistory::TServerHistory(THistoryOptions options, THandCache& cache, TLogData& log)
    : options_(std::move(options)), cache_(cache), log_(log) {}

std::shared_ptr<TServerHistory::TTableFile> TServerHistory::Table(const std::string& table) {
  std::lock_guard l(lock_);
  // operator[] inserts a null slot for a new table. The shared_ptr lets a caller keep using the
  // entry after TableClosed erases it.
  auto& slot = tables_[table];
  if (!slot) slot = std::make_shared<TTableFile>();
  return slot;
}

THistoryFile* TServerHistory::File(const std::string& table, TTableFile& t) {
  if (!t.file) {
    const std::filesystem::path folder = options_.folder ? options_.folder() : std::filesystem::path();
    if (folder.empty()) return nullptr;
    t.file = std::make_unique<THistoryFile>(folder, table, options_.today(), log_);
  }
  return t.file.get();
}

void TServerHistory::Write(const std::string& table, const std::string& line) {
  // HistorySave is read on every line, so changing it takes effect from the next line on.
  if (!options_.save || !options_.save()) return;
  auto t = Table(table);
  std::lock_guard l(t->lock);
  if (THistoryFile* file = File(table, *t)) file->Write(line);
}

void TServerHistory::HandStart(const std::string& table) {
  // The delivery hears of the hand even when saving is off or there is no folder.
  if (delivery_) delivery_->HandStart(table);
  auto t = Table(table);
  std::lock_guard l(t->lock);
  // The hand's date is fixed now: a hand that ends after midnight stays in
  // the file of the day it started.
  if (THistoryFile* file = File(table, *t)) file->SetDate(options_.today());
}

void TServerHistory::Line(const std::string& table, const THistoryLine& line) {
  // Only text[0] goes to the file; the delivery gets the whole line.
  Write(table, line.text[0]);
  if (delivery_) delivery_->Line(table, line);
}

void TServerHistory::Flush(const std::string& table) {
  if (delivery_) delivery_->Flush(table);
}

void TServerHistory::Text(const std::string& table, const std::string& line) {
  Write(table, line);
  if (delivery_) delivery_->Text(table, line);
}

void TServerHistory::HandEnd(const std::string& table, const THandResult& result) {
  // A blank line separates hands in the file.
  Write(table, "");
  if (!result.cancelled) {
    std::string text;
    // Each line ends in CRLF, so a three-line hand stores three CRLFs. Cancelled hands are not
    // cached.
    for (const auto& line : result.handText) text.append(line).append("\r\n");
    cache_.Store(result.handNumber, std::move(text));
  }
  if (delivery_) delivery_->HandEnd(table, result);
}

void TServerHistory::TableClosed(const std::string& table) {
  std::shared_ptr<TTableFile> t;
  {
    std::lock_guard l(lock_);
    auto it = tables_.find(table);
    if (it != tables_.end()) {
      t = it->second;
      tables_.erase(it);
    }
  }
  if (t) {
    // Taking the entry's lock waits for a Write already in progress before the file is dropped.
    std::lock_guard l(t->lock);
    t->file.reset();
  }
  if (delivery_) delivery_->TableClosed(table);
}

void TServerHistory::DeleteExpired(int days) {
  if (days <= 0 || !options_.folder || !options_.today) return;
  const std::filesystem::path folder = options_.folder();
  if (folder.empty()) return;
  // The cutoff is compared with Date() as a string, which orders correctly only because both use
  // the "YYYY-MM-DD" form.
  const std::string cutoff = ExpiryCutoff(ParseDateTime(options_.today()), days);
  std::vector<std::shared_ptr<TTableFile>> tables;
  {
    std::lock_guard l(lock_);
    for (const auto& [name, t] : tables_) tables.push_back(t);
  }
  // A table whose file is of an expired day is held until the deletion, so
  // that it cannot reopen that file in between; the others play on.
  std::vector<std::unique_lock<std::mutex>> held;
  for (const auto& t : tables) {
    std::unique_lock l(t->lock);
    // Files dated on or after the cutoff stay open; their lock is released at the end of the
    // iteration.
    if (!t->file || t->file->Date() >= cutoff) continue;
    t->file->Close();
    held.push_back(std::move(l));
  }
  const TExpiryResult r = DeleteDatedFilesBefore(folder, "HH", cutoff);
  // Releasing the held locks lets those tables open a fresh file.
  held.clear();
  if (!r.error.empty()) log_.AddError("DeleteExpiredHistory error: " + r.error);
}

}  // namespace vl
