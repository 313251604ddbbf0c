#pragma once

// Whether this build's file system library can make symbolic links: the
// MinGW C++ library cannot (and Windows would need a privilege besides).

#include <string>

// Reason for a skip where it cannot.
constexpr const char* NoSymlinksReason =
    "makes symbolic links, which this platform's C++ library cannot create";

bool canMakeSymlinks();
