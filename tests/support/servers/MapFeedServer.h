#pragma once

// A well-behaved web server on 127.0.0.1 (a free port) for feed and map tests.
//
// It serves an in-memory table of path -> body: a path in the table answers
// 200 with its body, any other path 404 Not Found. Paths are matched after the
// server decoded them ("/a%20b.xml" finds "/a b.xml"); the query is ignored.
// Every request target is recorded exactly as it arrived on the wire.

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MapFeedServer {
 public:
  MapFeedServer();
  ~MapFeedServer();
  MapFeedServer(const MapFeedServer&) = delete;
  MapFeedServer& operator=(const MapFeedServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

  void setFile(const std::string& path, const std::string& body);
  void removeFile(const std::string& path);

  // The request targets received since the last call, in order.
  std::vector<std::string> takeRequests();

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  // Shared, so a body being sent survives a setFile of the same path.
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::vector<std::string> requests_;
};

// `length` bytes of a fixed pseudo-random pattern, for large downloads.
std::string patternOfLength(size_t length);
