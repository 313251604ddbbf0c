#pragma once

// A real web server serving a folder of files on 127.0.0.1, as the
// interoperability tests see it: whether it came up, where it listens, and
// what it logged (for the message of a failed check).

#include <string>

class WebServer {
 public:
  virtual ~WebServer() = default;

  // False when the server did not come up; diagnostics() then says why.
  virtual bool isRunning() const = 0;
  // "http://127.0.0.1:<port>" followed by `path`.
  virtual std::string url(const std::string& path) const = 0;
  // Its logs and console output, as far as it keeps them.
  virtual std::string diagnostics() const = 0;
};
