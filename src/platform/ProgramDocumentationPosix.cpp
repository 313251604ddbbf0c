/*
 * Names the man page as the reference that --help prints.
 */
#include "platform/ProgramDocumentation.h"

std::string ProgramDocumentation::getReference() { return "man korvel-tessaly"; }
