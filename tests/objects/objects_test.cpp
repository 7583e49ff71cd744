/*
 * Tests VLObjectList, a keyed registry of shared objects whose lookups ignore letter case and hand
 * out counted VLRef holds, and the TGUIUpdate queues. TThing is a minimal VLObject that guards its
 * fields with the base's Lock. AddThing keeps a weak_ptr to each object, so a test can see exactly
 * when the list and its holders let the object go. Objects are found and held, marked Dying on
 * removal or Clear, hidden from new lookups, and freed on the last release. A threaded test checks
 * that this holds under contention.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/gui_update.h"
#include "core/objects/vl_object.h"
#include "ring/ring_update.h"

namespace vl {
namespace {

// Reads take Lock shared and Touch takes it exclusively, so readers can run alongside each other
// but never alongside a write.
class TThing : public VLObject {
 public:
  explicit TThing(std::string name) : name_(std::move(name)) {}
  std::string Name() const {
    std::shared_lock guard(Lock);
    return name_;
  }
  void Touch() {
    std::unique_lock guard(Lock);
    ++touches_;
  }
  int Touches() const {
    std::shared_lock guard(Lock);
    return touches_;
  }

 private:
  std::string name_;
  int touches_ = 0;
};

using TThings = VLObjectList<TThing>;

// The returned weak_ptr does not keep the object alive; its expired() shows when the last owner
// has let go. The EXPECT fails the calling test if the key is already taken.
std::weak_ptr<TThing> AddThing(TThings& list, const std::string& key) {
  auto thing = std::make_shared<TThing>(key);
  std::weak_ptr<TThing> watch = thing;
  EXPECT_TRUE(list.AddKeyObject(key, std::move(thing)));
  return watch;
}

TEST(VLObjectList, KeysIgnoreLetterCaseAndKeepKeyOrder) {
  TThings list;
  AddThing(list, "bravo");
  AddThing(list, "Alpha");
  AddThing(list, "Émile");
  AddThing(list, "charlie");
  // A duplicate in another letter case is refused, for non-ASCII letters as well.
  EXPECT_FALSE(list.AddKeyObject("ALPHA", std::make_shared<TThing>("other")));
  EXPECT_FALSE(list.AddKeyObject("éMILE", std::make_shared<TThing>("other")));
  // Keys come back in key order, each spelled as it was first added.
  EXPECT_EQ(list.GetKeyList(), (std::vector<std::string>{"Alpha", "bravo", "charlie", "Émile"}));
  EXPECT_EQ(list.Count(), 4);

  EXPECT_TRUE(list.IsObject("BRAVO"));
  auto found = list.GetKeyObject("ÉMILE");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Name(), "Émile");
  // The lookup counts one access, which stays counted while found holds the object.
  EXPECT_EQ(found->GetAccessCount(), 1);
  EXPECT_FALSE(list.GetKeyObject("delta"));

  auto second = list.GetIndexObject(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Name(), "bravo");
  // Indices outside 0..Count()-1 give an empty result.
  EXPECT_FALSE(list.GetIndexObject(4));
  EXPECT_FALSE(list.GetIndexObject(-1));

  // A rename keeps key order; a change of case alone is allowed, a taken key is not.
  EXPECT_TRUE(list.ResortObject(*second, "Zulu"));
  EXPECT_TRUE(list.ResortObject(*second, "zULU"));
  EXPECT_FALSE(list.ResortObject(*second, "alpha"));
  // Key order is by lower-cased code point: "é" sorts after "z".
  EXPECT_EQ(list.GetKeyList(), (std::vector<std::string>{"Alpha", "charlie", "zULU", "Émile"}));
  EXPECT_TRUE(list.OpenObject(*second));
}

TEST(VLObjectList, RemovalFreesOnTheLastRelease) {
  TThings list;
  auto watch = AddThing(list, "Table 1");
  VLRef<TThing> first = list.GetKeyObject("table 1");
  VLRef<TThing> second = list.GetKeyObject("TABLE 1");
  ASSERT_TRUE(first && second);
  // Two holds give an access count of 2.
  EXPECT_EQ(first->GetAccessCount(), 2);

  EXPECT_TRUE(list.RemoveKey("Table 1"));
  EXPECT_FALSE(list.RemoveKey("Table 1"));
  EXPECT_FALSE(list.IsObject("Table 1"));
  // Once removed, a still-held object can no longer be opened or held anew.
  EXPECT_FALSE(list.OpenObject(*first));
  EXPECT_FALSE(HoldObject(first.Shared()));
  // Release reports true only for the last holder, and that release frees the object.
  EXPECT_FALSE(first.Release());
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(second.Release());
  EXPECT_TRUE(watch.expired());

  // Nobody holds it: removal frees it at once.
  auto lone = AddThing(list, "Table 2");
  EXPECT_TRUE(list.RemoveKey("table 2"));
  EXPECT_TRUE(lone.expired());
}

TEST(VLObjectList, DyingObjectsAreNotHandedOut) {
  TThings list;
  AddThing(list, "a");
  AddThing(list, "b");
  {
    auto a = list.GetKeyObject("a");
    // Removal in progress: marked, entry not yet deleted.
    EXPECT_FALSE(a->FreeNow());
    EXPECT_TRUE(list.IsObject("a"));
    EXPECT_FALSE(list.GetKeyObject("a"));
    EXPECT_FALSE(list.GetIndexObject(0));
    EXPECT_EQ(list.Snapshot().size(), 1u);
    // RemoveObject reports whether an entry went away.
    EXPECT_TRUE(list.RemoveObject(*a));
    EXPECT_FALSE(list.RemoveObject(*a));
  }
  TThing never("never");
  // An object that was never listed gives false, but is still marked dying.
  EXPECT_FALSE(list.RemoveObject(never));
  EXPECT_TRUE(never.Dying());
}

TEST(VLObjectList, ClearLeavesHeldObjectsToTheirHolders) {
  TThings list;
  auto held = AddThing(list, "held");
  auto free = AddThing(list, "free");
  VLRef<TThing> ref = list.GetKeyObject("held");
  // Clear empties the list. The unheld object is freed at once; the held one survives, dying but
  // usable, until its holder releases it.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(free.expired());
  ASSERT_FALSE(held.expired());
  EXPECT_TRUE(ref->Dying());
  EXPECT_EQ(ref->Name(), "held");
  EXPECT_TRUE(ref.Release());
  EXPECT_TRUE(held.expired());
}

TEST(VLObjectList, SnapshotAndLockListSeeOneConsistentSet) {
  TThings list;
  for (const char* k : {"c", "a", "b"}) AddThing(list, k);
  std::vector<std::string> names;
  for (auto& ref : list.Snapshot()) names.push_back(ref->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // Nothing stays counted after the walk.
  EXPECT_EQ(list.GetKeyObject("a")->GetAccessCount(), 1);
  // LockList runs the callback on the entries while the list is locked and returns the callback's
  // result.
  const std::size_t n = list.LockList([](const auto& entries) { return entries.size(); });
  EXPECT_EQ(n, 3u);
}

// Adders, removers and holders race on a small key set. Every object must
// stay usable while held, be freed once nobody holds it, and the counts must
// come back to zero.
TEST(VLObjectList, ConcurrentAddRemoveAndLookup) {
  TThings list;
  constexpr int kKeys = 8;
  constexpr int kRounds = 4000;
  std::atomic<bool> go{false};
  std::atomic<int> writing{2};
  std::vector<std::weak_ptr<TThing>> made[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        const std::string key = "Key " + std::to_string((i + t) % kKeys);
        auto thing = std::make_shared<TThing>(key);
        std::weak_ptr<TThing> w = thing;
        // One writer adds keys already folded by FoldKey and the other adds them as given, so both
        // spellings must collide on the same entries.
        if (list.AddKeyObject(t ? key : FoldKey(key), std::move(thing))) made[t].push_back(w);
        // Removal keys are upper-cased to test case-blind removal under the race.
        list.RemoveKey("KEY " + std::to_string((i * 3 + t) % kKeys));
      }
      --writing;
    });
  }
  std::atomic<long> touches{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Readers go on while the writers run, so they meet the list in use
      // however the threads are scheduled on a loaded machine.
      for (int i = 0; i < kRounds || writing > 0; ++i) {
        if (auto ref = list.GetKeyObject("key " + std::to_string((i + t) % kKeys))) {
          ref->Touch();
          ++touches;
          EXPECT_GE(ref->GetAccessCount(), 1);
        }
        for (auto& ref : list.Snapshot()) EXPECT_FALSE(ref->Name().empty());
        if (auto ref = list.GetIndexObject(i % kKeys)) ref->Touch();
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();

  EXPECT_GT(touches.load(), 0);
  // Each count of 1 is the snapshot's own hold, so no reader left a hold behind.
  for (auto& ref : list.Snapshot()) EXPECT_EQ(ref->GetAccessCount(), 1);
  const int remaining = list.Count();
  int alive = 0;
  for (auto& v : made)
    for (auto& w : v) alive += !w.expired();
  // Live objects match the entries left, so every removed object was freed once nobody held it.
  EXPECT_EQ(alive, remaining);
  list.Clear();
  for (auto& v : made)
    for (auto& w : v) EXPECT_TRUE(w.expired());
}

// A Ref is dropped while the same Ref is still pending, unless a Del for that name came after it.
// Other commands are never merged, so nine adds leave 7 lines.
TEST(TGUIUpdate, RefIsCoalescedWhilePending) {
  TGUIUpdate q;
  q.QueueAdd("Ref", "bob");
  q.QueueAdd("Ref", "bob");
  q.QueueAdd("Ref", "amy");
  q.QueueAdd("Ref", "bob");
  q.QueueAdd("Del", "bob");
  q.QueueAdd("Ref", "bob");  // after a Del: queued again
  q.QueueAdd("Pause", "*");
  q.QueueAdd("Resume", "*");
  q.QueueAdd("Add", "x=y");
  EXPECT_EQ(q.QueueCount(), 7);

  const std::vector<TGUIUpdateLine> expected = {{"Ref", "bob"},   {"Ref", "amy"},    {"Del", "bob"}, {"Ref", "bob"},
                                                {"Pause", "*"},   {"Resume", "*"},  {"Add", "x=y"}};
  for (const auto& line : expected) {
    auto next = q.QueueNext();
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, line);
  }
  EXPECT_FALSE(q.QueueNext());

  // Once drained, the same Ref is queued again.
  q.QueueAdd("Ref", "bob");
  q.QueueAdd("Ref", "bob");
  EXPECT_EQ(q.QueueCount(), 1);
  q.QueueNext();
  q.QueueAdd("Ref", "bob");
  EXPECT_EQ(q.QueueCount(), 1);
}

TEST(TGUIUpdate, ProcessQueuesInDrainOrder) {
  // The game subsystems name their grids' queues; tournaments will name theirs.
  RingGamesUpdate();
  GUIUpdateQueue("TournamentsUpdate");
  std::vector<std::string> names;
  for (const auto& q : GUIUpdateQueues()) names.push_back(q.message);
  EXPECT_EQ(names, (std::vector<std::string>{"AccountsUpdate", "AdminConnectionsUpdate", "ConnectionsUpdate",
                                             "RingGamesUpdate", "TournamentsUpdate"}));
  EXPECT_EQ(&GUIUpdateQueues()[3].queue, &RingGamesUpdate());
}

}  // namespace
}  // namespace vl
