#pragma once

// A well-behaved HTTP server on 127.0.0.1 (a free port) that serves one
// in-memory file, for downloads too large to script byte by byte.

#include <httplib.h>

#include <string>
#include <thread>

class FileServer {
 public:
  // Serves `content` at `path` until destroyed; `content` must outlive the server.
  FileServer(const std::string& path, const std::string& content);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // "http://127.0.0.1:<port>" + path
  std::string url(const std::string& path) const;

 private:
  const std::string& content_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// `length` bytes of a fixed pseudo-random pattern.
std::string patternOfLength(size_t length);
