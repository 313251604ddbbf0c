/*
 * Serves one string over HTTP from a background thread. The port is bound before the thread
 * starts, so url() is valid once the constructor returns.
 */
#include "support/FileServer.h"

#include <chrono>
#include <cstdint>

FileServer::FileServer(const std::string& path, const std::string& content) : content_(content) {
  server_.Get(path, [this](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(content_.size(), "application/octet-stream",
                                  [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                    return sink.write(content_.data() + offset, length);
                                  });
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits up to 5000 steps of a millisecond for the server to run, so that a test's first request
  // finds it listening.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FileServer::~FileServer() {
  server_.stop();
  thread_.join();
}

std::string FileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The seed is fixed, so equal lengths give equal bytes, and a shorter pattern is a prefix of a
// longer one.
std::string patternOfLength(size_t length) {
  std::string content(length, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    content[i] = static_cast<char>(state >> 24);
  }
  return content;
}
