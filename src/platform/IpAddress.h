#pragma once

// One IPv4 or IPv6 address of a host, in network byte order, as the resolver
// hands it to the socket.

#include <cstring>

struct IpAddress {
  enum class Family { Ipv4, Ipv6 };

  Family family = Family::Ipv4;
  // Ipv4 uses the first 4 bytes, Ipv6 all 16.
  unsigned char bytes[16] = {};

  static IpAddress ipv4(const unsigned char (&address)[4]) {
    IpAddress result;
    std::memcpy(result.bytes, address, 4);
    return result;
  }
  static IpAddress ipv6(const unsigned char (&address)[16]) {
    IpAddress result;
    result.family = Family::Ipv6;
    std::memcpy(result.bytes, address, 16);
    return result;
  }
};
