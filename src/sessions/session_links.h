#pragma once
// What the sessions lend to the layers below them: the accounts' callbacks
// and session look-ups, and the custom avatar files the web server serves.
//
// Use: once per server by the wiring. Threading: the hooks are called from
// any thread and keep no state of their own.

namespace vl {

class TAccountsManager;
class THttpHooks;

// Installs both: the hooks on the accounts, the avatars (read from those
// accounts, which must outlive the HTTP hooks' use) on the given HTTP
// front's hooks.
void InstallSessionLinks(THttpHooks& http, TAccountsManager& accounts);

}  // namespace vl
