#pragma once

// Removes, at start-up, the temporary files a killed run of the program left,
// wherever the maps they were made for went: the feed may no longer list a
// map, so the removal before each download (MapInstaller) would never meet
// them. Only files that TempFiles::removeAbandonedTempFile finds abandoned
// go: made by the program (their name matches their identity), held by no
// running process, this user's, with a single link. Every other file stays.

#include <string>

class LeftoverSweep {
 public:
  // Folders below the save folder looked into, so that a symbolic link
  // loop cannot hold start-up.
  static constexpr int MaxDepth = 8;

  // Sweeps the save folder and its subfolders (not those of the file-system
  // root, an empty save path), the working folder and the
  // system's temporary folder (where a map is staged when its folder takes
  // no new file). Returns the number of files removed.
  static unsigned sweep(const std::string& saveFolder);

  // Sweeps `folder` alone, and with `depth` > 0 its subfolders that many
  // levels down.
  static unsigned sweepFolder(const std::string& folder, int depth);
};
