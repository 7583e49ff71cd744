#pragma once
// What the sessions lend to the layers below them: the accounts' callbacks
// and session look-ups, and the custom avatar files the web server serves.

namespace vl {

class THttpHooks;

// Installs both, the avatars on the given HTTP front's hooks; the objects
// live for the whole process.
void InstallSessionLinks(THttpHooks& http);

}  // namespace vl
