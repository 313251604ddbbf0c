/*
 * Changes a process-wide setting, so nested objects must go in reverse order of making.
 */
#include "support/files/WorkingDirectory.h"

WorkingDirectory::WorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}
