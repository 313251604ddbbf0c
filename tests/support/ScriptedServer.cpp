#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int AcceptLimitMilliseconds = 10000;
constexpr int ReadLimitMilliseconds = 10000;

// Port 0 lets the kernel choose, and getsockname reports the choice through `port`. The caller
// owns the returned socket, which is bound but not yet listening.
int bindLoopback(unsigned short* port) {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    throw std::runtime_error("bind failed");
  }
  socklen_t size = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return socket;
}

// A signal restarts the wait with the full time. A timeout or an error gives false; a peer that
// closed counts as readable, and the recv that follows then returns 0.
bool waitReadable(int socket, int milliseconds) {
  pollfd entry{socket, POLLIN, 0};
  int result;
  do {
    result = ::poll(&entry, 1, milliseconds);
  } while (result < 0 && errno == EINTR);
  return result > 0;
}

}  // namespace

ScriptedServer::ScriptedServer() {
  listener_ = bindLoopback(&port_);
  if (::listen(listener_, 8) != 0) throw std::runtime_error("listen failed");
}

ScriptedServer::~ScriptedServer() {
  // The thread may still be waiting on the listener, so it is joined before the listener is
  // closed.
  finish();
  if (listener_ >= 0) ::close(listener_);
}

ScriptedServer& ScriptedServer::readRequest() {
  steps_.push_back({Step::ReadRequest, "", 0, 0});
  return *this;
}

ScriptedServer& ScriptedServer::send(const std::string& bytes, size_t chunkSize) {
  steps_.push_back({Step::Send, bytes, chunkSize, 0});
  return *this;
}

ScriptedServer& ScriptedServer::pause(int milliseconds) {
  steps_.push_back({Step::Pause, "", 0, milliseconds});
  return *this;
}

ScriptedServer& ScriptedServer::waitForPeerClose() {
  steps_.push_back({Step::WaitForPeerClose, "", 0, 0});
  return *this;
}

ScriptedServer& ScriptedServer::reset() {
  steps_.push_back({Step::Reset, "", 0, 0});
  return *this;
}

ScriptedServer& ScriptedServer::clear() {
  steps_.clear();
  return *this;
}

void ScriptedServer::start(int connections) {
  // Sized before the thread starts and not resized while it runs, because serve() keeps a pointer
  // to its element.
  connections_.assign(static_cast<size_t>(connections), Connection());
  thread_ = std::thread([this, connections] { run(connections); });
}

void ScriptedServer::finish() {
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ScriptedServer::request() const {
  return connections_.empty() ? std::string() : connections_[0].received;
}

void ScriptedServer::run(int connections) {
  for (int i = 0; i < connections; ++i) {
    // When no client comes in time the remaining connections are given up, and their records stay
    // empty.
    if (!waitReadable(listener_, AcceptLimitMilliseconds)) return;
    int socket = ::accept(listener_, nullptr, nullptr);
    if (socket < 0) return;
    serve(socket, &connections_[static_cast<size_t>(i)]);
  }
}

void ScriptedServer::serve(int socket, Connection* record) {
  // A client that stops reading must not hold the server for ever.
  timeval sendLimit{10, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  bool open = true;
  bool resetAtEnd = false;
  for (const Step& step : steps_) {
    if (!open) break;
    switch (step.kind) {
      case Step::ReadRequest:
      case Step::WaitForPeerClose: {
        // One deadline covers the whole step, so a client that trickles bytes cannot stretch it.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadLimitMilliseconds);
        // ReadRequest stops at the blank line that ends the headers and does not wait for a body,
        // though body bytes that arrive in the same read are kept. WaitForPeerClose reads on until
        // the peer closes, an error occurs or the time is up.
        while (step.kind == Step::WaitForPeerClose ||
               record->received.find("\r\n\r\n") == std::string::npos) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
          if (left <= 0 || !waitReadable(socket, static_cast<int>(left))) break;
          char buffer[4096];
          ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
          if (count == 0) record->sawPeerClose = true;
          if (count <= 0) break;
          record->received.append(buffer, static_cast<size_t>(count));
        }
        break;
      }
      case Step::Send: {
        // A chunk size of 0 means everything at once; 10 bytes in chunks of 4 go out as 4, 4 and
        // 2. With no bytes the chunk is 0 too, but the loop below is then not entered.
        size_t chunk = step.chunkSize == 0 ? step.bytes.size() : step.chunkSize;
        for (size_t offset = 0; open && offset < step.bytes.size(); offset += chunk) {
          size_t length = std::min(chunk, step.bytes.size() - offset);
          size_t sent = 0;
          // send may take fewer bytes than offered, so the rest is offered again. MSG_NOSIGNAL
          // turns a closed peer into an error instead of a SIGPIPE that would end the test
          // program.
          while (sent < length) {
            ssize_t count =
                ::send(socket, step.bytes.data() + offset + sent, length - sent, MSG_NOSIGNAL);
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
        break;
      case Step::Reset:
        resetAtEnd = true;
        // Skips the steps after this one; the reset itself happens at the close below.
        open = false;
        break;
    }
  }
  if (resetAtEnd) {
    // Lingering for zero seconds makes close drop the connection with a TCP reset instead of an
    // orderly end.
    linger abortive{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  }
  ::close(socket);
}

// The port was bound but never listened on and is free again on return, so a connection to it is
// refused as long as no other program takes it.
unsigned short findClosedPort() {
  unsigned short port = 0;
  int socket = bindLoopback(&port);
  ::close(socket);
  return port;
}
