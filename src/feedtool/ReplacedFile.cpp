/*
 * Writes the content to a temporary file beside the target, then puts it in the target's place
 * only if every step before succeeded.
 */
#include "feedtool/ReplacedFile.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"

bool ReplacedFile::write(const std::string& path, const std::string& content) {
  std::string temporary;
  std::FILE* file = TempFiles::openTempFileBeside(path.c_str(), temporary);
  if (file == nullptr) return false;
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  if (written && !FileSystem::syncFile(file)) written = false;
  // Closing can still fail on buffered bytes, so its result counts too.
  if (std::fclose(file) != 0) written = false;
  if (written && FileSystem::replaceFile(temporary.c_str(), path.c_str())) return true;
  FileSystem::removeFile(temporary.c_str());
  return false;
}
