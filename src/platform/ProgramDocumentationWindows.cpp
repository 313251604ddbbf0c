#include "platform/ProgramDocumentation.h"

// The zip carries the README as a text file beside the program.
std::string ProgramDocumentation::getReference() {
  return "README.txt beside korvel-tessaly.exe";
}
