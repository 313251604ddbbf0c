#pragma once

// Replacing a file by a finished temporary file beside it.
//
// A download is written into a temporary file first and only put in place when
// it is complete, so a reader never sees half a file and a failure never
// destroys the previous good copy.

class FileReplace {
 public:
  // Renames `temporaryPath` over `targetPath` in one step (both in the same
  // folder). Returns false when the system refuses; both files then stay.
  static bool replace(const char* temporaryPath, const char* targetPath);

  // Removes the file at `path`. Returns false when it did not exist or could
  // not be removed.
  static bool remove(const char* path);
};
