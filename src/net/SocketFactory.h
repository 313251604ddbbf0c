#pragma once

// Hands out client TCP connections whose socket is already created.
//
// The factory keeps no record of what it made: each connection belongs to the
// caller, who destroys it (itself or through destroyConnection). The factory's
// error text holds the message of the last failed creation; a success leaves
// it as it was. No virtual destructor: its owner destroys it by its own type.

#include "net/TcpConnection.h"
#include "platform/ErrorText.h"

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

 private:
  char errorText_[ErrorText::BufferBytes];
};
