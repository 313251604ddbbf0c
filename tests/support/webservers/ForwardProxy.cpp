/*
 * Pairs a Python file server, the origin, with a proxy program and keeps both for as long as the
 * object lives. The constructor starts the origin first and then the proxy, each with a state
 * folder of its own. The proxy's configuration does not mention the origin: it goes where each
 * request points, so a client needs both url() and proxyUrl(). isRunning() and diagnostics() cover
 * the pair.
 */
#include "support/webservers/ForwardProxy.h"

#include <filesystem>

#include "support/files/TempDir.h"

namespace {

const char* const Squid = "/usr/sbin/squid";
const char* const Tinyproxy = "/usr/bin/tinyproxy";

}  // namespace

// The proxy program itself, in the foreground, allowing 127.0.0.1 only.
class ForwardProxy::Proxy : public ForegroundServer {
 public:
  // The base gets an empty root because a proxy serves no files. kind_ must be set before start(),
  // since prepare() chooses the program by it.
  Proxy(Kind kind, const std::string& stateDir) : ForegroundServer("", stateDir), kind_(kind) {
    // Both drop root for a user of their own, which must write the logs.
    std::filesystem::create_directories(stateDir);
    // A new folder's mode is cut by the umask (0755 under 022), which would keep another user from
    // creating a log in it.
    std::filesystem::permissions(stateDir, std::filesystem::perms::all);
    start();
  }

 private:
  std::vector<std::string> prepare(int port) override {
    const std::string s = stateDir();
    const std::string p = std::to_string(port);
    if (kind_ == Kind::Squid) {
      // Squid obeys the first http_access line that matches, so the allow must stand before the
      // deny. With caching denied, a repeated request goes on to the origin again, and the zero
      // shutdown_lifetime keeps open connections from delaying a stop.
      writeFile(s + "/squid.conf", "http_port 127.0.0.1:" + p +
                                       "\n"
                                       "acl local src 127.0.0.1/32\n"
                                       "http_access allow local\n"
                                       "http_access deny all\n"
                                       "cache deny all\n"
                                       "shutdown_lifetime 0 seconds\n"
                                       // Its ICMP helper would outlive it.
                                       "pinger_enable off\n"
                                       "access_log stdio:" +
                                       s +
                                       "/access.log\n"
                                       "cache_log " +
                                       s +
                                       "/cache.log\n"
                                       "pid_filename " +
                                       s +
                                       "/squid.pid\n"
                                       "coredump_dir " +
                                       s + "\n");
      // -N keeps squid from going into the background.
      return {Squid, "-N", "-f", s + "/squid.conf"};
    }
    writeFile(s + "/tinyproxy.conf",
              "User nobody\n"
              "Group nogroup\n"
              "Port " +
                  p +
                  "\n"
                  "Listen 127.0.0.1\n"
                  "Timeout 60\n"
                  "LogFile \"" +
                  s +
                  "/tinyproxy.log\"\n"
                  "LogLevel Info\n"
                  "PidFile \"" +
                  s +
                  "/tinyproxy.pid\"\n"
                  "MaxClients 20\n"
                  "Allow 127.0.0.1\n");
    // -d keeps tinyproxy in the foreground.
    return {Tinyproxy, "-d", "-c", s + "/tinyproxy.conf"};
  }

  Kind kind_;
};

// Returns the first obstacle found. Python comes first because both kinds need it for the origin;
// after that only the program asked for is checked.
std::string ForwardProxy::missing(Kind kind) {
  std::string reason = PythonServer::missing();
  if (!reason.empty()) return reason;
  if (kind == Kind::Squid && !ServerProcess::isExecutable(Squid)) {
    return std::string(Squid) + " is not installed (Debian package squid)";
  }
  if (kind == Kind::Tinyproxy && !ServerProcess::isExecutable(Tinyproxy)) {
    return std::string(Tinyproxy) + " is not installed (Debian package tinyproxy)";
  }
  return std::string();
}

ForwardProxy::ForwardProxy(Kind kind, const std::string& root, const std::string& stateDir) {
  // Also creates stateDir itself when it is absent.
  std::filesystem::create_directories(stateDir + "/origin");
  origin_ = std::make_unique<PythonServer>(root, stateDir + "/origin");
  // Run by root, the proxy drops to a user of its own that must reach its
  // logs: they go in the system's temporary folder, since the build folder
  // may lie in a private one (a clone in a `mktemp -d` folder).
  std::filesystem::permissions(proxyState_.path(), std::filesystem::perms::all);
  // Proxy opens this inner folder itself; the outer one had to be opened too, or the other user
  // could not pass through it.
  proxy_ = std::make_unique<Proxy>(kind, proxyState_.file("proxy"));
}

// Defined here because deleting a Proxy needs its full definition. Members go in reverse order:
// the proxy, its folder, then the origin.
ForwardProxy::~ForwardProxy() = default;

bool ForwardProxy::isRunning() const { return origin_->isRunning() && proxy_->isRunning(); }

std::string ForwardProxy::url(const std::string& path) const { return origin_->url(path); }

std::string ForwardProxy::diagnostics() const {
  return "origin:\n" + origin_->diagnostics() + "proxy:\n" + proxy_->diagnostics();
}

std::string ForwardProxy::proxyUrl() const {
  return "http://127.0.0.1:" + std::to_string(proxy_->port());
}

std::string ForwardProxy::proxyDiagnostics() const { return proxy_->diagnostics(); }
