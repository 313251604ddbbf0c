/*
 * Tries one link in a temporary folder, once per process, and remembers the outcome.
 */
#include "support/files/Symlinks.h"

#include <filesystem>

#include "support/files/TempDir.h"

bool canMakeSymlinks() {
  static const bool can = [] {
    TempDir dir;
    std::error_code error;
    std::filesystem::create_symlink(dir.file("target"), dir.file("link"), error);
    return !error;
  }();
  return can;
}
