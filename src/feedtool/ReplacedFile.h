#pragma once

// A file written whole into a new temporary file beside it, forced to disk
// and renamed into place, so that a reader (a web server serving the feed)
// sees the old file or the new one, never a part.

#include <string>

class ReplacedFile {
 public:
  // False when the file cannot be written; the old file is then untouched
  // and no temporary file is left.
  static bool write(const std::string& path, const std::string& content);
};
