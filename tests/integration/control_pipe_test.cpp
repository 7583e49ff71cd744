// The control pipe of the running binary over its real socket: the debug
// reply to the asking client only, requests that get no answer, the status
// broadcast while offline, a second instance on the same data folder, and a
// socket file left behind by a killed process.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>

#include "core/helpers/json.h"
#include "integration/server_process.h"

namespace vl::testing {
namespace {

using namespace std::chrono_literals;

// One client of the pipe: whole packets out and in.
class TPipeClient {
 public:
  explicit TPipeClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TPipeClient() { close(fd_); }
  bool Connected() const { return connected_; }

  bool Send(const std::string& message) {
    return send(fd_, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
  }
  // The next packet, read whole; nullopt when none came in time.
  std::optional<std::string> Next(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    const ssize_t size = recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size <= 0) return std::nullopt;
    std::string packet(static_cast<std::size_t>(size), '\0');
    if (recv(fd_, packet.data(), packet.size(), 0) != size) return std::nullopt;
    return packet;
  }
  // The next message of that Command, others skipped; empty when none came.
  TNameValues Await(const std::string& command, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
      const auto packet = Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
      if (!packet) break;
      TNameValues m = ReadJsonObject(*packet, true);
      if (m.Value("Command") == "\"" + command + "\"") return m;
    }
    return {};
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ControlPipeIT : public ::testing::Test {
 protected:
  std::string PipePath() const { return server_.DataFolder() + "Velloran7Pipe"; }
  ServerProcess server_;
};

TEST_F(ControlPipeIT, DebugToTheAskerOnlyAndStatusToEveryClient) {
  ASSERT_TRUE(server_.Start({"ManualStart"})) << server_.Stderr();
  TPipeClient asker(PipePath()), other(PipePath());
  ASSERT_TRUE(asker.Connected());
  ASSERT_TRUE(other.Connected());

  // Neither of the first three is answered: the first reply is the debug's.
  // The last request is larger than any usual socket buffer read.
  ASSERT_TRUE(asker.Send(R"({"Command":"Status"})"));
  ASSERT_TRUE(asker.Send("not a json object"));
  ASSERT_TRUE(asker.Send(R"({"Note":"no command"})"));
  ASSERT_TRUE(asker.Send(R"({"command":"debug","Pad":")" + std::string(100'000, 'x') + "\"}"));
  std::optional<std::string> first;
  do {
    first = asker.Next(5s);
  } while (first && first->find(R"({"Command":"Status",)") == 0);
  ASSERT_TRUE(first);
  const TNameValues reply = ReadJsonObject(*first);
  EXPECT_EQ(reply.Value("Command"), "Debug");
  const std::string report = reply.Value("Report");
  EXPECT_EQ(report.find("vl version         : 7.31-32\r\n"), 0u) << report;
  for (const char* part : {"VL_GUI", "VL_AdminTimer", "Open descriptors", "Memory", "Process uptime"})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  EXPECT_TRUE(other.Await("Debug", 1s).empty());

  // The status after the next refresh (every ten seconds), to both.
  for (TPipeClient* client : {&other, &asker}) {
    const TNameValues status = client->Await("Status", 15s);
    std::vector<std::string> names;
    for (const auto& [name, value] : status) names.push_back(name);
    ASSERT_EQ(names, (std::vector<std::string>{"Command", "Running", "Memory", "Threads", "CPU", "UpTime"}));
    EXPECT_EQ(status.Value("Running"), "\"No\"");
    EXPECT_EQ(status.Value("UpTime"), "\"\"");
    EXPECT_GT(std::stoll(status.Value("Memory")), 0);
    EXPECT_GT(std::stoi(status.Value("Threads")), 3);
    EXPECT_TRUE(std::regex_match(status.Value("CPU"), std::regex(R"(\d+\.\d)"))) << status.Value("CPU");
  }
  ASSERT_EQ(server_.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(PipePath()));
}

TEST_F(ControlPipeIT, SecondInstanceGoesOnWithoutAndStaleSocketIsTakenOver) {
  const std::string refused = "Named Pipe server could not be started";
  auto debugAnswered = [&] {
    TPipeClient client(PipePath());
    return client.Connected() && client.Send(R"({"Command":"Debug"})") && !client.Await("Debug", 5s).empty();
  };
  ASSERT_TRUE(server_.Start({"ManualStart"})) << server_.Stderr();
  {
    ServerProcess second;
    second.SetRegistry("DataFolder", server_.DataFolder());
    second.WriteRegistry();
    ASSERT_TRUE(second.Start({"ManualStart"})) << second.Stderr();
    EXPECT_TRUE(WaitFor([&] { return Count(server_.ErrorLog(), refused) == 1; }, 5s)) << server_.ErrorLog();
    EXPECT_EQ(second.Stop(), 0);
  }
  // The second instance's stop left the first one's socket alone.
  EXPECT_TRUE(debugAnswered());

  // Killed, the process leaves its socket file; the next start takes it over.
  server_.Kill();
  ASSERT_TRUE(std::filesystem::exists(PipePath()));
  EXPECT_FALSE(TPipeClient(PipePath()).Connected());
  ASSERT_TRUE(server_.Start({"ManualStart"})) << server_.Stderr();
  EXPECT_TRUE(debugAnswered());
  EXPECT_EQ(Count(server_.ErrorLog(), refused), 1) << server_.ErrorLog();
}

}  // namespace
}  // namespace vl::testing
