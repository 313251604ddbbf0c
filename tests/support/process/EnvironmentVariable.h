#pragma once

// Sets one variable of the test process's environment (which the programs it
// starts inherit) for the life of the object, then puts back what was there.

#include <string>

class EnvironmentVariable {
 public:
  EnvironmentVariable(const std::string& name, const std::string& value);
  ~EnvironmentVariable();
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};
