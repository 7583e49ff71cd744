#pragma once
// An in-process listener for the web front's tests: an io_context with two
// threads and an acceptor on a free loopback port that hands every accepted
// socket to the function under test.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vl::testing {

class TTestServer {
 public:
  using tcp = boost::asio::ip::tcp;
  using TServe = std::function<void(tcp::socket)>;

  // address "::" listens dual-stack, as the service's "All" binding does.
  explicit TTestServer(TServe serve, const char* address = "127.0.0.1") : serve_(std::move(serve)), acceptor_(io_) {
    const tcp::endpoint ep(boost::asio::ip::make_address(address), 0);
    acceptor_.open(ep.protocol());
    if (ep.address().is_v6()) acceptor_.set_option(boost::asio::ip::v6_only(false));
    acceptor_.bind(ep);
    acceptor_.listen();
    Accept();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~TTestServer() {
    boost::asio::post(io_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
    });
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
      if (ec) return;
      serve_(std::move(socket));
      Accept();
    });
  }

  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_ =
      std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(io_.get_executor());
  TServe serve_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

}  // namespace vl::testing
