/*
 * Runs the server binary as a child process for integration tests, inside a private temporary
 * folder with its own registry file and loopback ports, and gives tests its output, its dated logs
 * and direct SQL access to its database files. The registry map is filled at construction and
 * written to disk by the first Start that finds no file. Start forks and execs the binary, then
 * waits until it reports running or has exited. pid_ is the shared state: positive while a child
 * is known to run, -1 once it has been reaped. At that point exitCode_ holds the exit status, or
 * the negated signal number.
 */
#include "integration/server_process.h"
#include "web_http/tls_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vl::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer; a
// failure throws rather than leaving an empty path.
TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vl-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps removal failures from throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back
// before the socket is closed and the number handed to the server.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool PortOpen(int port) { return PortOpenOn("127.0.0.1", port); }

// A probe: true only when a TCP connect to the address and port succeeds at this moment.
bool PortOpenOn(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both ports are picked once per object, so every restart of the same server listens on the same
// numbers.
ServerProcess::ServerProcess() {
  dataFolder_ = dir_.Path() + "/data/";
  registryPath_ = dir_.Path() + "/registry.conf";
  httpPort_ = FreePort();
  wsPort_ = FreePort();
  registry_["DataFolder"] = dataFolder_;
  registry_["HTTPPort"] = std::to_string(httpPort_);
  registry_["WSPort"] = std::to_string(wsPort_);
  registry_["LocalIP"] = "127.0.0.1";
}

ServerProcess::~ServerProcess() {
  // A child still running when the test ends is killed and reaped, so no server outlives its test.
  if (pid_ > 0) Kill();
}

void ServerProcess::WriteRegistry() {
  std::ofstream out(registryPath_, std::ios::binary | std::ios::trunc);
  for (const auto& [name, value] : registry_) out << name << "=" << value << "\n";
}

bool ServerProcess::Start(const std::vector<std::string>& startArgs) {
  // Only a missing registry is written, so a restart reuses the file already on disk.
  if (!fs::exists(registryPath_)) WriteRegistry();
  std::vector<std::string> args = {VELLORAN7_BINARY, "--registry", registryPath_};
  args.insert(args.end(), startArgs.begin(), startArgs.end());
  const std::string outPath = dir_.Path() + "/stdout.txt", errPath = dir_.Path() + "/stderr.txt";
  // Start from empty output files so an earlier run's text is never read.
  std::ofstream(outPath, std::ios::trunc).close();
  std::ofstream(errPath, std::ios::trunc).close();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // In the child, stdout and stderr go to the output files before execv; if execv fails the child
  // exits with 127 at once.
  if (pid_ == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Ready means stdout shows "is running"; a child that exits during startup ends the wait early,
  // and pid_ is then -1, so Start returns false.
  const bool ok = WaitFor([&] { return Stdout().find("is running") != std::string::npos || Reaped(); },
                          std::chrono::seconds(30));
  return ok && pid_ > 0;
}

bool ServerProcess::Reaped() {
  int status = 0;
  if (pid_ <= 0) return true;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // A signal death is stored negated, so a child ended by SIGTERM (15) yields -15.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  pid_ = -1;
  return true;
}

int ServerProcess::WaitExit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return exitCode_;
  const bool ended = WaitFor([&] { return Reaped(); }, limit);
  // -1 means the child had not ended within the limit and is still running.
  return ended ? exitCode_ : -1;
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return exitCode_;
  kill(pid_, SIGTERM);
  const int code = WaitExit(std::chrono::seconds(30));
  // A child that ignores SIGTERM for 30 s is killed, but the caller still gets -1 as the sign of
  // that timeout.
  if (code == -1 && pid_ > 0) Kill();
  return code;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  exitCode_ = -SIGKILL;
  pid_ = -1;
}

std::string ServerProcess::Stdout() const { return ReadFile(dir_.Path() + "/stdout.txt"); }
std::string ServerProcess::Stderr() const { return ReadFile(dir_.Path() + "/stderr.txt"); }

namespace {
// Reads the prefix followed by the local date as YYYY-MM-DD plus .txt from the Logs folder; a
// missing file reads as empty.
std::string TodayLog(const std::string& folder, const char* prefix) {
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d", &lt);
  return ReadFile(folder + "Logs/" + prefix + name + ".txt");
}
}  // namespace

std::string ServerProcess::ErrorLog() const { return TodayLog(dataFolder_, "ErrorLog"); }
std::string ServerProcess::EventLog() const { return TodayLog(dataFolder_, "EventLog"); }
std::string ServerProcess::LobbyChatLog() const { return TodayLog(dataFolder_, "LobbyChat"); }

void ExecSql(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + dbPath);
  }
  sqlite3_busy_timeout(db, 5000);  // the server's writer may hold the file for a moment
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  const std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

std::vector<std::string> QueryRows(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  // Read-only, so a query never writes to the server's files.
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + dbPath);
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(msg);
  }
  // Each row becomes one string with its columns joined by "=" and NULL as empty; for example,
  // columns "Amy" and NULL give "Amy=".
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) row += "=";
      const auto* t = sqlite3_column_text(st, c);
      row += t ? reinterpret_cast<const char*>(t) : "";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

}  // namespace vl::testing

namespace vl::testing {

// Returns false before touching the registry if the certificate cannot be made; otherwise it
// enables SSL on two fresh ports, with key.pem and cert.pem taken from the folder.
bool EnableTls(ServerProcess& server, const std::string& certFolder, TTlsPorts& ports) {
  if (!MakeSelfSignedCert(certFolder)) return false;
  ports.https = FreePort();
  ports.wss = FreePort();
  server.SetRegistry("SSL", "Yes");
  server.SetRegistry("HTTPSPort", std::to_string(ports.https));
  server.SetRegistry("WSSPort", std::to_string(ports.wss));
  server.SetRegistry("SSLKey", certFolder + "/key.pem");
  server.SetRegistry("SSLCert", certFolder + "/cert.pem");
  return true;
}

}  // namespace vl::testing
