/*
 * Adds up the files removed by one walk down the save folder and by flat passes over the working
 * and the temporary folder. Each pass goes through sweepFolder, which calls itself with one level
 * less for a subfolder until the depth reaches 0.
 */
#include "updater/LeftoverSweep.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/TempFiles.h"

unsigned LeftoverSweep::sweep(const std::string& saveFolder) {
  // An empty save path is the file-system root, as the map paths make it;
  // the whole file system is no map folder to walk.
  const bool root = saveFolder.empty() || saveFolder == "/";
  unsigned removed = sweepFolder(root ? "/" : saveFolder, root ? 0 : MaxDepth);
  if (!FileSystem::isSameFile(".", saveFolder.empty() ? "/" : saveFolder.c_str())) {
    removed += sweepFolder(".", 0);
  }
  const std::string temporary = FileSystem::getTemporaryFolder();
  if (!temporary.empty() && !FileSystem::isSameFile(temporary.c_str(), ".") &&
      !FileSystem::isSameFile(temporary.c_str(), saveFolder.c_str())) {
    removed += sweepFolder(temporary, 0);
  }
  return removed;
}

unsigned LeftoverSweep::sweepFolder(const std::string& folder, int depth) {
  std::vector<std::string> names;
  if (!FileSystem::listFolder(folder.c_str(), names)) return 0;
  unsigned removed = 0;
  std::vector<std::string> unused;
  for (const std::string& name : names) {
    const std::string path = PathNames::join(folder, name);
    // A marked name that is not removed is still tried as a folder, with listing as the test. From
    // MaxDepth 8 the last folders listed lie eight levels down, at depth 0.
    if (name.find(TempFiles::TempMarker) != std::string::npos &&
        TempFiles::removeAbandonedTempFile(path.c_str())) {
      ++removed;
    } else if (depth > 0 && FileSystem::listFolder(path.c_str(), unused)) {
      removed += sweepFolder(path, depth - 1);
    }
  }
  return removed;
}
