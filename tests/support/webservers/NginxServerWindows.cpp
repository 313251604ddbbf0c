#include "support/webservers/NginxServer.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/servers/TestSocket.h"

// Implementation notes: under Wine, CreateProcess of a Linux program runs it
// natively, but hands back no process handle. So nginx is watched through its
// port, stopped with its own "-s stop" (the signal goes to the pid in its pid
// file), and its paths are given as Wine's Linux names of the test folders.

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);

// Wine's own export; missing on a real Windows.
UnixFileName unixFileNameCall() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// The Linux path of a Windows path; empty outside Wine.
std::string unixPath(const std::string& path) {
  UnixFileName call = unixFileNameCall();
  if (call == nullptr) return std::string();
  std::wstring wide = std::filesystem::absolute(path).wstring();
  char* name = call(wide.c_str());
  if (name == nullptr) return std::string();
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

std::wstring windowsBinary() {
  return L"Z:" + std::filesystem::path(NginxServer::Binary).wstring();
}

// Starts nginx with `arguments` and does not wait for it.
bool runNginx(const std::string& arguments) {
  std::wstring commandLine = std::filesystem::path(std::string("nginx ") + arguments).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring binary = windowsBinary();
  if (!CreateProcessW(binary.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool NginxServer::isInstalled() {
  return *Binary != '\0' && unixFileNameCall() != nullptr &&
         GetFileAttributesW(windowsBinary().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool NginxServer::start() {
  port_ = pickFreePort();
  if (port_ == 0) return false;
  std::filesystem::create_directories(stateDir_);
  const std::string root = unixPath(root_);
  const std::string state = unixPath(stateDir_);
  if (root.empty() || state.empty()) return false;
  writeConfig(root, state);
  std::error_code ignored;
  std::filesystem::remove(stateDir_ + "/nginx.pid", ignored);
  if (!runNginx("-p " + quoted(state + "/") + " -e " + quoted(state + "/error.log") + " -c " +
                quoted(state + "/nginx.conf"))) {
    return false;
  }
  // Up to five seconds for nginx to listen.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (TestSocket::canConnect(port_)) {
      running_ = true;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // It may have lost the port and given up; if it is up after all, stop it.
  running_ = true;
  stop();
  return false;
}

void NginxServer::stop() {
  if (!running_) return;
  running_ = false;
  const std::string state = unixPath(stateDir_);
  if (!runNginx("-p " + quoted(state + "/") + " -e " + quoted(state + "/error.log") + " -c " +
                quoted(state + "/nginx.conf") + " -s stop")) {
    return;
  }
  // nginx removes its pid file as it exits; the folder goes after the test.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (!std::filesystem::exists(stateDir_ + "/nginx.pid") && !TestSocket::canConnect(port_)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
