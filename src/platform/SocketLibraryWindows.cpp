#include "platform/SocketLibrary.h"

#include <winsock2.h>

bool SocketLibrary::initSockets() {
  // Started once for the life of the process; WSACleanup is left to exit.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    WSACleanup();
    return false;
  }
  return true;
}
