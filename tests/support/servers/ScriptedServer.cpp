/*
 * Plays a fixed list of steps against TCP clients. The chained script methods only append to
 * steps_; start() then launches one thread that accepts connections one after another and runs the
 * whole list on each, filling that connection's record. No lock guards the steps, the pause
 * listener or the records, so set them up before start() and read the records after finish(),
 * whose join makes the thread's writes visible.
 */
#include "support/servers/ScriptedServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

// Applies to each awaited connection separately, not to the whole run.
constexpr int AcceptLimitMilliseconds = 10000;
constexpr int ReadLimitMilliseconds = 10000;

// Turns the Invalid result into an exception, so no caller goes on with a port that was never
// bound.
TestSocket::Handle bindLoopback(unsigned short* port, int backlog, bool ipv6 = false) {
  TestSocket::Handle socket = TestSocket::bindLoopback(port, backlog, ipv6);
  if (socket == TestSocket::Invalid) throw std::runtime_error("bind failed");
  return socket;
}

}  // namespace

ScriptedServer::ScriptedServer(Loopback loopback) : loopback_(loopback) {
  // The listener exists before start(), so the system queues early clients, and those that connect
  // while another is being served.
  listener_ = bindLoopback(&port_, 8, loopback == Loopback::Ipv6);
}

ScriptedServer::~ScriptedServer() {
  // The thread still accepts on listener_, so it must be joined before the listener is closed.
  finish();
  TestSocket::close(listener_);
}

ScriptedServer& ScriptedServer::readRequest() {
  steps_.push_back({Step::ReadRequest, "", 0, 0, {}, {}});
  return *this;
}

ScriptedServer& ScriptedServer::send(const std::string& bytes, size_t chunkSize) {
  steps_.push_back({Step::Send, bytes, chunkSize, 0, {}, {}});
  return *this;
}

ScriptedServer& ScriptedServer::answer(
    std::function<std::string(const std::string& received)> answerFor) {
  // A Send step with no bytes of its own: serve() calls answerFor instead whenever it is set.
  steps_.push_back({Step::Send, "", 0, 0, std::move(answerFor), {}});
  return *this;
}

ScriptedServer& ScriptedServer::pause(int milliseconds) {
  steps_.push_back({Step::Pause, "", 0, milliseconds, {}, {}});
  return *this;
}

void ScriptedServer::setPauseListener(std::function<void(int milliseconds)> listener) {
  pauseListener_ = std::move(listener);
}

ScriptedServer& ScriptedServer::waitForPeerClose() {
  steps_.push_back({Step::WaitForPeerClose, "", 0, 0, {}, {}});
  return *this;
}

ScriptedServer& ScriptedServer::waitUntil(std::function<bool()> ready) {
  steps_.push_back({Step::WaitUntil, "", 0, 0, {}, std::move(ready)});
  return *this;
}

ScriptedServer& ScriptedServer::reset() {
  steps_.push_back({Step::Reset, "", 0, 0, {}, {}});
  return *this;
}

ScriptedServer& ScriptedServer::clear() {
  steps_.clear();
  return *this;
}

void ScriptedServer::start(int connections) {
  // Drops the records of an earlier run and sizes the vector before the thread exists, so the
  // pointers run() hands to serve() stay valid.
  connections_.assign(static_cast<size_t>(connections), Connection());
  thread_ = std::thread([this, connections] { run(connections); });
}

void ScriptedServer::finish() {
  // Not joinable when never started or already joined, so finish() may be called repeatedly, as
  // the destructor does.
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedServer::url(const std::string& path) const {
  const char* host = loopback_ == Loopback::Ipv6 ? "[::1]" : "127.0.0.1";
  return "http://" + std::string(host) + ":" + std::to_string(port_) + path;
}

std::string ScriptedServer::request() const {
  return connections_.empty() ? std::string() : connections_[0].received;
}

void ScriptedServer::run(int connections) {
  for (int i = 0; i < connections; ++i) {
    // One client that fails to come ends the run; the records of the remaining connections stay
    // empty.
    if (!TestSocket::waitReadable(listener_, AcceptLimitMilliseconds)) return;
    TestSocket::Handle socket = TestSocket::accept(listener_);
    if (socket == TestSocket::Invalid) return;
    serve(socket, &connections_[static_cast<size_t>(i)]);
  }
}

void ScriptedServer::serve(TestSocket::Handle socket, Connection* record) {
  // A client that stops reading must not hold the server for ever.
  TestSocket::setSendTimeout(socket, 10000);
  bool open = true;
  bool resetAtEnd = false;
  for (const Step& step : steps_) {
    if (!open) break;
    switch (step.kind) {
      case Step::ReadRequest:
      case Step::WaitForPeerClose: {
        // One deadline covers the whole step, so a peer that trickles bytes cannot extend it.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadLimitMilliseconds);
        // Searches everything received on this connection, so a blank line split across two reads
        // is still found.
        while (step.kind == Step::WaitForPeerClose ||
               record->received.find("\r\n\r\n") == std::string::npos) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
          if (left <= 0 || !TestSocket::waitReadable(socket, static_cast<int>(left))) break;
          char buffer[4096];
          long count = TestSocket::receive(socket, buffer, sizeof buffer);
          if (count == 0) record->sawPeerClose = true;
          // Leaves only the read loop: open stays true, so later steps can still send to a peer
          // that has closed its sending side.
          if (count <= 0) break;
          record->received.append(buffer, static_cast<size_t>(count));
        }
        break;
      }
      case Step::Send: {
        const std::string bytes = step.answerFor ? step.answerFor(record->received) : step.bytes;
        // With 10 bytes and a chunkSize of 4 the pieces start at 0, 4 and 8 and hold 4, 4 and 2
        // bytes. Empty content skips the loop, so a chunk of 0 never stalls it.
        size_t chunk = step.chunkSize == 0 ? bytes.size() : step.chunkSize;
        for (size_t offset = 0; open && offset < bytes.size(); offset += chunk) {
          size_t length = std::min(chunk, bytes.size() - offset);
          size_t sent = 0;
          // A send may take only part of a piece; a failed or timed-out one ends the script for
          // this connection.
          while (sent < length) {
            long count = TestSocket::send(socket, bytes.data() + offset + sent, length - sent);
            if (count <= 0) {
              open = false;
              break;
            }
            sent += static_cast<size_t>(count);
          }
        }
        break;
      }
      case Step::Pause:
        std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
        // Called after the sleep, once the pause is over.
        if (pauseListener_) pauseListener_(step.milliseconds);
        break;
      case Step::WaitUntil: {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadLimitMilliseconds);
        while (!step.ready() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        break;
      }
      case Step::Reset:
        // Only noted here; the socket option is set just before the close below. Steps after a
        // reset do not run.
        resetAtEnd = true;
        open = false;
        break;
    }
  }
  if (resetAtEnd) TestSocket::setResetOnClose(socket);
  TestSocket::close(socket);
}

unsigned short findClosedPort() {
  unsigned short port = 0;
  // The backlog of -1 binds without listening, so no connection is ever accepted on this port.
  TestSocket::close(bindLoopback(&port, -1));
  return port;
}
