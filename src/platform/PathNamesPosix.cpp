/*
 * Splits paths at '/' alone, so "a\b" stays one name.
 */
#include "platform/PathNames.h"

bool PathNames::isSeparator(char c) { return c == '/'; }
