#include "support/servers/AnsweringServer.h"

#include <chrono>
#include <utility>

AnsweringServer::AnsweringServer(std::string body) : body_(std::move(body)) {
  server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
    ++requests_;
    response.set_content(body_, "application/xml-dtd");
  });
  // httplib gives up on a send after 5 s; a client on two busy cores (or
  // under Wine) may read a large body slower than that, and then a fixture,
  // not the program, would cut it. The program's own limit is a minute.
  server_.set_write_timeout(60, 0);
  server_.set_read_timeout(60, 0);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  serving_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() before the thread is listening does nothing, and join() would
  // then wait for ever: a short test on a busy machine gets there first.
  for (int attempt = 0; attempt < 5000 && !server_.is_running(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

AnsweringServer::~AnsweringServer() {
  server_.stop();
  if (serving_.joinable()) serving_.join();
}

std::string AnsweringServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}
