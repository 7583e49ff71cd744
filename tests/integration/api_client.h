#pragma once
// The HTTP API for the integration tests: a server started online with the
// API enabled and its password stored, and one request per call over a new
// HTTP connection, answered in plain text or JSON.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/helpers/hash.h"
#include "integration/player_client.h"
#include "web_http/web_client.h"

namespace vl::testing {

inline const std::string kApiPassword = "api-secret";

using TApiParamList = std::vector<std::pair<std::string, std::string>>;

// Stores the settings with EnableAPI "Yes" and the API password (unless
// given) and starts the server online (StartOnlineWith).
inline void StartWithApi(ServerProcess& server, std::map<std::string, std::string> settings = {}) {
  settings.emplace("EnableAPI", "Yes");
  settings.emplace("APIHash", SaltedHash(kApiPassword, "0A1B2C3D"));
  StartOnlineWith(server, std::move(settings));
}

inline std::string UrlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One request to /api with Command, the parameters in order and the API
// password (JSON=Yes when json); the answer's body, or "" when none came.
inline std::string ApiCall(const ServerProcess& server, const std::string& command, const TApiParamList& params = {},
                           bool json = false) {
  std::string target = "/api?Command=" + UrlEncode(command) + "&Password=" + UrlEncode(kApiPassword);
  if (json) target += "&JSON=Yes";
  for (const auto& [name, value] : params) target += "&" + UrlEncode(name) + "=" + UrlEncode(value);
  const auto reply = HttpGet(server.HttpPort(), target);
  if (!reply) return {};
  EXPECT_EQ(reply->status, 200) << target;
  return reply->body;
}

// The name=value lines of a plain-text answer (CR LF each; the first line
// "Result=..." included); lines without "=" are skipped.
inline std::map<std::string, std::string> PlainFields(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find("\r\n", start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    if (const auto eq = line.find('='); eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    start = end + 2;
  }
  return out;
}

// One step of a scripted exchange: a command, its parameters, the form of
// the answer and the exact body expected.
struct TApiStep {
  std::string command;
  TApiParamList params;
  bool json = false;
  std::string expected;
};

// Runs the steps in order; each answer must be exactly the one expected.
inline void RunApiSteps(const ServerProcess& server, const std::vector<TApiStep>& steps) {
  for (const TApiStep& step : steps) {
    std::string described = step.command;
    for (const auto& [n, v] : step.params) described += " " + n + "=" + v;
    EXPECT_EQ(ApiCall(server, step.command, step.params, step.json), step.expected)
        << described << (step.json ? " (JSON)" : "");
  }
}

}  // namespace vl::testing
