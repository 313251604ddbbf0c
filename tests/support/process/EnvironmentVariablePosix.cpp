/*
 * Saves the variable's old value, if any, before overwriting it, and restores or removes it on
 * destruction.
 */
#include "support/process/EnvironmentVariable.h"

#include <cstdlib>

EnvironmentVariable::EnvironmentVariable(const std::string& name, const std::string& value)
    : name_(name) {
  const char* old = std::getenv(name.c_str());
  had_ = old != nullptr;
  // Copied now, since setenv may invalidate getenv's pointer.
  if (had_) old_ = old;
  ::setenv(name.c_str(), value.c_str(), 1);
}

EnvironmentVariable::~EnvironmentVariable() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}
