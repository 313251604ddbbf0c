#pragma once

// The start-up banner that shows the settings in force.

class Console;
class Settings;

class Banner {
 public:
  static void print(Console& console, const Settings& settings);
};
