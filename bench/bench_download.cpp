// How fast a large file comes through HttpFetcher from a loopback server, and
// how the body's receive size changes that: the header always takes one
// receive per byte, the body takes HttpBody::ChunkSize per receive.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/files/TempDir.h"
#include "support/servers/MapFeedServer.h"

namespace {

// Two benchmarks fetch the same 64 MiB body from a loopback server and write it to a file in a
// temporary folder. BM_Download times a whole HttpFetcher download per iteration; BM_BodyChunk
// connects, sends the request and drains the body by hand, so that the receive size can vary. Both
// derive their throughput from iterations times FileSize, and a failed request ends the run with
// an error.
constexpr size_t FileSize = 64u << 20;

// Built at the first call and shared from then on; both benchmarks call it before their timed
// loop.
const std::string& content() {
  static const std::string bytes = patternOfLength(FileSize);
  return bytes;
}

void BM_Download(benchmark::State& state) {
  MapFeedServer server;
  server.setFile("/big.map", content());
  TempDir dir;
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  std::string url = server.url("/big.map");
  std::string target = dir.file("big.map");
  for (auto _ : state) {
    if (!fetcher.download(url.c_str(), target.c_str())) {
      state.SkipWithError(fetcher.getErrorText());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}
// Wall time is what counts here: CPU time would leave out the waits for the socket.
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fetcher's body loop with the receive size as the argument.
void BM_BodyChunk(benchmark::State& state) {
  MapFeedServer server;
  server.setFile("/big.map", content());
  TempDir dir;
  SocketFactory factory;
  std::string target = dir.file("big.map");
  std::unique_ptr<char[]> chunk(new char[static_cast<size_t>(state.range(0))]);
  for (auto _ : state) {
    std::unique_ptr<TcpConnection> connection(factory.createConnection());
    std::string url = server.url("/big.map");
    // The text after the last colon is port and path; stoi stops at the slash, so "40123/big.map"
    // gives 40123.
    unsigned short port = static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));
    std::string request = "GET /big.map HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n";
    char header[2048];
    if (!connection->connect("127.0.0.1", port) ||
        connection->send(request.data(), static_cast<int>(request.size())) !=
            static_cast<int>(request.size()) ||
        HttpFetcher::readResponseHeader(connection.get(), header, sizeof header) == 0) {
      state.SkipWithError("request failed");
      break;
    }
    FILE* file = std::fopen(target.c_str(), "wb+");
    int count;
    // An HTTP/1.0 body ends when the server closes the connection, so this drains until receive
    // gives no more bytes. At 2048 bytes a call that takes at least 32768 receives, at 262144 at
    // least 256.
    while ((count = connection->receive(chunk.get(), static_cast<int>(state.range(0)))) > 0) {
      std::fwrite(chunk.get(), 1, static_cast<size_t>(count), file);
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
}
BENCHMARK(BM_BodyChunk)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(65536)
    ->Arg(262144)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
