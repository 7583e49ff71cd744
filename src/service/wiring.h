#pragma once
// The system's assembly on one page. Every process-wide object that one
// subsystem installs for another (hooks, number sources, store openers,
// command handlers, the session registry) is installed here, in start-up
// order, and nowhere else; constructors and store openers only do their own
// work. A test assembles only the pieces it needs by calling the same
// installers itself.
//
// Threading: call before the service starts (from the thread that constructs
// TVelloran7); nothing here is safe to run while the service runs.

#include <memory>
#include <string>
#include <vector>

namespace vl {

class IServerPart;
class TSystem;

// What every service needs, whichever parts it runs with: the random
// source, the language texts of hand descriptions, the salt of passwords
// set through the settings.
void WireBasics();

// The whole system: installs every link between subsystems and returns the
// server parts, in the order their hooks run.
std::vector<std::shared_ptr<IServerPart>> WireSystem(TSystem& system);

class TVelloran7;
// The admin console's links to the service, its rights catalogue and
// profiles, its command table, its log feed and its two threads. Called by
// the service start once the stores are open, before the listeners.
// registryPath: the registry file the administrator's verifier is mirrored to.
void WireAdmin(TVelloran7& server, const std::string& registryPath);

// The HTTP API as the web front's API hook. registryPath: the registry file
// whose "RebootCommand" SystemReboot runs (none: SystemReboot is refused).
void WireApi(TVelloran7& server, const std::string& registryPath);

}  // namespace vl
