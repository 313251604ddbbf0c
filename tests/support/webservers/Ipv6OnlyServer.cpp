/*
 * Runs python3's http.server on ::1 and finds out beforehand whether this machine can reach it
 * there. loopbackName() serves both the check in missing() and the address built by url(), so a
 * test using ByName needs an empty answer from missing(ByName) first.
 */
#include "support/webservers/Ipv6OnlyServer.h"

#include <vector>

#include "platform/HostResolver.h"
#include "support/servers/TestSocket.h"

namespace {

const char* const Binary = "/usr/bin/python3";

// Only the success of the bind matters; the port it yields is dropped and the socket closed at
// once.
bool hasIpv6Loopback() {
  unsigned short port = 0;
  TestSocket::Handle socket = TestSocket::bindLoopback(&port, -1, true);
  if (socket == TestSocket::Invalid) return false;
  TestSocket::close(socket);
  return true;
}

}  // namespace

std::string Ipv6OnlyServer::loopbackName() {
  for (const char* name : {"localhost", "ip6-localhost", "ip6-loopback"}) {
    std::vector<IpAddress> addresses;
    if (HostResolver().resolve(name, &addresses, 10000) != HostResolver::Result::Found) continue;
    for (const IpAddress& address : addresses) {
      // ::1 is fifteen zero bytes and then a 1: fe80::1 also ends in 1 but fails on its first
      // byte.
      bool loopback = address.family == IpAddress::Family::Ipv6 && address.bytes[15] == 1;
      for (int i = 0; i < 15; ++i) loopback = loopback && address.bytes[i] == 0;
      if (loopback) return name;
    }
  }
  return std::string();
}

std::string Ipv6OnlyServer::missing(Reached reached) {
  std::string reason = missingProgram(Binary, "python3");
  if (!reason.empty()) return reason;
  if (!hasIpv6Loopback()) return "this machine has no ::1";
  if (reached == Reached::ByName && loopbackName().empty()) {
    return "no name of this machine resolves to ::1 (/etc/hosts: ::1 localhost ip6-localhost)";
  }
  return std::string();
}

Ipv6OnlyServer::Ipv6OnlyServer(const std::string& root, const std::string& stateDir,
                               Reached reached)
    : ForegroundServer(root, stateDir), reached_(reached) {
  start(true);
}

std::string Ipv6OnlyServer::url(const std::string& path) const {
  if (reached_ == Reached::ByLiteral) return ForegroundServer::url(path);
  // The name is looked up again on each call. Nothing is put between port and path, so path must
  // bring its leading slash.
  return "http://" + loopbackName() + ":" + std::to_string(port()) + path;
}

std::vector<std::string> Ipv6OnlyServer::prepare(int port) {
  return {Binary, "-u",          "-m",   "http.server",       "--bind",
          "::1",  "--directory", root(), std::to_string(port)};
}
