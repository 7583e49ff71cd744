// HTTP API requests against the real server: AccountsGet and
// AccountsIncBalance per second, each benchmark thread on its own
// keep-alive connection (POST form bodies, plain-text answers).
//
//   build/bench/api_bench --benchmark_filter=Api
//
// The server (build/src/velloran7) runs with a temporary registry file and
// data folder on free loopback ports for the whole run. items_per_second is
// requests per second over all threads; the credits are booked for real
// (Accounts.db and PlayerData.db are written), so the figure includes the
// bookings' cost.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/helpers/hash.h"
#include "integration/server_process.h"
#include "web_http/web_client.h"

namespace {

using namespace vl::testing;

const std::string kPassword = "bench";

ServerProcess* Server() {
  static std::once_flag once;
  static std::unique_ptr<ServerProcess> server;
  std::call_once(once, [] {
    server = std::make_unique<ServerProcess>();
    std::filesystem::create_directories(server->DataFolder());
    ExecSql(server->DataFolder() + "System.db",
            "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"
            "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);"
            "INSERT INTO Settings VALUES ('AutoStart', 'Yes'), ('SiteName', 'Bench'), ('EnableAPI', 'Yes'),"
            "('KeepAlive', 'Yes'), ('LogAPI', 'No'), ('APIHash', '" +
                vl::SaltedHash(kPassword, "0A1B2C3D") + "');");
    if (!server->Start()) {
      server.reset();
      return;
    }
    TRawClient client(server->HttpPort());
    const std::string body = "Command=AccountsAdd&Password=" + kPassword +
                             "&Player=bench&PW=pw&Email=bench%40example.com";
    client.Send("POST /api HTTP/1.1\r\nHost: b\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    ReadHttpReply(client);
  });
  return server.get();
}

void Requests(benchmark::State& state, const std::string& body) {
  ServerProcess* server = Server();
  if (server == nullptr) {
    state.SkipWithError("the server did not start");
    return;
  }
  TRawClient client(server->HttpPort());
  const std::string request =
      "POST /api HTTP/1.1\r\nHost: b\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  for (auto _ : state) {
    client.Send(request);
    auto reply = ReadHttpReply(client);
    if (!reply || reply->body.rfind("Result=Ok", 0) != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ApiAccountsGet(benchmark::State& state) {
  Requests(state, "Command=AccountsGet&Password=" + kPassword + "&Player=bench");
}
BENCHMARK(BM_ApiAccountsGet)->ThreadRange(1, 16)->UseRealTime();

void BM_ApiAccountsIncBalance(benchmark::State& state) {
  Requests(state, "Command=AccountsIncBalance&Password=" + kPassword + "&Player=bench&Amount=0.01");
}
BENCHMARK(BM_ApiAccountsIncBalance)->ThreadRange(1, 16)->UseRealTime();

}  // namespace
