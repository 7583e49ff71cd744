/*
 * Keeps one process-wide hooks pointer, swapped atomically, and hands out a do-nothing default
 * while none is installed.
 */
#include "accounts/account_hooks.h"

#include <atomic>

namespace vl {

namespace {
std::atomic<IAccountHooks*> g_hooks{nullptr};
}  // namespace

void SetAccountHooks(IAccountHooks* hooks) { g_hooks.store(hooks); }

IAccountHooks& AccountHooks() {
  // The base class's methods do nothing and return zero or empty, so callers never need a null
  // check.
  static IAccountHooks none;
  IAccountHooks* hooks = g_hooks.load();
  return hooks != nullptr ? *hooks : none;
}

}  // namespace vl
