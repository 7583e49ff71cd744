#pragma once
// Test-only controls, off unless the environment variable
// VELLORAN_TEST_CLOCK is set (to anything but "" or "0") when the service
// starts. The process then runs on a manual clock that starts at the real
// time and moves only when a test says so, and player clients may send
//
//     {"Response":"TestControl","ID":...,"PNum":...,
//      "Advance":<ms>, "Sweep":"Yes", "Drop":"<session ID>"}
//
// Advance moves the clock forward, Sweep runs the inactive-session sweep,
// Drop closes that session's connection at once as a lost connection would
// end; then every connection gets a pass (so keep-alives go out) and the
// sender gets {"Command":"TestControl","Ticks":<tick count>}. Without the
// variable "TestControl" is an unknown command like any other.

namespace vl {

// Installs the manual clock and lists the TestControl command when the
// variable is set; true when it did. Once per process.
bool InstallTestControlFromEnvironment();

}  // namespace vl
