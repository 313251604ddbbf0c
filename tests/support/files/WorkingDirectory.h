#pragma once

// Makes `path` the working directory while it lives, then goes back. The
// updater keeps its feed in the working directory, so each test gets its own.

#include <filesystem>
#include <string>

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};
