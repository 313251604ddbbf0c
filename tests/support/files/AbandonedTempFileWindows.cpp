#include "support/files/AbandonedTempFile.h"

#include <windows.h>

#include <filesystem>

#include "platform/TempFiles.h"
#include "support/files/TempDir.h"

// Windows has no fork: the file is made and named as the program makes and
// names it (file index and creation time), without the lock that a killed
// run's end lets go.
std::string leaveAbandonedTempFile(const std::string& target, const std::string& content) {
  const size_t slash = target.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string stem = TempFiles::tempStemOf(target.substr(folder.size()));
  const std::string made = folder + stem + ".killed-run";
  writeFile(made, content);
  const std::filesystem::path path = std::filesystem::u8path(made);
  HANDLE file = CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return "";
  const uint64_t index =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  const uint64_t created =
      (static_cast<uint64_t>(information.ftCreationTime.dwHighDateTime) << 32) |
      information.ftCreationTime.dwLowDateTime;
  const std::string name = folder + stem + TempFiles::TempMarker +
                           TempFiles::uniqueOfIdentity(index, static_cast<int64_t>(created));
  std::error_code error;
  std::filesystem::rename(path, std::filesystem::u8path(name), error);
  return error ? "" : name;
}
