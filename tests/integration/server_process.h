#pragma once
// Runs the real velloran7 binary for a test: a temporary data folder and
// registry file, free loopback ports, SIGTERM to stop.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vl::testing {

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A loopback TCP port nobody listens on right now.
int FreePort();
// True when something accepts connections on 127.0.0.1:port.
bool PortOpen(int port);
// True when something accepts connections on address:port (IPv4).
bool PortOpenOn(const std::string& address, int port);
std::string ReadFile(const std::string& path);
// Waits until pred() holds or the time runs out.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit);

class ServerProcess {
 public:
  // Prepares a registry file whose data folder lies in a new temp folder,
  // with HTTP and WS on free loopback ports.
  ServerProcess();
  ~ServerProcess();

  // Extra registry values (before Start).
  void SetRegistry(const std::string& name, const std::string& value) { registry_[name] = value; }
  void WriteRegistry();

  // Starts the binary; waits until it says it is running or has exited.
  // Returns true when it runs.
  bool Start(const std::vector<std::string>& startArgs = {});
  // SIGTERM and wait; returns the exit code (-signal when killed).
  int Stop();
  void Kill();
  // Waits for the process to end by itself; the exit code or -1 on time-out.
  int WaitExit(std::chrono::milliseconds limit);
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  const std::string& DataFolder() const { return dataFolder_; }
  const std::string& RegistryPath() const { return registryPath_; }
  std::string Stdout() const;
  std::string Stderr() const;
  // Today's error, event and lobby chat log text.
  std::string ErrorLog() const;
  std::string EventLog() const;
  std::string LobbyChatLog() const;
  int HttpPort() const { return httpPort_; }
  int WsPort() const { return wsPort_; }

 private:
  // True once the process has ended (its exit code is then kept).
  bool Reaped();

  TempDir dir_;
  std::string dataFolder_, registryPath_;
  std::map<std::string, std::string> registry_;
  int httpPort_ = 0, wsPort_ = 0;
  pid_t pid_ = -1;
  int exitCode_ = 0;
};

// Runs SQL on a database file; throws with SQLite's message on failure.
void ExecSql(const std::string& dbPath, const std::string& sql);
// The values of one SQLite query (all columns joined by "=" per row).
std::vector<std::string> QueryRows(const std::string& dbPath, const std::string& sql);

// Turns SSL on (before Start) with a new self-signed certificate and key
// made in certFolder, on two free ports; false when the certificate could
// not be made.
struct TTlsPorts {
  int https = 0;
  int wss = 0;
};
bool EnableTls(ServerProcess& server, const std::string& certFolder, TTlsPorts& ports);

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    struct timespec ts {0, 20'000'000};
    nanosleep(&ts, nullptr);
  }
  return pred();
}

}  // namespace vl::testing
