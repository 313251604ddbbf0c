// A small web server for the demo: serves the files of one folder on
// 127.0.0.1 at a free port, writing that port to a file. Text files have every
// "@BASE@" replaced by the server's own address, so the sample feed can link
// to the sample maps. Each request is logged to standard error.
//
//   korvel-demo-server FOLDER PORT_FILE

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool readWhole(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *content = buffer.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER PORT_FILE\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  server.Get(R"(/([A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*))", [&](const httplib::Request& request,
                                                             httplib::Response& response) {
    std::string path = request.matches[1];
    std::string content;
    if (path.find("..") != std::string::npos || !readWhole(folder + "/" + path, &content)) {
      response.status = 404;
      return;
    }
    for (size_t at; (at = content.find("@BASE@")) != std::string::npos;) {
      content.replace(at, 6, base);
    }
    response.set_content(content, "application/xml");
  });
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::string target = request.path;
    if (!request.params.empty()) {
      target += "?";
      for (const auto& param : request.params) target += param.first + "=" + param.second + "&";
      target.pop_back();
    }
    std::fprintf(stderr, "  [server] %s %s -> %d\n", request.method.c_str(), target.c_str(),
                 response.status);
  });

  {
    std::ofstream portFile(argv[2]);
    portFile << port << "\n";
  }
  server.listen_after_bind();
  return 0;
}
