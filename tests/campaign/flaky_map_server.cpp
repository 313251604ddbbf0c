// A local map feed for the fault campaign (cpp-httplib, 127.0.0.1, a free
// port). The feed lists --maps maps; every feed request moves every map to a
// new version, so every check downloads every map again. With --fail-every K,
// every K-th request (feed or map) is answered badly, the kinds of bad answer
// taking turns. The server ends by itself after --seconds, or soon after its
// --port-file is removed.
//
//   flaky_map_server [--maps N] [--bytes B] [--fail-every K] [--stall-ms M]
//                    [--seconds S] [--port-file PATH] [--first-version V]
//
// Prints "port P" when it listens, and its counts when it ends.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "CampaignMap.h"

namespace {

struct Options {
  unsigned maps = 10;
  size_t bytes = 20000;
  unsigned failEvery = 0;
  int stallMilliseconds = 400;
  int seconds = 900;
  std::string portFile;
};

const char* const FaultNames[] = {"500",      "404",           "error page", "empty body",
                                  "cut body", "truncated xml", "stall"};
constexpr unsigned FaultKinds = sizeof FaultNames / sizeof FaultNames[0];

std::atomic<unsigned> requests{0};
std::atomic<unsigned> faults[FaultKinds];
std::atomic<unsigned> generation{0};

// The fault for this request, or FaultKinds for a good answer.
unsigned pickFault(const Options& options) {
  const unsigned number = ++requests;
  if (options.failEvery == 0 || number % options.failEvery != 0) return FaultKinds;
  const unsigned kind = (number / options.failEvery) % FaultKinds;
  ++faults[kind];
  return kind;
}

// Answers with `body`, or with fault `kind` instead.
void respond(unsigned kind, const std::string& body, const Options& options,
             httplib::Response& response) {
  switch (kind) {
    case 0:
      response.status = 500;
      response.set_content("<html>Internal error</html>", "text/html");
      return;
    case 1:
      response.status = 404;
      response.set_content("<html>Not here</html>", "text/html");
      return;
    case 2:
      response.set_content("<html><body>We are having a short maintenance</body>", "text/html");
      return;
    case 3:
      response.set_content("", "text/xml");
      return;
    case 4:
      // Declares the whole length, sends half, then drops the connection.
      response.set_content_provider(body.size(), "text/xml",
                                    [body](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write(body.data(), body.size() / 2);
                                      return false;
                                    });
      return;
    case 5:
      response.set_content(body.substr(0, body.size() / 2), "text/xml");
      return;
    case 6:
      std::this_thread::sleep_for(std::chrono::milliseconds(options.stallMilliseconds));
      response.set_content(body, "text/xml");
      return;
    default:
      response.set_content(body, "text/xml");
  }
}

bool readOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--maps") {
      options->maps = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--bytes") {
      options->bytes = std::strtoul(value, nullptr, 10);
    } else if (name == "--fail-every") {
      options->failEvery = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--stall-ms") {
      options->stallMilliseconds = std::atoi(value);
    } else if (name == "--seconds") {
      options->seconds = std::atoi(value);
    } else if (name == "--first-version") {
      generation = static_cast<unsigned>(std::strtoul(value, nullptr, 10)) - 1;
    } else if (name == "--port-file") {
      options->portFile = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options->maps <= 1000;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!readOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: see the head of flaky_map_server.cpp\n");
    return 2;
  }
  httplib::Server server;
  int port = 0;

  server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
    const unsigned kind = pickFault(options);
    const unsigned version = ++generation;
    std::string feed = "<rss><channel><time>" + std::to_string(version) + "</time>";
    for (unsigned i = 0; i < options.maps; ++i) {
      const std::string title = CampaignMap::title(i);
      feed += "<item><title>" + title + "</title><link>http://127.0.0.1:" + std::to_string(port) +
              "/maps/" + title + "?v=" + std::to_string(version) + "</link><version>" +
              std::to_string(version) + "</version></item>";
    }
    respond(kind, feed + "</channel></rss>", options, response);
  });
  server.Get(R"(/maps/(.+))", [&](const httplib::Request& request, httplib::Response& response) {
    const unsigned kind = pickFault(options);
    const unsigned version =
        static_cast<unsigned>(std::strtoul(request.get_param_value("v").c_str(), nullptr, 10));
    respond(kind, CampaignMap::make(version, options.bytes), options, response);
  });

  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  if (!options.portFile.empty()) std::ofstream(options.portFile) << port << "\n";
  std::printf("port %d\n", port);
  std::fflush(stdout);

  std::thread stopper([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!options.portFile.empty() && !std::ifstream(options.portFile)) break;
    }
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();

  std::fprintf(stderr, "flaky_map_server: %u requests, %u feeds", requests.load(),
               generation.load());
  for (unsigned kind = 0; kind < FaultKinds; ++kind) {
    std::fprintf(stderr, ", %s %u", FaultNames[kind], faults[kind].load());
  }
  std::fprintf(stderr, "\n");
  return 0;
}
