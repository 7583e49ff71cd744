#pragma once
// Runs a small Python test server (a script beside the test) on a free
// loopback port: the script prints "PORT n" once it listens and records what
// it receives to a file. The server is stopped, by its process id, when the
// object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vl::testing {

class PythonTestServer {
 public:
  // what names the server in errors ("the SMTP test server").
  PythonTestServer(const std::filesystem::path& script, const std::filesystem::path& recordFile,
                   std::vector<std::string> extraArgs, std::string what)
      : what_(std::move(what)) {
    // Debian's python3, which has the packages the scripts use.
    std::vector<std::string> args = {"/usr/bin/python3", script.string(), "--record", recordFile.string()};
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
      throw std::runtime_error("cannot start " + what_);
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

  ~PythonTestServer() { Stop(); }
  PythonTestServer(const PythonTestServer&) = delete;
  PythonTestServer& operator=(const PythonTestServer&) = delete;

  int Port() const { return port_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Waits for the "PORT n" line.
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
    if (text.rfind("PORT ", 0) != 0) throw std::runtime_error(what_ + " did not start: " + text);
    return std::stoi(text.substr(5));
  }

  std::string what_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vl::testing
