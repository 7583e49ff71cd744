// The service start in this process, from a registry file: every listener
// bound once per address of LocalIP, and a KeepAlive change made through the
// settings while the service runs reaching the HTTP listeners at once.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/settings/settings_table.h"
#include "service/registry_file.h"
#include "service/server.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

// A connected socket to address:port, or -1.
int Connect(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Accepts(const std::string& address, int port) {
  const int fd = Connect(address, port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

// The "Connection" header of the answer to one HTTP/1.1 request that asks
// for keep-alive.
std::string ConnectionHeader(const std::string& address, int port) {
  const int fd = Connect(address, port);
  if (fd < 0) return "(no connection)";
  const std::string request = "GET /admin HTTP/1.1\r\nHost: " + address + "\r\nConnection: keep-alive\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  const auto at = head.find("\r\nConnection: ");
  if (at == std::string::npos) return "(none)";
  const auto start = at + 14;
  return head.substr(start, head.find("\r\n", start) - start);
}

// A registry file in the folder for a service on free loopback ports.
std::string WriteRegistry(const TempFolder& folder, int http, int ws, const std::string& localIP) {
  TRegistryFile registry((folder / "registry.conf").string());
  registry.Set("DataFolder", (folder / "data").string());
  registry.Set("HTTPPort", std::to_string(http));
  registry.Set("WSPort", std::to_string(ws));
  registry.Set("LocalIP", localIP);
  registry.Save();
  return registry.Path();
}

TServiceOptions ManualStart(const std::string& registryPath) {
  TServiceOptions options;
  options.registryPath = registryPath;
  options.startArgs = {"ManualStart"};
  return options;
}

TEST(ServiceStart, ListenersBindEachLocalAddressAndFollowKeepAliveChanges) {
  TempFolder folder;
  const int http = FreeLoopbackPort(), ws = FreeLoopbackPort();
  TVelloran7 service(std::vector<std::shared_ptr<IServerPart>>{});
  std::string error;
  ASSERT_TRUE(service.ServiceStart(ManualStart(WriteRegistry(folder, http, ws, "127.0.0.1, 127.0.0.2")), error)) << error;

  for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
    EXPECT_TRUE(Accepts(address, http)) << address;
    EXPECT_TRUE(Accepts(address, ws)) << address;
  }
  EXPECT_FALSE(Accepts("127.0.0.3", http));
  EXPECT_FALSE(Accepts("127.0.0.3", ws));

  // KeepAlive is "No" by default; each change applies to the next answer.
  EXPECT_EQ(ConnectionHeader("127.0.0.2", http), "close");
  EXPECT_EQ(Settings().ChangeSetting(SysVar(vtKeepAlive), "Yes", TChangeSource::kConsole), "");
  EXPECT_EQ(ConnectionHeader("127.0.0.2", http), "keep-alive");
  EXPECT_EQ(ConnectionHeader("127.0.0.1", http), "keep-alive");
  EXPECT_EQ(Settings().ChangeSetting(SysVar(vtKeepAlive), "No", TChangeSource::kAPI), "");
  EXPECT_EQ(ConnectionHeader("127.0.0.1", http), "close");
  service.ServiceStop();
}

// The files a service opens at start are its own parts': a service that
// assembles no parts opens none of them, even after a whole server was
// wired, started and destroyed in the same process (its openers held that
// server's objects).
TEST(ServiceStart, AServiceOpensOnlyTheFilesOfItsOwnParts) {
  {
    TempFolder folder;
    TVelloran7 whole;
    std::string error;
    ASSERT_TRUE(whole.ServiceStart(ManualStart(WriteRegistry(folder, FreeLoopbackPort(), FreeLoopbackPort(), "127.0.0.1")),
                                   error))
        << error;
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / "RingGames.db"));
    whole.ServiceStop();
  }
  TempFolder folder;
  TVelloran7 bare(std::vector<std::shared_ptr<IServerPart>>{});
  std::string error;
  ASSERT_TRUE(
      bare.ServiceStart(ManualStart(WriteRegistry(folder, FreeLoopbackPort(), FreeLoopbackPort(), "127.0.0.1")), error))
      << error;
  for (const char* file : {"RingGames.db", "Tournaments.db", "Accounts.db", "PlayerData.db", "Blacklist.db"})
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / file)) << file;
  bare.ServiceStop();
}

}  // namespace
}  // namespace vl::testing
