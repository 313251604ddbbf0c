// What bounding a name lookup costs: HostResolver (a child process per lookup
// on POSIX) against getaddrinfo called in place, on a name from /etc/hosts so
// that no name server is asked; a dotted address needs no lookup at all.

#include <benchmark/benchmark.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>

#include <vector>

#include "platform/HostResolver.h"

namespace {

void BM_HostResolverLocalhost(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<IpAddress> address;
    if (HostResolver().resolve("localhost", &address, 30000) != HostResolver::Result::Found) {
      state.SkipWithError("localhost not found");
      break;
    }
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_HostResolverLocalhost)->UseRealTime();

void BM_GetaddrinfoLocalhost(benchmark::State& state) {
  for (auto _ : state) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &list) != 0) {
      state.SkipWithError("localhost not found");
      break;
    }
    benchmark::DoNotOptimize(list);
    freeaddrinfo(list);
  }
}
BENCHMARK(BM_GetaddrinfoLocalhost)->UseRealTime();

void BM_HostResolverDottedAddress(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<IpAddress> address;
    HostResolver().resolve("127.0.0.1", &address, 30000);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_HostResolverDottedAddress);

}  // namespace

BENCHMARK_MAIN();
