/*
 * Turns a proxy URL and a list of exceptions into settings, and decides for a host and port
 * whether the proxy applies. The constructor stores the exceptions first, then splits the URL into
 * credentials, host and port. set_ is raised as soon as a URL is present, usable_ only once
 * scheme, host and port were accepted, so a refused URL still claims requests instead of letting
 * them go direct. isUsedFor() tries the stored exceptions until one matches.
 */
#include "http/ProxySettings.h"

#include <cstdlib>
#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/HostResolver.h"

namespace {

constexpr unsigned short DefaultProxyPort = 1080;

std::string lowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = AsciiCase::toLower(c);
  return lower;
}

// Gives -1 for anything but a hex digit, so it serves as the test as well as the conversion.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiCase::toLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands: "%4" stays "%4", while "%41"
    // becomes 4 * 16 + 1 = 65, an 'A'.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte above 127 would otherwise spread its sign bits
    // over the other two.
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    out += digits[value >> 18];
    out += digits[(value >> 12) & 63];
    out += digits[(value >> 6) & 63];
    out += digits[value & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left over. Missing bits count as zero and '=' fills the group up to
    // four: a lone 'A' is 0x410000, whose first two digits are both 16, giving "QQ==".
    const bool two = i + 1 < bytes.size();
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += digits[value >> 18];
    out += digits[(value >> 12) & 63];
    out += two ? digits[(value >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A decimal port of 1 to 65535, or -1.
int readPort(const std::string& text) {
  // At most five digits keep the value within 99999, so it cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address
// (several colons, no brackets) is all host. False for a bad port.
bool splitHostPort(const std::string& text, std::string* host, int* port) {
  *port = -1;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *host = text.substr(1, close - 1);
    // No port was written: *port stays -1, and that still counts as success.
    if (close + 1 == text.size()) return true;
    if (text[close + 1] != ':') return false;
    *port = readPort(text.substr(close + 2));
    return *port > 0;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
    *host = text;
    return true;
  }
  *host = text.substr(0, colon);
  *port = readPort(text.substr(colon + 1));
  return *port > 0;
}

bool samePrefix(const IpAddress& a, const IpAddress& b, int bits) {
  const int length = a.family == IpAddress::Family::Ipv6 ? 128 : 32;
  // A negative count, as in an entry without "/bits", compares the whole address.
  if (bits < 0 || bits > length) bits = length;
  for (int i = 0; i < bits; ++i) {
    // Bits are taken from the top of each byte: 10 bits cover byte 0 and the masks 0x80 and 0x40
    // of byte 1.
    const int mask = 0x80 >> (i % 8);
    if ((a.bytes[i / 8] & mask) != (b.bytes[i / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

ProxySettings::ProxySettings(const char* proxyUrl, const char* noProxy) {
  if (noProxy != nullptr) readNoProxy(noProxy);
  if (proxyUrl == nullptr || *proxyUrl == '\0') return;
  set_ = true;
  std::string rest = proxyUrl;
  const size_t marker = rest.find("://");
  if (marker != std::string::npos) {
    if (!AsciiCase::equal(rest.substr(0, marker).c_str(), "http")) return;
    rest = rest.substr(marker + 3);
  }
  // Cut before the search for '@', so that one in a path or query is not taken for the end of the
  // credentials.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' separates, so an unescaped one in the password stays with the credentials.
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const size_t colon = credentials.find(':');
    // Split first and decoded afterwards, so a "%3A" in the user name is not mistaken for the
    // separator.
    const std::string user = percentDecoded(credentials.substr(0, colon));
    const std::string password =
        colon == std::string::npos ? std::string() : percentDecoded(credentials.substr(colon + 1));
    authorization_ = "Basic " + base64(user + ":" + password);
  }
  int port = -1;
  if (!splitHostPort(rest, &host_, &port) || host_.empty()) {
    authorization_.clear();
    return;
  }
  port_ = port > 0 ? static_cast<unsigned short>(port) : DefaultProxyPort;
  // A host with a colon is an IPv6 literal, whose end could not be told from the port without
  // brackets.
  const bool bracketed = host_.find(':') != std::string::npos;
  name_ = (bracketed ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  usable_ = true;
}

ProxySettings ProxySettings::fromEnvironment() {
  const char* noProxy = std::getenv("no_proxy");
  // An empty no_proxy counts as unset.
  if (noProxy == nullptr || *noProxy == '\0') noProxy = std::getenv("NO_PROXY");
  return ProxySettings(std::getenv("http_proxy"), noProxy);
}

void ProxySettings::readNoProxy(const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    const size_t stop = list.find_first_of(", \t", start);
    const std::string entry =
        list.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    start = stop == std::string::npos ? list.size() : stop + 1;
    // Separators in a row, such as ", ", produce empty entries.
    if (entry.empty()) continue;
    if (entry == "*") {
      everyHostDirect_ = true;
      continue;
    }
    Exception exception;
    std::string host;
    if (!splitHostPort(entry, &host, &exception.port)) continue;
    const size_t slash = host.find('/');
    std::string bits;
    if (slash != std::string::npos) {
      bits = host.substr(slash + 1);
      host = host.substr(0, slash);
    }
    if (HostResolver::readNumeric(host.c_str(), &exception.address)) {
      exception.isAddress = true;
      if (slash != std::string::npos) {
        const int most = exception.address.family == IpAddress::Family::Ipv6 ? 128 : 32;
        // readPort() also reads the prefix length but refuses 0, which is valid here and matches
        // every address of the family. For IPv4, "/8" gives 8, while "/33" or a bare "/" drops the
        // entry.
        const int value = bits == "0" ? 0 : readPort(bits);
        if (value < 0 || value > most) continue;
        exception.prefixBits = value;
      }
    } else {
      if (exception.prefixBits >= 0) continue;
      while (!host.empty() && host[0] == '.') host.erase(0, 1);
      if (host.empty()) continue;
      exception.name = lowerCase(host);
    }
    exceptions_.push_back(exception);
  }
}

bool ProxySettings::matches(const Exception& exception, const std::string& host,
                            unsigned short port) const {
  if (exception.port > 0 && exception.port != port) return false;
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  if (exception.isAddress) {
    IpAddress address;
    // The families must agree before the bits are compared, because samePrefix() takes the length
    // from its first address alone.
    return HostResolver::readNumeric(bare.c_str(), &address) &&
           address.family == exception.address.family &&
           samePrefix(address, exception.address, exception.prefixBits);
  }
  const std::string name = lowerCase(bare);
  if (name == exception.name) return true;
  return name.size() > exception.name.size() &&
         name.compare(name.size() - exception.name.size(), exception.name.size(), exception.name) ==
             0 &&
         name[name.size() - exception.name.size() - 1] == '.';
}

bool ProxySettings::isUsedFor(const std::string& host, unsigned short port) const {
  if (!set_ || everyHostDirect_) return false;
  for (const Exception& exception : exceptions_) {
    if (matches(exception, host, port)) return false;
  }
  return true;
}
