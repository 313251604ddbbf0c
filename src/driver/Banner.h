#pragma once

// The start-up banner that shows the settings in force.

class Settings;

class Banner {
 public:
  static void print(const Settings& settings);
};
