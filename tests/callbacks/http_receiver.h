#pragma once
// Runs http_receiver.py on a free loopback port for one test and reads back
// the POSTs it recorded. The server is stopped, by its process id, when the
// object goes.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

struct TReceivedPost {
  std::string path;
  std::string contentType;
  std::string userAgent;
  std::string body;
};

class HttpReceiver {
 public:
  // extraArgs: "--status", "500" and the like (see http_receiver.py).
  HttpReceiver(const std::filesystem::path& recordFile, std::vector<std::string> extraArgs = {})
      : record_(recordFile) {
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "http_receiver.py").string();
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
      throw std::runtime_error("cannot start the HTTP receiver");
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

  ~HttpReceiver() { Stop(); }
  HttpReceiver(const HttpReceiver&) = delete;
  HttpReceiver& operator=(const HttpReceiver&) = delete;

  std::string Url(const std::string& path = "/callback") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Every POST recorded so far, in order of arrival.
  std::vector<TReceivedPost> Posts() const {
    std::vector<TReceivedPost> posts;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      const TNameValues f = ReadJsonObject(line);
      posts.push_back({f.Value("path"), f.Value("contentType"), f.Value("userAgent"), f.Value("body")});
    }
    return posts;
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (auto& p : Posts()) bodies.push_back(p.body);
    return bodies;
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
    if (text.rfind("PORT ", 0) != 0) throw std::runtime_error("the HTTP receiver did not start: " + text);
    return std::stoi(text.substr(5));
  }

  std::filesystem::path record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback URL where nothing listens: a port the kernel handed out and
// that was closed again at once.
inline std::string ClosedPortUrl() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/callback";
}

}  // namespace vl::testing
