/*
 * Saves the variable's old value before overwriting it and restores it on destruction.
 */
#include "support/process/EnvironmentVariable.h"

#include <cstdlib>

EnvironmentVariable::EnvironmentVariable(const std::string& name, const std::string& value)
    : name_(name) {
  const char* old = std::getenv(name.c_str());
  had_ = old != nullptr;
  if (had_) old_ = old;
  // Here too, an empty value removes the variable.
  _putenv_s(name.c_str(), value.c_str());
}

EnvironmentVariable::~EnvironmentVariable() {
  // An empty value removes the variable.
  _putenv_s(name_.c_str(), had_ ? old_.c_str() : "");
}
