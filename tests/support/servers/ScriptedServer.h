#pragma once

// A loopback TCP server that answers from a script, badly if asked to.
//
// It listens on 127.0.0.1 (or ::1 only) on a free port from construction on. start() runs
// the script once for each of the next `connections` accepted connections, in
// a thread of its own, and records what each peer sent. Every wait inside is
// bounded (a few seconds at most), so the server stops by itself even when the
// client never comes or never closes. The destructor waits for the thread.

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/servers/TestSocket.h"

class ScriptedServer {
 public:
  struct Connection {
    std::string received;       // every byte the peer sent
    bool sawPeerClose = false;  // a read step met the peer's orderly close
  };

  enum class Loopback { Ipv4, Ipv6 };

  explicit ScriptedServer(Loopback loopback = Loopback::Ipv4);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Script steps, run in the order added.
  // Reads until the request's blank line (CR LF CR LF), the peer's close, or a limit.
  ScriptedServer& readRequest();
  // Sends `bytes`, in pieces of at most `chunkSize` bytes when it is not 0.
  ScriptedServer& send(const std::string& bytes, size_t chunkSize = 0);
  // Sends what `answerFor` makes of the bytes received so far: a server that
  // looks at the request.
  ScriptedServer& answer(std::function<std::string(const std::string& received)> answerFor);
  ScriptedServer& pause(int milliseconds);
  // Tells `listener` the length of every pause as the script makes it (from
  // the server's thread), so a test's clock can move with the script.
  void setPauseListener(std::function<void(int milliseconds)> listener);
  // Keeps the connection open without sending, reading until the peer closes.
  ScriptedServer& waitForPeerClose();
  // Waits until `ready` (asked every 10 ms) is true, or a few seconds passed.
  ScriptedServer& waitUntil(std::function<bool()> ready);
  // Ends the connection with a reset (SO_LINGER 0) instead of an orderly close.
  ScriptedServer& reset();

  // Forgets the script, so that the next start() runs a new one on the same
  // port (a server that recovers). Only between finish() and start().
  ScriptedServer& clear();

  void start(int connections = 1);
  // Waits until the script has run for every connection (or the server gave up).
  void finish();

  unsigned short port() const { return port_; }
  // "http://127.0.0.1:<port>" + path, or "http://[::1]:<port>" + path
  std::string url(const std::string& path) const;
  // Valid after finish().
  const std::vector<Connection>& connections() const { return connections_; }
  // The first connection's received bytes; valid after finish().
  std::string request() const;

 private:
  struct Step {
    enum Kind { ReadRequest, Send, Pause, WaitForPeerClose, Reset, WaitUntil } kind;
    std::string bytes;
    size_t chunkSize;
    int milliseconds;
    std::function<std::string(const std::string&)> answerFor;  // Send: instead of `bytes`
    std::function<bool()> ready;                               // WaitUntil
  };

  void run(int connections);
  void serve(TestSocket::Handle socket, Connection* record);

  TestSocket::Handle listener_ = TestSocket::Invalid;
  unsigned short port_ = 0;
  Loopback loopback_;
  std::vector<Step> steps_;
  std::function<void(int)> pauseListener_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

// A port on 127.0.0.1 with nothing listening on it (bound, then released).
unsigned short findClosedPort();
