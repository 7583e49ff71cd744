#pragma once
// The server's object graph, built once. TSystem owns the subsystems' long-
// lived objects (registries, stores, runners) and is the only place they are
// created; every other piece of the server is handed the objects it uses
// (constructor parameters, the parameters of the function that binds its
// handlers, or one small context struct per subsystem) instead of reaching
// for a process-wide accessor.
//
// Use: TVelloran7 builds one TSystem before it wires the parts and keeps it
// until after the service has stopped; members are declared in the order
// they may refer to each other (a member may hold references to the ones
// above it only), so destruction runs from the users to what they use.
//
// Threading: built and torn down on the thread that owns TVelloran7, while
// nothing runs; the objects' own contracts hold once the service runs.

#include "integration/mail/email_lists.h"
#include "sessions/session_work.h"
#include "web/connect/blacklist.h"
#include "web/connect/connect_data.h"
#include "web/connect/invalid_logins.h"

namespace vl {

class TSystem {
 public:
  TSystem();
  ~TSystem();
  TSystem(const TSystem&) = delete;
  TSystem& operator=(const TSystem&) = delete;

  // ---- Connections and logins.
  // The raw HTTP and WS connections: admission, counts and sweeps.
  TConnectData connects;
  // The bad-password block and the pacing of password checks by address.
  TInvalidLogins invalidLogins;
  TPasswordPacing passwordPacing;
  // Blacklist.db and EMailLists.db, loaded at service start.
  TBlacklist blacklist;
  TEMailLists emailLists;
  // The sessions' delayed answers and their e-mail sender. Their calls use
  // the objects above, so they stop (dropping what still waits) first.
  TSessionWork delayWork{"VL_Delay"};
  TSessionWork mailWork{"VL_SessionMail"};

  TLoginGuards LoginGuards() { return {invalidLogins, passwordPacing}; }
};

}  // namespace vl
