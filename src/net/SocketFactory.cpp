/*
 * Builds each connection from the factory's current limits, clock and resolver, and hands it out
 * only once its socket exists.
 */
#include "net/SocketFactory.h"

#include <cstdio>

#include "platform/Clock.h"

SocketFactory::SocketFactory() : clock_(Clock::getSystemClock()) { errorText_[0] = '\0'; }

TcpConnection* SocketFactory::createConnection() {
  TcpConnection* connection = new TcpConnection(limits_, clock_, resolver_);
  if (!connection->createSocket()) {
    // The message is copied before the delete because it lives inside the connection.
    std::snprintf(errorText_, sizeof errorText_, "%s", connection->getErrorText());
    delete connection;
    return nullptr;
  }
  return connection;
}

ByteStream* SocketFactory::createReserved() { return nullptr; }

void SocketFactory::destroyConnection(TcpConnection* connection) { delete connection; }

void SocketFactory::destroyReserved(ByteStream* object) { delete object; }

const char* SocketFactory::getErrorText() { return errorText_; }
