#include "support/AbandonedTempFile.h"

#include <filesystem>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

// Windows has no fork: the file is made as the program makes it and its lock
// let go, which is what a killed run's end does. Its name is then the one its
// file index gives, as the program names it.
std::string leaveAbandonedTempFile(const std::string& target, const std::string& content) {
  const size_t slash = target.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string stem = FileSystem::tempStemOf(target.substr(folder.size()));
  const std::string made = folder + stem + ".killed-run";
  writeFile(made, content);
  FileIdentity identity;
  if (!FileSystem::getFileIdentity(made.c_str(), &identity)) return "";
  const std::string name =
      folder + stem + FileSystem::TempMarker + FileSystem::uniqueOfIdentity(identity.fileIndex, 0);
  std::error_code error;
  std::filesystem::rename(std::filesystem::u8path(made), std::filesystem::u8path(name), error);
  return error ? "" : name;
}
