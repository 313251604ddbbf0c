#pragma once

// One blocking client TCP connection (IPv4 or IPv6) to a named host and port.
//
// The connection owns its socket: destroying the object closes it. Failures of
// connect and disconnect leave a fixed English message in getErrorText();
// receive and send report only through their result. Every wait is bounded
// by the connection's TransferLimits: name resolution by resolveMilliseconds,
// connecting by connectMilliseconds per address tried and
// MaxConnectLimitsPerAttempt times that for all of them, each send and each
// receive by transferMilliseconds without progress, so a stalled name server
// or server can never hold the caller for ever. The limits, the clock that
// times the connect and the name lookup are the connection's own, given at
// construction (the factory hands on its own).

#include "net/ByteStream.h"
#include "net/TransferLimits.h"
#include "platform/ErrorText.h"
#include "platform/HostResolver.h"
#include "platform/PlatformSocket.h"

class Clock;

class TcpConnection : public ByteStream {
 public:
  // Not connected, no socket, empty error text. createSocket() gives the
  // socket. The first takes the default limits, the system's clock and
  // lookup; `clock` (not owned) must outlive the connection.
  TcpConnection();
  TcpConnection(const TransferLimits& limits, Clock* clock, const HostResolver& resolver);
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // One receive call. Returns the count received (1 to size), or -1 both for an
  // orderly close by the peer and for a failure or time-out; wasClosedByPeer()
  // tells the two apart. Received bytes empty the error text; a size of 0 or
  // less gives -1 and leaves it as it was.
  int receive(char* buffer, int size) override;

  // One send call; the rest of a short count is not sent. Returns the count
  // accepted, or -1 (a length of 0 gives -1). Never raises SIGPIPE.
  int send(const char* data, int length) override;

  // Resolves `host` (a name, or a numeric IPv4 or IPv6 address without
  // brackets) and connects to `port` on the first of its addresses, in the
  // resolver's order, that takes the connection; each address after the first
  // gets a new socket. When already connected, the old socket is closed and a
  // new one used. A lookup that runs out of time fails as "Unable to resolve:
  // name lookup timed out".
  virtual bool connect(const char* host, unsigned short port);

  // Closes the connected socket and puts a fresh, unconnected one in its place.
  virtual bool disconnect();

  // Set by the first successful connect; never cleared.
  virtual bool isConnected();

  // The last failure's message; valid as long as the object.
  virtual const char* getErrorText();

  // Creates the first socket; the factory calls it once after construction.
  bool createSocket();

  // True when the last receive that returned -1 saw the peer close the
  // connection in order; false when it failed or timed out, or when no
  // receive has returned -1 yet. Kept by TcpConnection::receive only: a
  // subclass with its own receive always reads false here.
  bool wasClosedByPeer() const { return closedByPeer_; }
  // True when the last receive that returned -1 did so because nothing came
  // within the transfer limit; kept as wasClosedByPeer() is.
  bool wasTimedOut() const { return timedOut_; }

  // The limits this connection waits by.
  const TransferLimits& getLimits() const { return limits_; }

 private:
  void setErrorText(const char* text);

  bool connected_ = false;
  char errorText_[ErrorText::BufferBytes];
  PlatformSocket::Handle socket_ = PlatformSocket::InvalidHandle;
  IpAddress::Family socketFamily_ = IpAddress::Family::Ipv4;
  bool closedByPeer_ = false;
  bool timedOut_ = false;
  TransferLimits limits_;
  Clock* clock_;
  HostResolver resolver_;
};
