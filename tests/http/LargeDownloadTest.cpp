#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/TempDir.h"

namespace {

// A well-behaved server streaming `content_` from memory.
class FileServer {
 public:
  explicit FileServer(const std::string& content) : content_(content) {
    server_.Get("/big.map", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(content_.size(), "application/octet-stream",
                                    [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(content_.data() + offset, length);
                                    });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~FileServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  const std::string& content_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::string patternOfLength(size_t length) {
  std::string content(length, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    content[i] = static_cast<char>(state >> 24);
  }
  return content;
}

TEST(LargeDownloadTest, HundredMebibytesArriveByteForByte) {
  const std::string content = patternOfLength(100u << 20);
  FileServer server(content);
  TempDir dir;
  dir.write("big.map", "previous version");
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  ASSERT_TRUE(fetcher.download(server.url("/big.map").c_str(), dir.file("big.map").c_str()))
      << fetcher.getErrorText();
  const std::string received = dir.read("big.map");
  ASSERT_EQ(received.size(), content.size());
  EXPECT_TRUE(received == content);
  EXPECT_EQ(dir.listing(), "big.map\n");
}

}  // namespace
