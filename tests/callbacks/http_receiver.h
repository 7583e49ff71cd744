#pragma once
// Runs http_receiver.py on a free loopback port for one test and reads back
// the POSTs it recorded. The server is stopped, by its process id, when the
// object goes.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/helpers/json.h"
#include "python_server.h"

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
      : record_(recordFile),
        server_(std::filesystem::path(VL_TESTS_DIR "/callbacks") / "http_receiver.py", recordFile, std::move(extraArgs),
                "the HTTP receiver") {}

  HttpReceiver(const HttpReceiver&) = delete;
  HttpReceiver& operator=(const HttpReceiver&) = delete;

  std::string Url(const std::string& path = "/callback") const {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + path;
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
  std::filesystem::path record_;
  PythonTestServer server_;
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
