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

#include "web/http/http_hooks.h"
#include "web/http/mem_files.h"
#include "web/http/routes.h"
#include "web/ws/ws_server.h"

namespace vl {

class TSystem {
 public:
  TSystem();
  ~TSystem();
  TSystem(const TSystem&) = delete;
  TSystem& operator=(const TSystem&) = delete;

  // The web front: the servable files and the hooks of the routes that other
  // subsystems answer.
  TWebFiles webFiles;
  THttpHooks httpHooks;
  THttpFront HttpFront() { return {webFiles, httpHooks}; }
  // The WebSocket transport's session registries and session carriers.
  TWsFront wsFront;
};

}  // namespace vl
