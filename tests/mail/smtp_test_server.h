#pragma once
// Runs smtp_server.py (Debian's aiosmtpd) on a free loopback port for one
// test and reads back what it recorded. The server is stopped, by its
// process id, when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/helpers/json.h"

extern char** environ;

namespace vl::testing {

struct SmtpEvent {
  std::string event;
  std::string session;
  TNameValues fields;
  std::string Field(std::string_view name) const { return fields.Value(name); }
};

class SmtpTestServer {
 public:
  // extraArgs: "--reject", "bad" and the like (see smtp_server.py).
  SmtpTestServer(const std::filesystem::path& recordFile, std::vector<std::string> extraArgs = {})
      : record_(recordFile) {
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "smtp_server.py").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, "--record", record_.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start the SMTP test server");
    }
    try {
      port_ = ReadPort(out[0]);
    } catch (...) {
      close(out[0]);
      Stop();
      throw;
    }
    close(out[0]);
  }

  ~SmtpTestServer() { Stop(); }
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int Port() const { return port_; }
  std::string PortText() const { return std::to_string(port_); }

  // Everything recorded so far, in order.
  std::vector<SmtpEvent> Events() const {
    std::vector<SmtpEvent> events;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      SmtpEvent e;
      e.fields = ReadJsonObject(line);
      e.event = e.fields.Value("event");
      e.session = e.fields.Value("session");
      events.push_back(std::move(e));
    }
    return events;
  }
  std::vector<SmtpEvent> Events(std::string_view kind) const {
    std::vector<SmtpEvent> out;
    for (auto& e : Events()) {
      if (e.event == kind) out.push_back(std::move(e));
    }
    return out;
  }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Waits for the "PORT n" line; the server prints it once it listens.
  int ReadPort(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find('\n') == std::string::npos) {
      using std::chrono::milliseconds;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    if (text.rfind("PORT ", 0) != 0) throw std::runtime_error("the SMTP test server did not start: " + text);
    return std::stoi(text.substr(5));
  }

  std::filesystem::path record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vl::testing
