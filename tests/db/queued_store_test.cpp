/*
 * Checks TQueuedStore, which holds named statements, queues requests made of a statement name and
 * its bound values, and writes them in batches from its own writer thread or through WriteBatch
 * once a test has stopped that thread. Each batch runs in one transaction; on failure the store
 * logs a fatal error and what stays only in memory, keeps the unwritten requests queued and writes
 * nothing more. Groups are queued and written whole or not at all. Flush waits until queued work
 * is committed or the writer has ended, and queuing never waits for the database lock.
 */
#include "core/db/queued_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using Rows = std::map<std::string, std::string>;

// An Accounts.db-like store: Players rows kept in memory after loading.
class TPlayersStore : public TQueuedStore {
 public:
  // Arguments are the file name, the writer thread's name, the schema and the named statements
  // requests may use; Broken targets a missing table to force a raised failure.
  explicit TPlayersStore(TLogData& log)
      : TQueuedStore("Accounts.db", "VL_Accounts",
                     {"CREATE TABLE Players (Name TEXT PRIMARY KEY, Balance TEXT NOT NULL)",
                      // Checked only at commit, which lets a test make COMMIT fail.
                      "CREATE TABLE Seats (Player TEXT REFERENCES Players(Name) DEFERRABLE INITIALLY DEFERRED)"},
                     {{"PlayerAdd", "INSERT INTO Players (Name, Balance) VALUES(?, ?)"},
                      {"PlayerUpdate", "REPLACE INTO Players (Name, Balance) VALUES(?, ?)"},
                      {"SeatAdd", "INSERT INTO Seats (Player) VALUES(?)"},
                      {"Broken", "INSERT INTO Missing (Name) VALUES(?)"}},
                     log) {}

  // Rows read by LoadRows when the store opens.
  Rows loaded;

 protected:
  void LoadRows(TDatabase& db, bool) override {
    db.Exec("PRAGMA foreign_keys = ON");
    TStatement st = db.Prepare("SELECT Name, Balance FROM Players");
    while (st.NextRow()) loaded[st.ColumnText(0)] = st.ColumnText(1);
  }
};

// Reads the file through its own handle, showing what was committed rather than what the store
// holds in memory.
Rows FileRows(const std::filesystem::path& path) {
  Rows rows;
  TDatabase db(path, TDatabase::OpenMode::kExisting);
  TStatement st = db.Prepare("SELECT Name, Balance FROM Players");
  while (st.NextRow()) rows[st.ColumnText(0)] = st.ColumnText(1);
  return rows;
}

class QueuedStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path DbPath() { return dir_ / "Accounts.db"; }
  // Open must succeed for every test built on this helper; the writer thread is running
  // afterwards.
  std::unique_ptr<TPlayersStore> OpenStore() {
    auto store = std::make_unique<TPlayersStore>(log_);
    EXPECT_EQ(store->Open(dir_.Path()), "");
    return store;
  }
  // Opens the store but stops its writer so that the test runs each batch.
  std::unique_ptr<TPlayersStore> OpenStoreWithoutWriter() {
    auto store = OpenStore();
    store->StopWriter();
    return store;
  }

  TempFolder dir_;
  TLogData log_{{}, false};
};

TEST_F(QueuedStoreTest, WritesQueuedRequestsInOrderAndReadsThemBack) {
  {
    auto store = OpenStoreWithoutWriter();
    EXPECT_TRUE(store->DBReady());
    // A request names a statement and gives its values in placeholder order.
    store->Queue("PlayerAdd", {"amy", "10.00"});
    store->Queue("PlayerAdd", {"bob", "5.00"});
    store->Queue("PlayerUpdate", {"amy", "12.50"});
    EXPECT_EQ(store->QueueSize(), 3u);
    // One batch writes all three in queue order, so amy's update follows her insert.
    EXPECT_EQ(store->WriteBatch(), "");
    EXPECT_EQ(store->QueueSize(), 0u);
    // An empty queue is not an error.
    EXPECT_EQ(store->WriteBatch(), "");  // nothing queued
  }
  EXPECT_EQ(FileRows(DbPath()), (Rows{{"amy", "12.50"}, {"bob", "5.00"}}));
  auto again = OpenStore();
  EXPECT_EQ(again->loaded, (Rows{{"amy", "12.50"}, {"bob", "5.00"}}));
  EXPECT_EQ(log_.ErrorCount(), 0);
}

TEST_F(QueuedStoreTest, StepErrorCommitsTheEarlierRequestsAndKeepsTheRest) {
  auto store = OpenStoreWithoutWriter();
  store->Queue("PlayerAdd", {"amy", "1"});
  store->Queue("PlayerAdd", {"bob", "2"});
  store->Queue("PlayerAdd", {"amy", "3"});  // duplicate key
  store->Queue("PlayerAdd", {"cid", "4"});
  // The third request repeats a key, failing its step with constraint code 19.
  EXPECT_EQ(store->WriteBatch(), "Accounts.db write error, code 19");
  // After a failure the store stays failed.
  EXPECT_TRUE(store->WriteFailed());
  // The two requests before the failing one are committed.
  EXPECT_EQ(FileRows(DbPath()), (Rows{{"amy", "1"}, {"bob", "2"}}));
  // The failing request and every one after it stay queued, in order.
  EXPECT_EQ(store->QueuedRequests(),
            (std::vector<TDbRequest>{{"PlayerAdd", {"amy", "3"}}, {"PlayerAdd", {"cid", "4"}}}));
  ASSERT_EQ(log_.ErrorCount(), 2);
  EXPECT_NE(log_.GetError(0).find("|FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code 19"),
            std::string::npos);
  // The second log line names the first unwritten request with its values and counts the ones
  // after it.
  EXPECT_NE(log_.GetError(1).find("|Accounts.db writes kept in memory only: PlayerAdd (amy, 3) and 1 later write"),
            std::string::npos);

  // Nothing more reaches the file; new requests only accumulate.
  store->Queue("PlayerAdd", {"dan", "5"});
  // A failed store writes nothing more and returns no new error, while new requests keep queuing.
  EXPECT_EQ(store->WriteBatch(), "");
  EXPECT_EQ(store->QueueSize(), 3u);
  EXPECT_EQ(FileRows(DbPath()).size(), 2u);
}

// A step that fails inside a group takes the group's earlier steps with it:
// the groups before it are committed, the failed group and everything after
// it stay queued, and the error log says what was not written.
TEST_F(QueuedStoreTest, StepErrorInsideAGroupWritesNoneOfTheGroup) {
  struct Case {
    const char* name;
    std::vector<TDbRequest> failing;  // a group whose last request fails
  };
  const Case cases[] = {
      {"second of two", {{"PlayerUpdate", {"bob", "7"}}, {"PlayerAdd", {"amy", "9"}}}},
      {"third of three", {{"PlayerUpdate", {"bob", "7"}}, {"PlayerUpdate", {"cid", "8"}}, {"PlayerAdd", {"amy", "9"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    TLogData log{{}, false};
    TPlayersStore store(log);
    ASSERT_EQ(store.Open(dir.Path()), "");
    store.StopWriter();
    // The first group succeeds as a whole and is committed.
    store.QueueGroup({{"PlayerAdd", {"amy", "1"}}, {"PlayerAdd", {"bob", "2"}}});
    // The failing group ends with a duplicate amy, so its earlier updates are rolled back with it.
    store.QueueGroup(c.failing);
    store.Queue("PlayerAdd", {"dan", "4"});
    EXPECT_EQ(store.WriteBatch(), "Accounts.db write error, code 19");
    EXPECT_EQ(FileRows(dir / "Accounts.db"), (Rows{{"amy", "1"}, {"bob", "2"}}));
    // Expected queue: the whole failing group, then the single request after it.
    std::vector<TDbRequest> kept = c.failing;
    kept.push_back({"PlayerAdd", {"dan", "4"}});
    EXPECT_EQ(store.QueuedRequests(), kept);
    const auto errors = log.ErrorLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("|FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code 19"),
              std::string::npos);
    // Builds the expected log text: every request of the failing group with its values, joined by
    // "; ", then the count of later writes.
    std::string dropped = "|Accounts.db writes kept in memory only: ";
    for (std::size_t i = 0; i < c.failing.size(); ++i) {
      const TDbRequest& r = c.failing[i];
      dropped += (i ? "; " : "") + r.statement + " (" + r.values[0] + ", " + r.values[1] + ")";
    }
    EXPECT_NE(errors[1].find(dropped + " and 1 later write"), std::string::npos) << errors[1];
  }
}

TEST_F(QueuedStoreTest, RaisedFailureRollsBackAndLogsTheStackTrace) {
  auto store = OpenStoreWithoutWriter();
  store->Queue("PlayerAdd", {"amy", "1"});
  store->Queue("Broken", {"x"});
  store->Queue("PlayerAdd", {"bob", "2"});
  // A raised failure gives SQLite's message and, unlike a step error, rolls back the whole batch.
  EXPECT_EQ(store->WriteBatch(), "Accounts.db write error: no such table: Missing");
  // Even amy's insert, which ran before the broken request, is not committed.
  EXPECT_TRUE(FileRows(DbPath()).empty());
  EXPECT_EQ(store->QueuedRequests(), (std::vector<TDbRequest>{{"PlayerAdd", {"amy", "1"}},
                                                              {"Broken", {"x"}},
                                                              {"PlayerAdd", {"bob", "2"}}}));
  auto errors = log_.ErrorLines();
  ASSERT_EQ(errors.size(), 3u);
  // The first error line is a stack trace flattened to a single line.
  EXPECT_NE(errors[0].find("|Accounts.db write stack trace 7.31: "), std::string::npos);
  EXPECT_EQ(errors[0].find('\n'), std::string::npos);
  EXPECT_NE(errors[1].find("|FATAL DATABASE ERROR - Restart Server: Accounts.db write error: no such table: Missing"),
            std::string::npos);
  // Nothing of the batch reached the file.
  EXPECT_NE(errors[2].find("|Accounts.db writes kept in memory only: PlayerAdd (amy, 1) and 2 later writes"),
            std::string::npos);
}

TEST_F(QueuedStoreTest, CommitErrorWritesNothingAndKeepsEveryRequest) {
  auto store = OpenStoreWithoutWriter();
  store->Queue("PlayerAdd", {"amy", "1"});
  // No player named nobody exists, but the deferred key is checked only at COMMIT.
  store->Queue("SeatAdd", {"nobody"});
  const std::string expected = "Accounts.db commit error, SQLite code 19 (FOREIGN KEY constraint failed)";
  // The commit error text gives SQLite's code and message.
  EXPECT_EQ(store->WriteBatch(), expected);
  // A failed commit writes nothing and keeps both requests queued.
  EXPECT_TRUE(FileRows(DbPath()).empty());
  EXPECT_EQ(store->QueueSize(), 2u);
  EXPECT_NE(log_.GetError(0).find("|FATAL DATABASE ERROR - Restart Server: " + expected), std::string::npos);
}

bool ThreadNamed(const std::string& name) {
  // Reads each thread's name from the Linux per-thread comm file under /proc.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) return true;
  }
  return false;
}

TEST_F(QueuedStoreTest, WriterThreadWritesAndFinishesItsLastCycleOnStop) {
  auto store = OpenStore();
  // Open starts the writer thread.
  EXPECT_TRUE(store->WriterRunning());
  // Once a write is flushed, the writer thread has run a cycle under its name.
  store->Queue("PlayerAdd", {"first", "0"});
  store->Flush();
  // The writer carries the thread name given to the constructor.
  EXPECT_TRUE(ThreadNamed("VL_Accounts"));
  // Queued while the store is busy, then stopped at once: the last cycle writes them all.
  {
    // Holding the lock keeps the writer from writing while all 50 requests are queued.
    auto quiet = store->LockDatabase();
    for (int i = 0; i < 50; ++i) store->Queue("PlayerAdd", {"p" + std::to_string(i), std::to_string(i)});
  }
  // Stopping runs a final cycle, so nothing queued before the stop is lost.
  store->StopWriter();
  EXPECT_FALSE(store->WriterRunning());
  EXPECT_EQ(store->QueueSize(), 0u);
  // The 50 rows queued here plus the first one.
  EXPECT_EQ(FileRows(DbPath()).size(), 51u);
}

TEST_F(QueuedStoreTest, WriterEndsAfterAFatalError) {
  auto store = OpenStore();
  store->Queue("Broken", {"x"});
  // Flush returns once the write is committed or the writer has ended.
  store->Flush();
  // A fatal error ends the writer thread.
  EXPECT_FALSE(store->WriterRunning());
  EXPECT_TRUE(store->WriteFailed());
  // The broken request stays queued.
  EXPECT_EQ(store->QueueSize(), 1u);
  EXPECT_NE(log_.GetAllErrors().find("FATAL DATABASE ERROR - Restart Server: "), std::string::npos);
}

TEST_F(QueuedStoreTest, GroupIsCheckedWholeAndQueuedInOrder) {
  auto store = OpenStoreWithoutWriter();
  store->Queue("PlayerAdd", {"amy", "1"});
  // An unknown statement anywhere in a group rejects the whole group before any of it is queued.
  EXPECT_THROW(store->QueueGroup({{"PlayerAdd", {"bob", "2"}}, {"NoSuchStatement", {}}}), std::invalid_argument);
  EXPECT_EQ(store->QueueSize(), 1u);
  // A valid group is queued in order between the single requests around it.
  store->QueueGroup({{"PlayerAdd", {"bob", "2"}}, {"PlayerUpdate", {"amy", "3"}}});
  store->Queue("PlayerAdd", {"cid", "4"});
  EXPECT_EQ(store->QueuedRequests(), (std::vector<TDbRequest>{{"PlayerAdd", {"amy", "1"}},
                                                              {"PlayerAdd", {"bob", "2"}},
                                                              {"PlayerUpdate", {"amy", "3"}},
                                                              {"PlayerAdd", {"cid", "4"}}}));
}

// Large groups queued one after another, each while batches run back to
// back: a batch takes all of a group or none of it, so every committed state
// has one balance only.
TEST_F(QueuedStoreTest, GroupIsNeverSplitAcrossBatches) {
  // Each group touches 20000 rows, large enough that a batch taking only part of one would be
  // seen.
  constexpr int kRows = 20000;
  constexpr int kGroups = 10;
  // Builds one group that sets every row from p0 onwards to the value n.
  auto groupOf = [](const std::string& statement, int n) {
    std::vector<TDbRequest> group;
    for (int row = 0; row < kRows; ++row) group.push_back({statement, {"p" + std::to_string(row), std::to_string(n)}});
    return group;
  };
  auto store = OpenStoreWithoutWriter();
  store->QueueGroup(groupOf("PlayerAdd", 0));
  // The insert group creates every row with balance 0.
  ASSERT_EQ(store->WriteBatch(), "");
  std::vector<std::vector<TDbRequest>> groups;
  for (int n = 1; n <= kGroups; ++n) groups.push_back(groupOf("PlayerUpdate", n));

  // Shared between the threads: the queuer waits on it, and the reading loop sets it from the
  // file.
  std::atomic<int> committed{0};  // the balance last seen in the file
  std::thread queuer([&] {
    for (int n = 1; n <= kGroups; ++n) {
      while (committed < n - 1) std::this_thread::yield();
      store->QueueGroup(std::move(groups[static_cast<std::size_t>(n - 1)]));
    }
  });
  int split = 0;
  // Runs batches until the last group is committed or a split has been seen.
  while (committed < kGroups && split == 0) {
    ASSERT_EQ(store->WriteBatch(), "");
    // The first and last rows of a group: cheap enough to read between
    // batches that follow closely.
    store->Read([&](TDatabase& db) {
      // The first and last rows suffice: a group split across batches would leave them with
      // different balances.
      TStatement st = db.Prepare("SELECT Balance FROM Players WHERE Name IN ('p0', 'p" + std::to_string(kRows - 1) +
                                 "') ORDER BY Name");
      ASSERT_TRUE(st.NextRow());
      const std::string first = st.ColumnText(0);
      ASSERT_TRUE(st.NextRow());
      if (st.ColumnText(0) != first) ++split;
      // p0's balance tells which group was last committed.
      committed = std::stoi(first);
    });
  }
  // Releases the queuer's wait in case the loop stopped early on a split.
  committed = kGroups;  // lets the queuer finish after a split
  queuer.join();
  EXPECT_EQ(split, 0);
  // Writes anything still queued so the final check sees the last group.
  EXPECT_EQ(store->WriteBatch(), "");
  const Rows rows = FileRows(DbPath());
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  // Every row ends at the last group's value, 10.
  for (const auto& [name, balance] : rows) EXPECT_EQ(balance, std::to_string(kGroups)) << name;
}

TEST_F(QueuedStoreTest, FlushWaitsUntilWhatWasQueuedIsCommitted) {
  auto store = OpenStore();
  // Holding the lock keeps the writer from committing yet.
  auto held = store->LockDatabase();  // the writer cannot write yet
  for (int i = 0; i < 50; ++i) store->Queue("PlayerAdd", {"p" + std::to_string(i), std::to_string(i)});
  auto flushed = std::async(std::launch::async, [&] { store->Flush(); });
  // Flush is still waiting 300 ms later because nothing could be committed.
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  held.unlock();
  // After the lock is released, Flush returns with all 50 rows on disk.
  ASSERT_EQ(flushed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(store->QueueSize(), 0u);
  EXPECT_EQ(FileRows(DbPath()).size(), 50u);

  // Flushes from several threads at once each see their own rows on disk.
  auto flushAndCheck = [&](const std::string& prefix) {
    // Each thread queues one row, flushes and checks that the file holds it, 20 times over.
    for (int i = 0; i < 20; ++i) {
      store->QueueGroup({{"PlayerAdd", {prefix + std::to_string(i), "1"}}});
      store->Flush();
      if (!FileRows(DbPath()).contains(prefix + std::to_string(i))) return false;
    }
    return true;
  };
  auto other = std::async(std::launch::async, flushAndCheck, "x");
  EXPECT_TRUE(flushAndCheck("y"));
  EXPECT_TRUE(other.get());
  // Concurrent flushes leave the writer running.
  EXPECT_TRUE(store->WriterRunning());
}

TEST_F(QueuedStoreTest, FlushReturnsOnceTheWriterHasEnded) {
  {
    auto store = OpenStore();
    store->Queue("PlayerAdd", {"amy", "1"});
    // The duplicate key makes the writer fail, which ends it.
    store->Queue("PlayerAdd", {"amy", "2"});  // duplicate key
    auto flushed = std::async(std::launch::async, [&] { store->Flush(); });
    // Flush returns although the second request was never committed.
    ASSERT_EQ(flushed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(store->WriteFailed());
    EXPECT_FALSE(store->WriterRunning());
    EXPECT_EQ(FileRows(DbPath()), (Rows{{"amy", "1"}}));
    EXPECT_EQ(store->QueuedRequests(), (std::vector<TDbRequest>{{"PlayerAdd", {"amy", "2"}}}));
    store->Queue("PlayerAdd", {"bob", "2"});
    // With no writer, Flush returns without writing, so both requests stay queued.
    store->Flush();  // the writer is gone: returns at once
    EXPECT_EQ(store->QueueSize(), 2u);
  }
  auto stopped = OpenStoreWithoutWriter();
  stopped->Queue("PlayerAdd", {"cid", "3"});
  // The same holds for a writer that was stopped on purpose.
  stopped->Flush();
  EXPECT_EQ(stopped->QueueSize(), 1u);
}

TEST_F(QueuedStoreTest, QueuingNeverWaitsForTheDatabaseLock) {
  auto store = OpenStoreWithoutWriter();
  // Holds the lock as a running batch does.
  auto held = store->LockDatabase();  // as a batch in progress would
  auto queued = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10; ++i) store->Queue("PlayerAdd", {"p" + std::to_string(i), "1"});
  });
  // Queuing completes while the lock is held, so it does not take that lock.
  EXPECT_EQ(queued.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  held.unlock();
  // The queued rows are written once the lock is free.
  EXPECT_EQ(store->WriteBatch(), "");
  EXPECT_EQ(FileRows(DbPath()).size(), 10u);
}

// The first scope creates the file; its version is then changed with a direct handle.
TEST_F(QueuedStoreTest, WrongVersionKeepsTheStoreShut) {
  { OpenStoreWithoutWriter(); }
  {
    TDatabase db(DbPath(), TDatabase::OpenMode::kExisting);
    db.Exec("UPDATE Meta SET Value = '6.00'");
  }
  const std::string before = ReadFileBytes(DbPath());
  {
    TPlayersStore store(log_);
    EXPECT_EQ(store.Open(dir_.Path()), "Unexpected Accounts.db version found: 6.00");
    EXPECT_FALSE(store.DBReady());
    // A refused version starts no writer.
    EXPECT_FALSE(store.WriterRunning());
    store.Queue("PlayerAdd", {"amy", "1"});
    store.QueueGroup({{"PlayerAdd", {"bob", "2"}}});
    // Queue and QueueGroup drop requests on a shut store rather than keeping them.
    EXPECT_EQ(store.QueueSize(), 0u);
    // Flush, WriteBatch, Vacuum and Read all return without touching the file.
    store.Flush();
    EXPECT_EQ(store.WriteBatch(), "");
    EXPECT_EQ(store.Vacuum(), "Accounts.db not open");
    EXPECT_FALSE(store.Read([](TDatabase&) {}));
  }
  EXPECT_EQ(ReadFileBytes(DbPath()), before);
}

TEST_F(QueuedStoreTest, UnknownStatementIsRefusedAtOnce) {
  auto store = OpenStoreWithoutWriter();
  // Single requests are checked against the statement names as they are queued.
  EXPECT_THROW(store->Queue("NoSuchStatement", {}), std::invalid_argument);
  EXPECT_EQ(store->QueueSize(), 0u);
}

TEST_F(QueuedStoreTest, VacuumAndRead) {
  auto store = OpenStoreWithoutWriter();
  store->Queue("PlayerAdd", {"amy", "1"});
  store->WriteBatch();
  EXPECT_EQ(store->Vacuum(), "");
  int count = 0;
  // Read runs the callback with the store's database and returns true when it did so.
  EXPECT_TRUE(store->Read([&](TDatabase& db) {
    TStatement st = db.Prepare("SELECT COUNT(*) FROM Players");
    ASSERT_TRUE(st.NextRow());
    count = static_cast<int>(st.ColumnInt(0));
  }));
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace vl
