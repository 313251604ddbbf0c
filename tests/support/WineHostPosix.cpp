/*
 * A constant answer for POSIX builds; the host is not probed.
 */
#include "support/WineHost.h"

bool runsUnderWine() { return false; }
