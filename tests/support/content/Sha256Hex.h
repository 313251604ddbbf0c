#pragma once

// The SHA-256 of a test's bytes as a feed item writes it: 64 lower-case hex
// digits, taken with the program's own digest.

#include <string>

std::string sha256Hex(const std::string& bytes);
