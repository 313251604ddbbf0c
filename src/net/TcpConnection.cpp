/*
 * Drives one platform socket through creation, connecting, transfer and closing. createSocket has
 * to succeed before connect, which gives up at once without a socket. connect resolves the host,
 * then tries the addresses in turn until one accepts or the shared time is used up. receive and
 * send report through their result alone and give -1 where the platform layer gives 0.
 */
#include "net/TcpConnection.h"

#include <cstdint>
#include <cstdio>

#include <vector>

#include "platform/Clock.h"
#include "platform/HostResolver.h"

TcpConnection::TcpConnection()
    : TcpConnection(TransferLimits(), Clock::getSystemClock(), HostResolver()) {}

TcpConnection::TcpConnection(const TransferLimits& limits, Clock* clock,
                             const HostResolver& resolver)
    : limits_(limits), clock_(clock), resolver_(resolver) {
  errorText_[0] = '\0';
}

TcpConnection::~TcpConnection() {
  if (socket_ != PlatformSocket::InvalidHandle) {
    PlatformSocket::close(socket_);
    socket_ = PlatformSocket::InvalidHandle;
  }
}

int TcpConnection::receive(char* buffer, int size) {
  // Asking for nothing is the library's 0: -1 with the error text kept. It is
  // no close by the peer either.
  if (size <= 0) {
    closedByPeer_ = false;
    timedOut_ = false;
    return -1;
  }
  int result = PlatformSocket::receive(socket_, buffer, size, limits_.transferMilliseconds);
  // A close and a time-out both reach the caller as -1, so these flags are what tells them apart.
  // They are rewritten on each call and describe the latest receive only.
  closedByPeer_ = result == 0;
  timedOut_ = result == PlatformSocket::TimedOut;
  // A close returns here, before the error text is emptied, so an earlier message survives it.
  if (result == 0) return -1;
  if (timedOut_) result = -1;
  errorText_[0] = '\0';
  return result;
}

int TcpConnection::send(const char* data, int length) {
  int result = PlatformSocket::send(socket_, data, length, limits_.transferMilliseconds);
  if (result == 0) return -1;
  errorText_[0] = '\0';
  return result;
}

bool TcpConnection::connect(const char* host, unsigned short port) {
  // A connected socket cannot be connected again, so disconnect swaps in a fresh one. If that swap
  // fails, the check below ends the attempt.
  if (connected_) disconnect();
  if (socket_ == PlatformSocket::InvalidHandle) {
    setErrorText("No socket initialized");
    return false;
  }
  std::vector<IpAddress> addresses;
  switch (resolver_.resolve(host, &addresses, limits_.resolveMilliseconds)) {
    case HostResolver::Result::Found:
      break;
    case HostResolver::Result::NotFound:
      setErrorText("Unable to resolve");
      return false;
    case HostResolver::Result::TimedOut:
      setErrorText("Unable to resolve: name lookup timed out");
      return false;
  }
  // Each address in the resolver's order, each within the connect limit and
  // all of them within MaxConnectLimitsPerAttempt of it: a dead first address
  // leaves the next a whole limit, and many dead ones cannot add up.
  const int connectMilliseconds = limits_.connectMilliseconds;
  const int64_t start = clock_->getMilliseconds();
  // With a connect limit of 30000 the total is 60000: when the first address took 30000 and the
  // second 20000, the third waits at most the 10000 left. The cast comes first so that the product
  // is computed in 64 bits.
  const int64_t total =
      static_cast<int64_t>(connectMilliseconds) * TransferLimits::MaxConnectLimitsPerAttempt;
  for (size_t i = 0; i < addresses.size(); ++i) {
    int wait = connectMilliseconds;
    // The first address gets the whole limit without a look at the clock. A negative limit waits
    // for ever, so no total applies to it.
    if (i > 0 && connectMilliseconds >= 0) {
      const int64_t left = total - (clock_->getMilliseconds() - start);
      if (left <= 0) break;
      if (left < wait) wait = static_cast<int>(left);
    }
    // A socket whose connect failed is not used again.
    if (i > 0 || socketFamily_ != addresses[i].family) {
      // The first address keeps the existing socket if the family matches, since a socket can
      // reach only addresses of its own family.
      PlatformSocket::close(socket_);
      socket_ = PlatformSocket::create(addresses[i].family);
      socketFamily_ = addresses[i].family;
      // Failing to make a socket for one family does not end the search, as a later address may be
      // of the other.
      if (socket_ == PlatformSocket::InvalidHandle) continue;
    }
    if (PlatformSocket::connect(socket_, addresses[i], port, wait)) {
      connected_ = true;
      closedByPeer_ = false;
      return true;
    }
  }
  if (socket_ == PlatformSocket::InvalidHandle) {
    // The connection keeps a socket after a failed connect, as before.
    socket_ = PlatformSocket::create();
    // The family is recorded along with the socket because the next connect compares it with the
    // address to decide whether the socket fits.
    socketFamily_ = IpAddress::Family::Ipv4;
  }
  setErrorText("Failed to establish connection with server");
  return false;
}

bool TcpConnection::disconnect() {
  if (socket_ == PlatformSocket::InvalidHandle) {
    setErrorText("No socket initialized");
    return false;
  }
  if (!connected_) {
    setErrorText("Not connected");
    return false;
  }
  PlatformSocket::close(socket_);
  // Keeping the family lets a reconnect to the same kind of address use this socket without
  // replacing it.
  socket_ = PlatformSocket::create(socketFamily_);
  if (socket_ == PlatformSocket::InvalidHandle) {
    setErrorText("Recreating socket failed");
    return false;
  }
  return true;
}

bool TcpConnection::isConnected() { return connected_; }

const char* TcpConnection::getErrorText() { return errorText_; }

bool TcpConnection::createSocket() {
  socket_ = PlatformSocket::create();
  if (socket_ == PlatformSocket::InvalidHandle) {
    setErrorText("Creating socket failed");
    return false;
  }
  return true;
}

void TcpConnection::setErrorText(const char* text) {
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
