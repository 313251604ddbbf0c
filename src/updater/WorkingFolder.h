#pragma once

// Keeps the program in the folder it was started in, by its path. A process
// holds on to its current folder even when that is removed, and would go on
// failing there (every write in a removed folder fails) also after a folder
// of the same path was made again. So before each check the current folder is
// compared with the folder at the remembered path: when that is gone, the
// check says so; when another folder stands there, the process moves into it
// and takes its lock (FolderLock), as it took the first one's at start-up.

#include <string>

#include "platform/FolderLock.h"

class WorkingFolder {
 public:
  enum class State {
    Ready,    // the current folder is the one at the path
    Moved,    // another folder stood at the path; the process works there now
    Missing,  // nothing that can be entered is at the path
    InUse,    // a new folder is at the path, held by another process
  };

  // Remembers the current folder's path.
  WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Where the current folder stands now, moving into a new folder at the
  // path; Ready also when the path could not be told at construction, since
  // nothing can then be compared.
  State check();

  // The remembered path.
  const std::string& getPath() const { return path_; }

 private:
  std::string path_;
  // The lock of a folder moved into; the first one is the driver's.
  FolderLock lock_;
  bool needsLock_ = false;
};
