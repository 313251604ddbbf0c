// HttpFetcher::splitUrl over arbitrary text: the first two bytes pick small
// buffer sizes so the cutting is exercised too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "http/HttpFetcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned hostSize = 1 + data[0] % 64;
  unsigned pathSize = 1 + data[1] % 64;
  std::string url(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<char> scheme(64, 'S');
  std::vector<char> host(hostSize + 1, 'H');
  std::vector<char> path(pathSize + 1, 'P');
  unsigned short port = 1;
  bool result = HttpFetcher::splitUrl(url.c_str(), scheme.data(), 64, host.data(), hostSize, &port,
                                      path.data(), pathSize);
  // Each result stays inside its size; the byte past it is never touched.
  if (std::strlen(scheme.data()) > 63 || std::strlen(host.data()) > hostSize - 1 ||
      std::strlen(path.data()) > pathSize - 1 || host[hostSize] != 'H' || path[pathSize] != 'P') {
    __builtin_trap();
  }
  if (!result && (scheme[0] != '\0' || host[0] != '\0' || path[0] != '\0' || port != 0)) {
    __builtin_trap();
  }
  return 0;
}
