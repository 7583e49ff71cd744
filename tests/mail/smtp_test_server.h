#pragma once
// Runs smtp_server.py (Debian's aiosmtpd) on a free loopback port for one
// test and reads back what it recorded. The server is stopped, by its
// process id, when the object goes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/helpers/json.h"
#include "python_server.h"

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
      : record_(recordFile),
        server_(std::filesystem::path(VL_TESTS_DIR "/mail") / "smtp_server.py", recordFile, std::move(extraArgs),
                "the SMTP test server") {}

  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int Port() const { return server_.Port(); }
  std::string PortText() const { return std::to_string(server_.Port()); }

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
  std::filesystem::path record_;
  PythonTestServer server_;
};

}  // namespace vl::testing
