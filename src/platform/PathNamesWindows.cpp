#include "platform/PathNames.h"

// The system takes either; a path the program made has '/' and one the user
// typed often '\\'.
bool PathNames::isSeparator(char c) { return c == '/' || c == '\\'; }
