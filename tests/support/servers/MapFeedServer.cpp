#include "support/servers/MapFeedServer.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

MapFeedServer::MapFeedServer() {
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request.target);
    auto file = files_.find(request.path);
    if (file == files_.end()) {
      response.status = 404;
      return;
    }
    // Streamed from the stored body: large files are not copied per request.
    std::shared_ptr<const std::string> body = file->second;
    // httplib takes a provider of 0 bytes for a stream of unknown length and
    // never ends it.
    if (body->empty()) {
      response.set_content("", "application/xml");
      return;
    }
    response.set_content_provider(body->size(), "application/xml",
                                  [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                    return sink.write(body->data() + offset, length);
                                  });
  });
  // httplib gives up on a send after 5 s; a client on two busy cores (or
  // under Wine) may read a large body slower than that, and then a fixture,
  // not the program, would cut it. The program's own limit is a minute.
  server_.set_write_timeout(60, 0);
  server_.set_read_timeout(60, 0);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int attempt = 0; attempt < 5000 && !server_.is_running(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

MapFeedServer::~MapFeedServer() {
  server_.stop();
  thread_.join();
}

std::string MapFeedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void MapFeedServer::setFile(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::make_shared<const std::string>(body);
}

void MapFeedServer::removeFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
}

std::vector<std::string> MapFeedServer::takeRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(requests_);
  return taken;
}

std::string patternOfLength(size_t length) {
  std::string content(length, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    content[i] = static_cast<char>(state >> 24);
  }
  return content;
}
