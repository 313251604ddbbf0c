#include "net/SocketFactory.h"

#include <cstdio>

SocketFactory::SocketFactory() { errorText_[0] = '\0'; }

TcpConnection* SocketFactory::createConnection() {
  TcpConnection* connection = new TcpConnection();
  if (!connection->createSocket()) {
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
