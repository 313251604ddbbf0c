/*
 * A POSIX build is no Windows program, so never under Wine.
 */
#include "support/process/WineHost.h"

bool runsUnderWine() { return false; }
