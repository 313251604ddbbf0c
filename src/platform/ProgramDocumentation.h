#pragma once

// Where a user of this platform finds the program's full documentation: the
// man page where the package installs one, the README beside the program in
// the Windows zip.

#include <string>

class ProgramDocumentation {
 public:
  // The words that follow "Full documentation: " in --help.
  static std::string getReference();
};
