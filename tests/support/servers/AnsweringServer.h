#pragma once

// A loopback web server (127.0.0.1, a free port) that answers every GET with
// the same body and counts the requests: a stand-in for a server that a
// hostile document names, which must never be asked.

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

class AnsweringServer {
 public:
  explicit AnsweringServer(std::string body);
  ~AnsweringServer();
  AnsweringServer(const AnsweringServer&) = delete;
  AnsweringServer& operator=(const AnsweringServer&) = delete;

  // A free port, or -1 when the server could not listen.
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  int requests() const { return requests_.load(); }

 private:
  httplib::Server server_;
  std::string body_;
  std::atomic<int> requests_{0};
  int port_ = -1;
  std::thread serving_;
};
