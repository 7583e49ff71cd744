#pragma once
// Shared objects and their keyed registries.
//
// A VLObject lives in a std::shared_ptr, so it lives while anyone holds it:
// removing it from its registry never frees it under another thread. On top
// of that each object counts the references handed out by its registry
// (AccessCount) and carries a Kill flag: once an object is removed no new
// reference is handed out, even while its entry may still be seen for an
// instant.
//
// The holding discipline: get a VLRef from the registry (GetKeyObject,
// GetIndexObject, Snapshot); an empty VLRef means the object is gone or
// going. Use it through its getters and setters, which take its Lock. The
// VLRef lets go when it goes out of scope, on every path out.
//
// Lock order: a registry's CS may be held while an object's CS is taken,
// never the other way round. Nothing here holds a registry's CS while
// taking an object's Lock, and no object is destroyed under a registry's CS.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl {

class VLObject {
 public:
  VLObject() = default;
  virtual ~VLObject() = default;
  VLObject(const VLObject&) = delete;
  VLObject& operator=(const VLObject&) = delete;

  // Counts one more holder unless the object is dying; false when dying.
  bool OpenObj();
  // Counts one holder less; true when that was the last holder of an object
  // that has been removed.
  bool ReleaseAndFree();
  // Marks the object dying; true when nobody holds it.
  bool FreeNow();
  int GetAccessCount() const;
  // The Kill flag: removed from its registry, never handed out again.
  bool Dying() const;

 protected:
  // Guards the subclass's own fields: getters take it shared, setters
  // exclusive.
  mutable std::shared_mutex Lock;

 private:
  mutable std::mutex CS;  // AccessCount and Kill only
  int AccessCount = 0;
  bool Kill = false;
};

// One counted reference to a shared object; lets go when destroyed.
template <class T>
class VLRef {
 public:
  VLRef() = default;
  VLRef(VLRef&& other) noexcept : object_(std::move(other.object_)) {}
  VLRef& operator=(VLRef&& other) noexcept {
    if (this != &other) {
      Release();
      object_ = std::move(other.object_);
    }
    return *this;
  }
  VLRef(const VLRef&) = delete;
  VLRef& operator=(const VLRef&) = delete;
  ~VLRef() { Release(); }

  // Wraps a reference already counted with OpenObj.
  static VLRef Adopt(std::shared_ptr<T> object) {
    VLRef ref;
    ref.object_ = std::move(object);
    return ref;
  }

  T* get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  const std::shared_ptr<T>& Shared() const { return object_; }

  // Lets go now; true when this was the last holder of a removed object.
  bool Release() {
    if (!object_) return false;
    const bool last = object_->ReleaseAndFree();
    object_.reset();
    return last;
  }

 private:
  std::shared_ptr<T> object_;
};

// A counted reference to an object held elsewhere; empty when it is dying.
template <class T>
VLRef<T> HoldObject(std::shared_ptr<T> object) {
  if (!object || !object->OpenObj()) return {};
  return VLRef<T>::Adopt(std::move(object));
}

// A registry key compared without regard to letter case: the key lower-cased
// character by character (non-ASCII letters too).
std::string FoldKey(std::string_view key);

// A keyed registry kept in key order, keys compared without regard to letter
// case. The registry itself counts no reference: a registered object has
// AccessCount 0 until someone gets it.
template <class T>
class VLObjectList {
  static_assert(std::is_base_of_v<VLObject, T>);

 public:
  using TPtr = std::shared_ptr<T>;
  struct TEntry {
    std::string key;     // as given
    std::string folded;  // FoldKey(key), the sort order
    TPtr object;
  };

  VLObjectList() = default;
  VLObjectList(const VLObjectList&) = delete;
  VLObjectList& operator=(const VLObjectList&) = delete;

  bool IsObject(std::string_view key) const {
    std::lock_guard lock(CS);
    return FindLocked(FoldKey(key)) != KeyList.end();
  }

  // False, and nothing added, when the key (in any letter case) is taken.
  bool AddKeyObject(std::string_view key, TPtr object) {
    if (!object) return false;
    std::string folded = FoldKey(key);
    std::lock_guard lock(CS);
    auto it = LowerBound(folded);
    if (it != KeyList.end() && it->folded == folded) return false;
    KeyList.insert(it, TEntry{std::string(key), std::move(folded), std::move(object)});
    return true;
  }

  // The object with a reference taken; empty when absent or dying.
  VLRef<T> GetKeyObject(std::string_view key) const {
    const std::string folded = FoldKey(key);
    std::lock_guard lock(CS);
    auto it = FindLocked(folded);
    if (it == KeyList.end()) return {};
    return Open(it->object);
  }

  // The object at that position in key order, with a reference taken.
  VLRef<T> GetIndexObject(int index) const {
    std::lock_guard lock(CS);
    if (index < 0 || static_cast<std::size_t>(index) >= KeyList.size()) return {};
    return Open(KeyList[static_cast<std::size_t>(index)].object);
  }

  // A reference to that object, only while it is still in the list.
  VLRef<T> OpenObject(const T& object) const {
    std::lock_guard lock(CS);
    auto it = FindObjectLocked(object);
    if (it == KeyList.end()) return {};
    return Open(it->object);
  }

  // Every key in key order.
  std::vector<std::string> GetKeyList() const {
    std::lock_guard lock(CS);
    std::vector<std::string> keys;
    keys.reserve(KeyList.size());
    for (const auto& e : KeyList) keys.push_back(e.key);
    return keys;
  }

  // References to every live object in key order, taken in one pass, so a
  // walk sees one consistent set and touches no object under the list's CS.
  std::vector<VLRef<T>> Snapshot() const {
    std::lock_guard lock(CS);
    std::vector<VLRef<T>> out;
    out.reserve(KeyList.size());
    for (const auto& e : KeyList) {
      if (auto ref = Open(e.object)) out.push_back(std::move(ref));
    }
    return out;
  }

  // Marks the object dying and deletes its entry; true when the key was found.
  bool RemoveKey(std::string_view key) {
    TPtr dropped;  // let go after the lock: the object may be freed here
    const std::string folded = FoldKey(key);
    std::lock_guard lock(CS);
    auto it = FindLocked(folded);
    if (it == KeyList.end()) return false;
    it->object->FreeNow();
    dropped = std::move(it->object);
    KeyList.erase(it);
    return true;
  }

  // Marks the object dying even when it is not (or no longer) in the list;
  // true when an entry was deleted.
  bool RemoveObject(T& object) {
    object.FreeNow();
    TPtr dropped;
    std::lock_guard lock(CS);
    auto it = FindObjectLocked(object);
    if (it == KeyList.end()) return false;
    dropped = std::move(it->object);
    KeyList.erase(it);
    return true;
  }

  // Moves the object's entry to a new key (a rename). False when the object
  // is not in the list or another object holds the new key; a change of
  // letter case alone is allowed.
  bool ResortObject(const T& object, std::string_view newKey) {
    std::string folded = FoldKey(newKey);
    std::lock_guard lock(CS);
    auto it = FindObjectLocked(object);
    if (it == KeyList.end()) return false;
    auto taken = FindLocked(folded);
    if (taken != KeyList.end() && taken != it) return false;
    TEntry entry = std::move(*it);
    KeyList.erase(it);
    entry.key = std::string(newKey);
    entry.folded = std::move(folded);
    KeyList.insert(LowerBound(entry.folded), std::move(entry));
    return true;
  }

  // Marks every object dying and empties the list. Objects nobody holds are
  // freed; held ones live on until their holders let go, with or without
  // force (force is kept for callers that know nobody holds them).
  void Clear(bool force = false) {
    (void)force;
    std::vector<TEntry> dropped;
    std::lock_guard lock(CS);
    for (auto& e : KeyList) e.object->FreeNow();
    dropped.swap(KeyList);
  }

  int Count() const {
    std::lock_guard lock(CS);
    return static_cast<int>(KeyList.size());
  }

  // Runs f(const std::vector<TEntry>&) while holding the list's CS, for
  // callers that must read several entries consistently. f must do list
  // work only: no object's Lock, no I/O.
  template <class F>
  decltype(auto) LockList(F&& f) const {
    std::lock_guard lock(CS);
    return std::forward<F>(f)(static_cast<const std::vector<TEntry>&>(KeyList));
  }

 private:
  using TIter = typename std::vector<TEntry>::iterator;
  using TConstIter = typename std::vector<TEntry>::const_iterator;

  static VLRef<T> Open(const TPtr& object) {
    if (!object->OpenObj()) return {};
    return VLRef<T>::Adopt(object);
  }
  TIter LowerBound(const std::string& folded) {
    return std::lower_bound(KeyList.begin(), KeyList.end(), folded,
                            [](const TEntry& e, const std::string& k) { return e.folded < k; });
  }
  TIter FindLocked(const std::string& folded) {
    auto it = LowerBound(folded);
    return (it != KeyList.end() && it->folded == folded) ? it : KeyList.end();
  }
  TConstIter FindLocked(const std::string& folded) const {
    return const_cast<VLObjectList*>(this)->FindLocked(folded);
  }
  TIter FindObjectLocked(const T& object) {
    return std::find_if(KeyList.begin(), KeyList.end(), [&](const TEntry& e) { return e.object.get() == &object; });
  }
  TConstIter FindObjectLocked(const T& object) const {
    return const_cast<VLObjectList*>(this)->FindObjectLocked(object);
  }

  mutable std::mutex CS;
  std::vector<TEntry> KeyList;
};

}  // namespace vl
