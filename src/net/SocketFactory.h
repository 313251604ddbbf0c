#pragma once

// Hands out client TCP connections whose socket is already created.
//
// The factory keeps no record of what it made: each connection belongs to the
// caller, who destroys it (itself or through destroyConnection). The factory's
// error text holds the message of the last failed creation; a success leaves
// it as it was. No virtual destructor: its owner destroys it by its own type.
// Each connection gets the factory's limits, clock and name lookup: by
// default the program's own limits and the system's clock and lookup.

#include "net/TcpConnection.h"
#include "net/TransferLimits.h"
#include "platform/ErrorText.h"
#include "platform/HostResolver.h"

class Clock;

class SocketFactory {
 public:
  SocketFactory();
  SocketFactory(const SocketFactory&) = delete;
  SocketFactory& operator=(const SocketFactory&) = delete;

  // A new, unconnected connection owned by the caller, or null (the reason is
  // then in getErrorText()).
  virtual TcpConnection* createConnection();

  // Kept for a kind of object this system does not have; always null.
  virtual ByteStream* createReserved();

  // Destroys `connection` through its virtual destructor; null is ignored.
  virtual void destroyConnection(TcpConnection* connection);

  // Counterpart of createReserved; null is ignored.
  virtual void destroyReserved(ByteStream* object);

  virtual const char* getErrorText();

  // For connections made from now on.
  void setLimits(const TransferLimits& limits) { limits_ = limits; }
  const TransferLimits& getLimits() const { return limits_; }
  // Not owned; it must outlive every connection made with it.
  void setClock(Clock* clock) { clock_ = clock; }
  void setResolver(const HostResolver& resolver) { resolver_ = resolver; }

 private:
  char errorText_[ErrorText::BufferBytes];
  TransferLimits limits_;
  Clock* clock_;
  HostResolver resolver_;
};
