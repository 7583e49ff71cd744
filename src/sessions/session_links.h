#pragma once
// What the sessions lend to the layers below them: the accounts' callbacks
// and session look-ups, and the custom avatar files the web server serves.

namespace vl {

// Installs both; the objects live for the whole process.
void InstallSessionLinks();

}  // namespace vl
